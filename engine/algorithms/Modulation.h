#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1modulation
{

// Modulation: a band-limited, predelayed input feeds a slowly wandering delay
// per channel (straight to the output, + left, - right) and a diffuser per
// channel into a figure-of-eight tank of two halves, each with two modulated
// allpasses. Plain data: reset is a byte copy.
class Modulation : public fv1::StandardSetters<Modulation>
{
public:
    static constexpr const char* kName = "Modulation";

    float sampleRate = 48000.0f;
    float wanderBase = 240.0f;    // samples: centre of the wander reads
    float wanderSpan = 176.0f;    // samples: largest wander excursion
    float wanderGlide = 0.0008f;  // per-sample glide of the wander offset
    float modScale1 = 53.0f;      // samples: tank modulation scale, first allpasses
    float modScale2 = 37.0f;      // samples: tank modulation scale, second allpasses

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    // Input band-limiting, in front of the predelay.
    fv1::OnePole inHpL;
    fv1::OnePole inHpR;
    fv1::OnePole inLpL;
    fv1::OnePole inLpR;

    // Wander delays.
    fv1::DelayRing<4096> wanderL;
    fv1::DelayRing<4096> wanderR;
    KYXCore_DSP::Oscillator wanderLfoL;
    KYXCore_DSP::Oscillator wanderLfoR;
    float wanderLevel[2] = {};  // smoothed triangle, 0 ... 1
    float wanderOffset[2] = {}; // samples beyond wanderBase

    fv1::AllpassStage<1024> difL1;
    fv1::AllpassStage<1024> difL2;
    fv1::AllpassStage<4096> difL3;
    fv1::AllpassStage<2048> difL4;
    fv1::AllpassStage<1024> difR1;
    fv1::AllpassStage<1024> difR2;
    fv1::AllpassStage<4096> difR3;
    fv1::AllpassStage<2048> difR4;

    // Left tank half.
    fv1::DelayRing<8192> modL1;
    fv1::DelayRing<32768> tankDelayL;
    fv1::OnePole hpL;
    fv1::OnePole dampL;
    fv1::DelayRing<32768> modL2;
    fv1::DelayRing<32768> tankOutL;

    // Right tank half.
    fv1::DelayRing<8192> modR1;
    fv1::DelayRing<32768> tankDelayR;
    fv1::OnePole hpR;
    fv1::OnePole dampR;
    fv1::DelayRing<16384> modR2;
    fv1::DelayRing<32768> tankOutR;

    KYXCore_DSP::Oscillator lfoL1;
    KYXCore_DSP::Oscillator lfoR1;
    KYXCore_DSP::Oscillator lfoL2;
    KYXCore_DSP::Oscillator lfoR2;

    // Reverb time, wander (in the LFO rate place), mod depth, damping, wet,
    // dry, predelay (samples).
    fv1::Controls controls{{}, {0.7f, 0.5f, 0.5f, 0.5f, 0.45f, 1.0f, 480.0f}};

    std::int32_t modBase[4] = {1488, 1109, 4210, 2830};  // samples: modL1, modR1, modL2, modR2
    std::int32_t delayTap[2] = {6801, 7182};              // samples: tankDelayL, tankDelayR
    std::int32_t crossTap[2] = {5102, 6000};              // samples: tankOutL, tankOutR
    std::int32_t outTapL[7] = {429, 4796, 2938, 3220, 3209, 155, 1720};  // samples
    std::int32_t outTapR[7] = {570, 5849, 1834, 4311, 3404, 394, 195};   // samples

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

static_assert(std::is_trivially_copyable_v<Modulation>);

} // namespace fv1modulation
