#pragma once

#include "../blocks/AllpassStage.h"
#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>

namespace fv1cathedral
{

// The large, slowly modulated stereo reverb. A per-channel
// predelay feeds a four-stage diffuser into a figure-of-eight tank of two
// cross-coupled loops, and a feed-forward early branch whose rings supply
// four output taps per side.
//
// Plain data, all public so the layout and the computed lengths can be
// checked. The default initialisers give a 48 kHz state (rings zero,
// allpasses at length 1 and coefficient 0.5); Init sets every field again.
class Cathedral : public fv1::StandardSetters<Cathedral>
{
public:
    static constexpr const char* kName = "Cathedral";

    void Init(float sampleRate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);

    float sampleRate = 48000.0f;
    fv1::DelayRing<32768> preL, preR;

    fv1::AllpassStage<2048> difL1;
    fv1::AllpassStage<4096> difL2;
    fv1::AllpassStage<8192> difL3, difL4;
    fv1::AllpassStage<2048> difR1;
    fv1::AllpassStage<4096> difR2;
    fv1::AllpassStage<8192> difR3, difR4;

    // Early branches: feed-forward, nothing comes back from the loops.
    fv1::AllpassStage<2048> earlyApL1;
    fv1::AllpassStage<4096> earlyApL2;
    fv1::OnePole earlyLpL{0.0f, 0.930670261f}; // 0.9001 re-timed to 48 kHz
    fv1::DelayRing<8192> earlyL1;
    fv1::DelayRing<16384> earlyL2;
    fv1::DelayRing<32768> earlyL3;
    fv1::AllpassStage<2048> earlyApR1;
    fv1::AllpassStage<4096> earlyApR2;
    fv1::OnePole earlyLpR{0.0f, 0.930670261f};
    fv1::DelayRing<8192> earlyR1;
    fv1::DelayRing<16384> earlyR2;
    fv1::DelayRing<32768> earlyR3;

    // Tank: each loop reads the other's output ring.
    fv1::AllpassStage<8192> tankApL1;
    fv1::AllpassStage<16384> tankApL2;
    fv1::DelayRing<16384> modL;
    fv1::OnePole hpL{0.0f, 0.993196726f}; // 0.99005 re-timed to 48 kHz
    fv1::OnePole dampL{0.0f, 0.075f};     // 0.5 x damping 0.15
    fv1::DelayRing<32768> tankOutL;
    fv1::AllpassStage<8192> tankApR1;
    fv1::AllpassStage<16384> tankApR2;
    fv1::DelayRing<16384> modR;
    fv1::OnePole hpR{0.0f, 0.993196726f};
    fv1::OnePole dampR{0.0f, 0.075f};
    fv1::DelayRing<32768> tankOutR;

    // Sine at 0.3 Hz; the right one a quarter cycle ahead.
    KYXCore_DSP::Oscillator lfoL{0, 1.0f, 0.3f, 48000.0f, 1.0f / 48000.0f, 0.0f, 3.92699112e-05f, 0.0f};
    KYXCore_DSP::Oscillator lfoR{0, 1.0f, 0.3f, 48000.0f, 1.0f / 48000.0f, 1.5707964f, 3.92699112e-05f, 0.0f};

    // Standard controls, with their values at 48 kHz before Init. Targets: reverb
    // time = loop gain, LFO rate in Hz, LFO depth in ms, predelay in samples.
    // Smoothing: 20, 50, 50, 30, 20, 20 and 80 ms.
    fv1::Controls controls{{{0.998958886f, 0.67897898f}, {0.999583423f, 0.3f}, {0.999583423f, 0.5f},
                               {0.999305785f, 0.15f}, {0.998958886f, 0.45f}, {0.998958886f, 1.0f},
                               {0.999739647f, 1200.0f}},
        {0.67897898f, 0.3f, 0.5f, 0.15f, 0.45f, 1.0f, 1200.0f}};

    std::int32_t modBase[2] = {3429, 3907};  // centres of modL, modR
    std::int32_t crossTap[2] = {5473, 5114}; // in tankOutL (read by the right loop), in tankOutR
    std::int32_t earlyTap[2] = {1465, 2928}; // in ring 1 and ring 2 of both early branches
    std::int32_t outTapL[4] = {1758, 374, 3527, 4540}; // earlyL2, then earlyL3 x3
    std::int32_t outTapR[4] = {2635, 374, 2997, 5858}; // earlyR2, then earlyR3 x3
};

} // namespace fv1cathedral
