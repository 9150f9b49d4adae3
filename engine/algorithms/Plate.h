#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstddef>
#include <cstdint>

namespace fv1plate
{

// One section of the plate tank: allpass pair, filter, delay ring.
// The shelf version keeps 40 % of the lows in the loop, so the plate rings bright.
template <int SA, int SB, std::size_t N>
struct ShelvedSection
{
    fv1::AllpassStage<SA> apA;
    fv1::AllpassStage<SB> apB;
    fv1::OnePole shelf;
    fv1::OnePole damp;
    fv1::DelayRing<N> ring;

    float Filter(float a)
    {
        const float s = shelf.LowPass(a);
        return damp.LowPass(a - 0.6f * s);
    }
};

template <int SA, int SB, std::size_t N>
struct DampedSection
{
    fv1::AllpassStage<SA> apA;
    fv1::AllpassStage<SB> apB;
    fv1::OnePole damp;
    fv1::DelayRing<N> ring;

    float Filter(float a) { return damp.LowPass(a); }
};

// Plate: each predelayed channel through a four-stage diffuser, both injected
// three times into one recirculating tank of six sections in series; left out
// is what enters ring 2, right out what enters ring 5. Plain data: reset is a byte copy.
class Plate : public fv1::StandardSetters<Plate>
{
public:
    static constexpr const char* kName = "Plate";

    float sampleRate = 48000.0f;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;

    fv1::AllpassStage<1024> difL1;
    fv1::AllpassStage<2048> difL2;
    fv1::AllpassStage<2048> difL3;
    fv1::AllpassStage<4096> difL4;
    fv1::AllpassStage<1024> difR1;
    fv1::AllpassStage<2048> difR2;
    fv1::AllpassStage<2048> difR3;
    fv1::AllpassStage<4096> difR4;

    ShelvedSection<4096, 8192, 16384> section1;
    ShelvedSection<4096, 8192, 16384> section2;
    DampedSection<4096, 8192, 16384> section3;
    ShelvedSection<8192, 8192, 8192> section4;
    ShelvedSection<4096, 16384, 8192> section5;
    DampedSection<8192, 8192, 8192> section6;

    KYXCore_DSP::Oscillator lfoL;
    KYXCore_DSP::Oscillator lfoR;

    // Standard controls. Targets: reverb time = loop gain, LFO rate in Hz, LFO depth
    // in samples, predelay in samples.
    fv1::Controls controls;

    // Ring read distances [0] [2] [3] [5] and modulation centres [1] [4].
    std::int32_t tankTap[6] = {2250, 2331, 2104, 1983, 1749, 1972};

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

} // namespace fv1plate
