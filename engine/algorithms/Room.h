#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>

namespace fv1room
{

// Small room: per channel a short allpass diffuser into its own modulated
// tank, the two tanks lightly cross-coupled. Plain data: reset is a byte copy.
class Room : public fv1::StandardSetters<Room>
{
public:
    static constexpr const char* kName = "Room";

    float sampleRate = 48000.0f;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    fv1::AllpassStage<512> difL1;
    fv1::AllpassStage<512> difL2;
    fv1::AllpassStage<1024> difL3;
    fv1::AllpassStage<1024> difL4;
    fv1::AllpassStage<512> difR1;
    fv1::AllpassStage<512> difR2;
    fv1::AllpassStage<1024> difR3;
    fv1::AllpassStage<1024> difR4;

    // Left tank.
    fv1::AllpassStage<1024> tankApL1;
    fv1::AllpassStage<2048> tankApL2;
    fv1::AllpassStage<2048> tankApL3;
    fv1::OnePole dampL;
    fv1::OnePole hpL;
    fv1::DelayRing<16384> tankL;
    std::int32_t tankTapL = 1;

    // Right tank.
    fv1::AllpassStage<1024> tankApR1;
    fv1::AllpassStage<2048> tankApR2;
    fv1::AllpassStage<2048> tankApR3;
    fv1::OnePole dampR;
    fv1::OnePole hpR;
    fv1::DelayRing<16384> tankR;
    std::int32_t tankTapR = 1;

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Standard controls. Targets: reverb time = tank feedback gain, LFO rate in Hz,
    // LFO depth in samples of tank-read excursion, predelay in samples.
    fv1::Controls controls;

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

} // namespace fv1room
