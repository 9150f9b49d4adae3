#pragma once

#include "../blocks/Controls.h"
#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Oscillator.h"

#include <cstdint>

namespace fv1ephemeral
{

// Treble shelf on the input: a one-pole whose coefficient weights the input,
// then the part above it lifted by `gain`.
struct TrebleShelf
{
    float state = 0.0f;
    float coef = 0.536f;
    float gain = 1.75f;

    float Process(float x)
    {
        state = coef * x + (1.0f - coef) * state;
        return state + gain * (x - state);
    }
};

// Evolving ambience: the tone-shaped input feeds a predelayed smear of
// modulated multi-tap rings and a four-line Householder network with drifting
// taps; an automatic level control evens out the wet level before the mix.
// Plain data: reset is a byte copy.
class Ephemeral : public fv1::StandardSetters<Ephemeral>
{
public:
    static constexpr const char* kName = "Ephemeral";

    float sampleRate = 48000.0f;

    fv1::OnePole hpInL{0.0f, 0.97928f};
    fv1::OnePole hpInR{0.0f, 0.97928f};
    fv1::OnePole toneL{0.0f, 0.49f};
    fv1::OnePole toneR{0.0f, 0.49f};
    TrebleShelf shelfL;
    TrebleShelf shelfR;

    fv1::DelayRing<32768> preL;
    fv1::DelayRing<32768> preR;
    fv1::DelayRing<65536> smearL1;
    fv1::DelayRing<65536> smearR1;
    fv1::DelayRing<32768> smearL2;
    fv1::DelayRing<32768> smearR2;

    fv1::DelayRing<16384> fdnLine1;
    fv1::DelayRing<16384> fdnLine2;
    fv1::DelayRing<32768> fdnLine3;
    fv1::DelayRing<16384> fdnLine4;
    fv1::OnePole fdnDamp[4] = {{0.0f, 0.85f}, {0.0f, 0.85f}, {0.0f, 0.85f}, {0.0f, 0.85f}};

    KYXCore_DSP::Oscillator lfo1;
    KYXCore_DSP::Oscillator lfo2;
    KYXCore_DSP::Oscillator lfo3;
    KYXCore_DSP::Oscillator lfo4;

    // Output level control: peak envelope, the gain it gives, release per sample, gain limits.
    float agcEnv = 0.01f;
    float agcGain = 1.0f;
    float agcRelease = 0.99988f;
    float agcMinGain = 0.5f;
    float agcMaxGain = 8.0f;

    // Standard controls holding the raw knob values (turned into coefficients on
    // every sample); only the predelay target is converted, to samples.
    fv1::Controls controls;

    std::int32_t fdnTap[4] = {2396, 2927, 4348, 3568};
    std::int32_t smearTapL[2] = {2396, 2927};
    std::int32_t smearL2Tap = 4348;
    std::int32_t smearTapR[2] = {2413, 2950};
    std::int32_t smearR2Tap = 3587;

    void Init(float rate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);
    void SetLfoDepth(float x);

    void Process(float inL, float inR, float& outL, float& outR);
};

} // namespace fv1ephemeral
