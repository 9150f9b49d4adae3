#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1divided
{

// Reverb with a pulsing tail. After the predelay and one allpass per channel
// the signal divides: a tank branch (darkened with the decay, high-passed,
// diffused) into a figure-of-eight tank of two cross-coupled halves, and an
// early branch through a feed-forward chain of rings and allpasses. A main
// tap group rides a sine tremolo of 3 to 9 Hz; a secondary early group fades
// as the decay grows. Plain data: reset is a byte copy.
class Divided : public fv1::StandardSetters<Divided>
{
public:
    static constexpr const char* kName = "Divided";

    float sampleRate = 48000.0f;
    float modScale = 10.0f; // tank modulation excursion, samples

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    // Ahead of the division.
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<2048> difR1;

    fv1::OnePole tankToneL;
    fv1::OnePole tankToneR;
    fv1::OnePole tankHpL;
    fv1::OnePole tankHpR;
    fv1::OnePole earlyToneL;
    fv1::OnePole earlyToneR;

    // Rest of the tank-branch diffusers.
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::AllpassStage<8192> difL4;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3;
    fv1::AllpassStage<8192> difR4;

    // Left early chain.
    fv1::AllpassStage<256> earlyApL1;
    fv1::AllpassStage<512> earlyApL2;
    fv1::AllpassStage<4096> earlyApL3;
    fv1::OnePole earlyLpL;
    fv1::DelayRing<4096> earlyL1;
    fv1::DelayRing<4096> earlyL2;
    fv1::DelayRing<16384> earlyL3;
    fv1::DelayRing<32768> earlyL4;

    // Right early chain.
    fv1::AllpassStage<256> earlyApR1;
    fv1::AllpassStage<512> earlyApR2;
    fv1::AllpassStage<4096> earlyApR3;
    fv1::OnePole earlyLpR;
    fv1::DelayRing<4096> earlyR1;
    fv1::DelayRing<4096> earlyR2;
    fv1::DelayRing<16384> earlyR3;
    fv1::DelayRing<32768> earlyR4;

    // Left tank half.
    fv1::AllpassStage<8192> tankApL1;
    fv1::AllpassStage<16384> tankApL2;
    fv1::DelayRing<16384> modL;
    fv1::OnePole hpL;
    fv1::OnePole dampL;
    fv1::DelayRing<32768> tankOutL;

    // Right tank half.
    fv1::AllpassStage<8192> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::DelayRing<16384> modR;
    fv1::OnePole hpR;
    fv1::OnePole dampR;
    fv1::DelayRing<32768> tankOutR;

    KYXCore_DSP::Oscillator tremLfo;
    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Reverb time 0..1, LFO rate is the tremolo rate in Hz, LFO depth the
    // tremolo depth 0..1, predelay in samples. Defaults are the 48 kHz Init state.
    fv1::Controls controls{{}, {0.7f, 4.5f, 0.5f, 0.5f, 0.45f, 1.0f, 480.0f}};

    std::int32_t modBase[2] = {};     // centres of the modL, modR reads, samples
    std::int32_t crossTap[2] = {};    // read of tankOutL (by the right half), of tankOutR (by the left half)
    std::int32_t outTankTap = 1;      // tank tap of both outputs, samples
    std::int32_t earlyTap[3] = {};    // early rings 1, 2, 3, shared by both sides
    std::int32_t outTapL[10] = {};
    std::int32_t outTapR[10] = {};

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

static_assert(std::is_trivially_copyable_v<Divided>);

} // namespace fv1divided
