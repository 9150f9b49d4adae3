#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>
#include <type_traits>

namespace fv1cloud
{

// Cloud: each channel high-passed, predelayed and diffused by six allpasses
// (two of them slowly modulated), then into two loops of its own with loop
// gains set from a reverberation time. The two channels never mix.
// Plain data: reset is a byte copy.
class Cloud
{
public:
    static constexpr const char* kName = "Cloud";

    float sampleRate = 48000.0f;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    // Input high-passes, in front of the predelay.
    fv1::OnePole inHpL;
    fv1::OnePole inHpR;

    // Left diffuser.
    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3;
    fv1::DelayRing<16384> modDifL1;
    fv1::AllpassStage<16384> difL4;
    fv1::DelayRing<32768> modDifL2;

    // Right diffuser.
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3;
    fv1::DelayRing<16384> modDifR1;
    fv1::AllpassStage<16384> difR4;
    fv1::DelayRing<32768> modDifR2;

    // Loops 1 and 2 hear the left diffuser, loops 3 and 4 the right one.
    fv1::DelayRing<32768> loop1;
    fv1::AllpassStage<4096> loopAp1;
    fv1::DelayRing<8192> loopMod1;
    fv1::OnePole loopLp1;

    fv1::DelayRing<32768> loop2;
    fv1::AllpassStage<8192> loopAp2;
    fv1::DelayRing<8192> loopMod2;
    fv1::OnePole loopLp2;

    fv1::DelayRing<32768> loop3;
    fv1::AllpassStage<4096> loopAp3;
    fv1::DelayRing<8192> loopMod3;
    fv1::OnePole loopLp3;

    fv1::DelayRing<32768> loop4;
    fv1::AllpassStage<8192> loopAp4;
    fv1::DelayRing<8192> loopMod4;
    fv1::OnePole loopLp4;

    KYXCore_DSP::Oscillator lfo1;
    KYXCore_DSP::Oscillator lfo2;
    KYXCore_DSP::Oscillator lfo3;
    KYXCore_DSP::Oscillator lfo4;

    // Reverb time has no smoother here: the loop gains glide instead.
    fv1::Smoother lfoRateSmooth;
    fv1::Smoother lfoDepthSmooth;
    fv1::Smoother dampingSmooth;
    fv1::Smoother wetSmooth;
    fv1::Smoother drySmooth;
    fv1::Smoother predelaySmooth;

    float lfoRateTarget = 0.18f;  // Hz
    float lfoDepthTarget = 20.0f; // samples
    float dampingTarget = 0.4f;
    float wetTarget = 0.5f;
    float dryTarget = 1.0f;
    float predelayTarget = 1440.0f; // samples

    float lastDecay = -1.0f;   // so the first SetReverbTime always computes
    float gainTarget[4] = {};  // loop gains for the current reverb time
    float gain[4] = {};        // loop gains in use, gliding toward gainTarget

    std::int32_t difModBase[4] = {2347, 6779, 2371, 6823};  // samples
    std::int32_t loopTap[4] = {6089, 8117, 6113, 8111};     // samples
    std::int32_t loopModBase[4] = {1361, 1637, 1367, 1657}; // samples

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);
    void SetWetLevel(float x);
    void SetDryLevel(float x);
    // The dry level at once, without its glide.
    void JumpDryLevel(float x);
    void SetPredelay(float x);
    void SetDamping(float x);

    // The predelay being approached, in samples.
    float PredelayTarget() const { return predelayTarget; }

    void Process(float inL, float inR, float& outL, float& outR);

private:
    void ComputeGainTargets(float decay);
};

static_assert(std::is_trivially_copyable_v<Cloud>);

} // namespace fv1cloud
