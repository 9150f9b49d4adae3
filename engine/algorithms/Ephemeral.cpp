#include "Ephemeral.h"

#include "../blocks/Scaling.h"

#include <algorithm>
#include <cmath>

namespace fv1ephemeral
{
namespace
{
using Ctl = fv1::Controls;

// Network lines and smear taps at 32768 Hz; the right smear taps sit a few
// samples (at 48000 Hz) past the left ones, which widens the image.
constexpr float kFdnTap[4] = {1636.0f, 1998.0f, 2968.0f, 2436.0f}; // at 32768 Hz
constexpr float kSmearTapR1Offset[2] = {17.0f, 23.0f};             // at 48000 Hz
constexpr float kSmearTapR2Offset = 19.0f;                          // at 48000 Hz

// Input high-pass: keeps rumble out of the network.
constexpr float kInputHighPass = 0.9698f; // at 32768 Hz

// Output level control: wet peaks are brought to 0.882; the release is per
// sample at every rate (about 0.17 s at 48000 Hz).
constexpr float kAgcTarget = 0.882f;
constexpr float kAgcFloor = 1e-4f;

// The slower pair of modulators runs at the golden-ratio fraction of the faster pair.
constexpr float kSlowRatio = 0.618f;

void PrepareLfo(KYXCore_DSP::Oscillator& lfo, float rate, float frequency)
{
    lfo.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, frequency);
}
} // namespace

void Ephemeral::Init(float rate)
{
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.55f;
    controls.target[Ctl::kLfoRate] = 0.5f;
    controls.target[Ctl::kLfoDepth] = 0.5f;
    controls.target[Ctl::kDamping] = 0.3f;
    controls.target[Ctl::kWet] = 0.45f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.01f * rate; // 10 ms

    const float hp = fv1::RetimeCoef(kInputHighPass, rate);
    hpInL = {0.0f, hp};
    hpInR = {0.0f, hp};
    toneL = {0.0f, 0.49f};
    toneR = {0.0f, 0.49f};
    shelfL = {0.0f, 0.536f, 1.75f};
    shelfR = {0.0f, 0.536f, 1.75f};

    preL.Clear();
    preR.Clear();
    smearL1.Clear();
    smearR1.Clear();
    smearL2.Clear();
    smearR2.Clear();
    fdnLine1.Clear();
    fdnLine2.Clear();
    fdnLine3.Clear();
    fdnLine4.Clear();
    for (auto& f : fdnDamp)
        f = {0.0f, 0.85f};

    PrepareLfo(lfo1, rate, 0.25f);
    PrepareLfo(lfo2, rate, 0.25f);
    PrepareLfo(lfo3, rate, 0.4f);
    PrepareLfo(lfo4, rate, 0.4f);
    lfo2.phase += 1.5707964f; // quadrature partners
    lfo4.phase += 1.5707964f;

    agcEnv = 0.01f;
    agcGain = 1.0f;
    agcRelease = 0.99988f;
    agcMinGain = 0.5f;
    agcMaxGain = 8.0f;

    controls.Prepare({0.02f, 0.05f, 0.05f, 0.03f, 0.02f, 0.02f, 0.08f}, rate);

    for (int i = 0; i < 4; ++i)
        fdnTap[i] = fv1::TapFrom32768(kFdnTap[i], rate);
    smearTapL[0] = fdnTap[0];
    smearTapL[1] = fdnTap[1];
    smearL2Tap = fdnTap[2];
    smearTapR[0] = fdnTap[0] + fv1::TapFrom48000(kSmearTapR1Offset[0], rate);
    smearTapR[1] = fdnTap[1] + fv1::TapFrom48000(kSmearTapR1Offset[1], rate);
    smearR2Tap = fdnTap[3] + fv1::TapFrom48000(kSmearTapR2Offset, rate);
}

// The setters keep the raw control value; Process maps it every sample.
void Ephemeral::SetReverbTime(float x) { controls.target[Ctl::kReverbTime] = fv1::Clamp01(x); }
void Ephemeral::SetLfoRate(float x) { controls.target[Ctl::kLfoRate] = fv1::Clamp01(x); }
void Ephemeral::SetLfoDepth(float x) { controls.target[Ctl::kLfoDepth] = fv1::Clamp01(x); }
void Ephemeral::Process(float inL, float inR, float& outL, float& outR)
{
    const auto [r, m, t, d, wet, dry, pre] = controls.Step();

    // Motion: more of it means slower and deeper drift.
    const float slow = 1.0f - m;
    const float f = 0.15f + 0.45f * (slow * slow * slow);
    lfo1.SetFrequency(kSlowRatio * f);
    lfo2.SetFrequency(kSlowRatio * f);
    lfo3.SetFrequency(f);
    lfo4.SetFrequency(f);
    const float md = (23.0f + 110.0f * (m * m * m)) * sampleRate / 48000.0f; // samples
    const float md2 = kSlowRatio * md;

    // Input tone: near 0.88 darkens, negative brightens.
    const float k = std::max(-0.68f, 0.877f - 1.554f * (t * t));
    toneL.coef = k;
    toneR.coef = k;

    // Decay: longer tails feed the network less, so the level stays even.
    const float g = 0.6f + 0.39f * r;
    const float gi = 0.648f - 0.546f * r;

    // Damping in the network.
    const float dampCoef = 0.05f + 0.3f * d;
    for (auto& filter : fdnDamp)
        filter.coef = dampCoef;

    // The level control's gain from the previous sample.
    const float G = agcGain;

    // Input conditioning: high-pass, tone, input gain, treble shelf.
    const float yL = shelfL.Process(gi * toneL.LowPass(hpInL.HighPass(inL)));
    const float yR = shelfR.Process(gi * toneR.LowPass(hpInR.HighPass(inR)));

    // Predelay, inverted and attenuated, into the first smear rings.
    preL.write(-0.25f * yL);
    preR.write(-0.25f * yR);
    smearL1.write(preL.readLinear(pre));
    smearR1.write(preR.readLinear(pre));

    const float l1 = lfo1.Process();
    const float l2 = lfo2.Process();

    // First smear: two drifting taps per channel, read after the writes above. The rings
    // keep every drifting read position inside their memory, so no clamp here.
    const float sL = smearL1.readCubic(static_cast<float>(smearTapL[0]) + l1 * md)
        + smearL1.readCubic(static_cast<float>(smearTapL[1]) + l2 * md);
    smearL2.write(sL);
    const float sR = smearR1.readCubic(static_cast<float>(smearTapR[0]) + l2 * md)
        + smearR1.readCubic(static_cast<float>(smearTapR[1]) + l1 * md);
    smearR2.write(sR);

    const float l3 = lfo3.Process();
    const float l4 = lfo4.Process();

    // Second smear, after the writes above.
    const float mR = smearR2.readCubic(static_cast<float>(smearR2Tap) + l4 * md2);
    const float mL = smearL2.readCubic(static_cast<float>(smearL2Tap) + l3 * md2);

    // Network reads, before the network writes.
    const float b1 = g * fdnLine1.readCubic(static_cast<float>(fdnTap[0]) + l1 * md);
    const float b2 = g * fdnLine2.readCubic(static_cast<float>(fdnTap[1]) + l2 * md);
    const float b3 = g * fdnLine3.readCubic(static_cast<float>(fdnTap[2]) + l3 * md2);
    const float b4 = g * fdnLine4.readCubic(static_cast<float>(fdnTap[3]) + l4 * md2);

    // Householder mix; the input enters lines 1 and 2 without predelay.
    const float h = -0.5f * (b1 + b2 + b3 + b4);
    fdnLine1.write(fdnDamp[0].LowPass(yL + b1 + h));
    fdnLine2.write(fdnDamp[1].LowPass(yR + b2 + h));
    fdnLine3.write(fdnDamp[2].LowPass(b3 + h));
    fdnLine4.write(fdnDamp[3].LowPass(b4 + h));

    // Wet signals: the smear taps cross over with opposite signs per channel.
    const float oL = 0.4f * mL - 0.1f * mR + 0.1f * sL - b3;
    const float oR = 0.4f * mR - 0.1f * mL - 0.1f * sR - b4;

    // Output level control: instant attack, slow release; the new gain applies from the next sample.
    agcEnv = std::max(std::max(kAgcFloor, std::fabs(oL)), std::max(std::fabs(oR), agcRelease * agcEnv));
    agcGain = std::max(agcMinGain, std::min(agcMaxGain, kAgcTarget / agcEnv));

    outL = inL * dry + G * oL * wet;
    outR = inR * dry + G * oR * wet;
}

} // namespace fv1ephemeral
