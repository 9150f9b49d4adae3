#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"
#include "../blocks/Scaling.h"

#include <cstdint>

namespace fv1infinity
{

// Endless-sustain reverb: a mono freeze ring records the input or loops its
// last quarter second; a pitch shifter plays it a major third up as a
// shimmer voice into both input diffusers, which drive a figure-of-eight tank
// of two cross-coupled loops. The setters store raw knob values; the mapping
// happens in Process.
class Infinity : public fv1::StandardSetters<Infinity>
{
public:
    static constexpr const char* kName = "Infinite";

    void Init(float sampleRate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);  // FREEZE
    void SetLfoDepth(float x); // SHIM TONE

    void Process(float inL, float inR, float& outL, float& outR);

    float sampleRate = 48000.0f;
    std::int32_t freezeLoop = 12001;
    float shiftWindow = 6000.0f;
    float shimModBase = 360.0f;
    float shimModDepth = 200.0f;
    float outModDepth = 64.0f;
    std::int32_t crossTap[2] = {5473, 5114};
    float outModBase = 2930.0f;
    fv1::DelayRing<65536> freezeRing;
    float shiftPhase = 0.0f;
    std::uint8_t captureOn = 0;
    float shimLow = 0.0f;
    float shimBand = 0.0f;
    fv1::DelayRing<4096> shimRing;
    KYXCore_DSP::Oscillator shimLfo;
    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    fv1::OnePole inHpL, inLpL;
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::OnePole inHpR, inLpR;
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3;

    fv1::OnePole earlyLpL;
    fv1::AllpassStage<4096> earlyApL1;
    fv1::AllpassStage<256> earlyApL2;
    fv1::AllpassStage<512> earlyApL3;
    fv1::OnePole earlyToneL;
    fv1::DelayRing<4096> earlyL1;
    fv1::DelayRing<4096> earlyL2;
    fv1::DelayRing<8192> earlyL3;
    fv1::OnePole earlyLpR;
    fv1::AllpassStage<4096> earlyApR1;
    fv1::AllpassStage<256> earlyApR2;
    fv1::AllpassStage<512> earlyApR3;
    fv1::OnePole earlyToneR;
    fv1::DelayRing<4096> earlyR1;
    fv1::DelayRing<4096> earlyR2;
    fv1::DelayRing<8192> earlyR3;

    fv1::AllpassStage<8192> tankApL1;
    fv1::AllpassStage<16384> tankApL2;
    fv1::AllpassStage<16384> tankApL3;
    fv1::OnePole hpL, dampL;
    fv1::DelayRing<32768> tankL;
    fv1::AllpassStage<8192> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::AllpassStage<16384> tankApR3;
    fv1::OnePole hpR, dampR;
    fv1::DelayRing<32768> tankR;

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Early branch section distance and output taps, in samples at this rate.
    float earlySection = 733.0f;
    float earlyTapL[5] = {};
    float earlyTapR[5] = {};

    // Standard controls holding the raw knob values: the reverb-time slot carries
    // decay, the LFO-rate slot freeze, the LFO-depth slot tone; predelay in samples.
    fv1::Controls controls;
};

} // namespace fv1infinity
