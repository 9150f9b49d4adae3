#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1spiral
{

// Spiralling reverb: after the predelay each channel runs through a treble
// cut and a 150 Hz high-pass into its own short modulated delay loop with
// negative feedback (the spiral stage). The loop output feeds a feed-forward
// early chain whose rings supply most output taps, and a diffuser into a
// figure-of-eight tank of two cross-coupled halves. Plain data: reset is a
// byte copy.
class Spiral : public fv1::StandardSetters<Spiral>
{
public:
    static constexpr const char* kName = "Spiral";

    float sampleRate = 48000.0f;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    // Input conditioning.
    fv1::OnePole trebleLpL, trebleLpR;
    fv1::OnePole inHpL, inHpR;

    // Spiral stage: a short modulated delay per channel with filtered negative feedback.
    fv1::DelayRing<4096> spiralL;
    fv1::DelayRing<4096> spiralR;
    fv1::OnePole fbHpL, fbHpR;
    fv1::OnePole fbLpL, fbLpR;
    float spiralOutL = 0.0f;
    float spiralOutR = 0.0f;
    KYXCore_DSP::Oscillator spiralLfoL;
    KYXCore_DSP::Oscillator spiralLfoR;

    // Left early chain (no feedback).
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

    // Tank input diffusers.
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::AllpassStage<8192> difL4;
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3;
    fv1::AllpassStage<8192> difR4;

    // Left tank half.
    fv1::AllpassStage<8192> tankApL1;
    fv1::AllpassStage<16384> tankApL2;
    fv1::DelayRing<16384> modL;
    fv1::OnePole hpL, dampL;
    fv1::DelayRing<32768> tankOutL;

    // Right tank half.
    fv1::AllpassStage<8192> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::DelayRing<16384> modR;
    fv1::OnePole hpR, dampR;
    fv1::DelayRing<32768> tankOutR;

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Reverb time, spiral, treble cut, damping, wet, dry, predelay (samples).
    fv1::Controls controls;

    // Tap distances in samples at the running rate.
    std::int32_t spiralTap = 1;
    std::int32_t earlyTap[3] = {1, 1, 1};
    std::int32_t modBase[2] = {1, 1};
    std::int32_t crossTap[2] = {1, 1}; // in tankOutL (read by the right half), in tankOutR (read by the left)
    std::int32_t outTankTap = 1;
    std::int32_t outTapL[10] = {};
    std::int32_t outTapR[9] = {};

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);  // SPIRAL
    void SetLfoDepth(float x); // TREBLE CUT

    void Process(float inL, float inR, float& outL, float& outR);
};

static_assert(std::is_trivially_copyable_v<Spiral>);

} // namespace fv1spiral
