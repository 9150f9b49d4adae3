#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1expand
{

// Swelling, downward-shimmering reverb: an onset detector on the mono input
// restarts an automatic volume swell that gates the predelayed input into a
// figure-of-eight tank; the right loop's output runs through two cascaded
// pitch shifters (each at 0.793 of real time) and comes back into both loops.
// The setters store raw knob values; the mapping happens in Process. Plain
// data: reset is a byte copy, and the gate starts closed after every reset.
class Expand : public fv1::StandardSetters<Expand>
{
public:
    static constexpr const char* kName = "Expand";

    float sampleRate = 48000.0f;
    float shiftWindow = 6000.0f;  // samples
    float tankModDepth = 64.0f;   // samples

    // Onset detector and swell.
    float envPeak = 0.0001f;
    fv1::OnePole envAvg;
    fv1::OnePole envOnset;
    float holdRamp = 1.0f;  // time since the last restart, 0..1
    float swellRamp = 0.0f; // 0..1
    float swellEnv = 0.0f;  // smoothed swellRamp; the gate is its square

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    fv1::OnePole toneL;
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<2048> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::OnePole toneR;
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<2048> difR2;
    fv1::AllpassStage<8192> difR3;

    // Left loop: allpass, modulated allpass, allpass.
    fv1::AllpassStage<8192> tankApL1;
    fv1::DelayRing<16384> modL;
    fv1::AllpassStage<16384> tankApL2;
    fv1::OnePole hpL, dampL;
    fv1::DelayRing<32768> tankL;

    // Right loop: modulated allpass first, then two allpasses.
    fv1::DelayRing<16384> modR;
    fv1::AllpassStage<16384> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::OnePole hpR, dampR;
    fv1::DelayRing<32768> tankR;

    // Shimmer: two pitch shifters sharing one phase.
    fv1::DelayRing<32768> shimRingA;
    fv1::DelayRing<32768> shimRingB;
    float shiftPhase = 0.0f; // samples, in [0, shiftWindow)
    float shimOut = 0.0f;    // previous sample's shimmer voice

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Decay, shimmer, swell, damping, wet, dry, predelay (samples).
    fv1::Controls controls;

    std::int32_t modBase[2] = {1, 1};
    std::int32_t crossTap[2] = {1, 1}; // in tankL (read by the right loop), in tankR (read by the left)

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);  // SHIMMER
    void SetLfoDepth(float x); // SWELL

    void Process(float inL, float inR, float& outL, float& outR);
};

static_assert(std::is_trivially_copyable_v<Expand>);

} // namespace fv1expand
