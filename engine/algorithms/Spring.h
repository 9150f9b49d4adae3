#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>

namespace fv1spring
{

// Dispersion allpass lengths at 32768 Hz: seventeen very short stages per side
// smear each reflection into the rising chirp of a spring.
constexpr std::int32_t kDispStages = 17;
constexpr std::int32_t kDispLensL_fv1[kDispStages] = {5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr std::int32_t kDispLensR_fv1[kDispStages] = {6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Spring tank: the predelayed input enters one loop of two halves crosswise;
// each half's filtered signal is doubled through a dispersion chain and gently
// amplitude-wobbled on the way out. Plain data: reset is a byte copy.
class Spring : public fv1::StandardSetters<Spring>
{
public:
    static constexpr const char* kName = "Spring";

    float sampleRate = 48000.0f;

    // Loop half A.
    fv1::AllpassStage<4096> apA1;
    fv1::AllpassStage<8192> apA2;
    fv1::OnePole dampA;
    fv1::OnePole hpA;
    fv1::DelayRing<8192> ringA;

    // Loop half B.
    fv1::AllpassStage<4096> apB1;
    fv1::AllpassStage<8192> apB2;
    fv1::OnePole dampB;
    fv1::OnePole hpB;
    fv1::DelayRing<16384> ringB;

    fv1::AllpassStage<64> dispL[kDispStages];
    fv1::AllpassStage<64> dispR[kDispStages];

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Standard controls. Targets: reverb time = loop gain, LFO rate in Hz, LFO depth
    // as a fraction (0..1) of the +-15 % wobble, predelay in samples.
    fv1::Controls controls;

    std::int32_t tapB = 1; // read distance in ringB
    std::int32_t tapA = 1; // read distance in ringA

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

} // namespace fv1spring
