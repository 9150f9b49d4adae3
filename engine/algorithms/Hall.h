#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1hall
{

// Large concert hall. Each predelayed channel passes a short allpass, then
// feeds a six-section early-reflection chain and a four-stage diffuser into
// one side of a two-loop tank: the left loop hears the right one at a fixed
// distance, the right loop hears the left one through the single modulated
// read. Each output nests the tank value with six early-chain taps.
// Plain data: reset is a byte copy.
class Hall : public fv1::StandardSetters<Hall>
{
public:
    static constexpr const char* kName = "Hall";

    float sampleRate = 48000.0f;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    fv1::AllpassStage<256> inApL;
    fv1::AllpassStage<256> inApR;

    // Left early chain: six delay + allpass sections into the output ring.
    fv1::AllpassStage<512> earlyApL1;
    fv1::AllpassStage<512> earlyApL2;
    fv1::AllpassStage<1024> earlyApL3;
    fv1::AllpassStage<2048> earlyApL4;
    fv1::AllpassStage<4096> earlyApL5;
    fv1::AllpassStage<4096> earlyApL6;
    fv1::OnePole toneL;
    fv1::DelayRing<4096> earlyL1;
    fv1::DelayRing<4096> earlyL2;
    fv1::DelayRing<4096> earlyL3;
    fv1::DelayRing<4096> earlyL4;
    fv1::DelayRing<4096> earlyL5;
    fv1::DelayRing<4096> earlyL6;
    fv1::DelayRing<32768> earlyL7;

    // Right early chain.
    fv1::AllpassStage<512> earlyApR1;
    fv1::AllpassStage<512> earlyApR2;
    fv1::AllpassStage<1024> earlyApR3;
    fv1::AllpassStage<2048> earlyApR4;
    fv1::AllpassStage<4096> earlyApR5;
    fv1::AllpassStage<4096> earlyApR6;
    fv1::OnePole toneR;
    fv1::DelayRing<4096> earlyR1;
    fv1::DelayRing<4096> earlyR2;
    fv1::DelayRing<4096> earlyR3;
    fv1::DelayRing<4096> earlyR4;
    fv1::DelayRing<4096> earlyR5;
    fv1::DelayRing<4096> earlyR6;
    fv1::DelayRing<32768> earlyR7;

    // Tank feeds.
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::AllpassStage<8192> difL4;
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3;
    fv1::AllpassStage<8192> difR4;

    // Left loop.
    fv1::AllpassStage<16384> tankApL1;
    fv1::AllpassStage<16384> tankApL2;
    fv1::OnePole hpL;
    fv1::OnePole dampL;
    fv1::DelayRing<32768> tankL;

    // Right loop.
    fv1::AllpassStage<16384> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::OnePole hpR;
    fv1::OnePole dampR;
    fv1::DelayRing<32768> tankR;

    KYXCore_DSP::Oscillator lfo;

    // Reverb time is the loop gain, LFO rate in Hz, LFO depth and predelay in
    // samples. Defaults are the 48 kHz Init state.
    fv1::Controls controls{{}, {0.678979f, 0.3f, 48.0f, 0.25f, 0.45f, 1.0f, 480.0f}};

    std::int32_t chainTap = 732;  // every early-chain section delay, samples
    std::int32_t crossTap = 5486; // left loop's read of tankR, samples
    std::int32_t modBase = 5030;  // centre of the modulated read of tankL, samples
    std::int32_t outTapL[6] = {5243, 3107, 961, 505, 814, 108};  // five in earlyL7, the last in earlyL5
    std::int32_t outTapR[6] = {7236, 3844, 664, 177, 1409, 255}; // five in earlyR7, the last in earlyR5

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

static_assert(std::is_trivially_copyable_v<Hall>);

} // namespace fv1hall
