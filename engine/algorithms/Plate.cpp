#include "Plate.h"

#include "../blocks/Scaling.h"

namespace fv1plate
{
namespace
{
using Ctl = fv1::Controls;

// Diffusers: left lengths at 32768 Hz, right at 48000 Hz, so the two sides
// never share a length; the second stage is inverted.
constexpr float kDiffuserLeft[4] = {123.0f, 234.0f, 345.0f, 456.0f};   // at 32768 Hz
constexpr float kDiffuserRight[4] = {181.0f, 347.0f, 509.0f, 673.0f};  // at 48000 Hz
constexpr float kDiffuserCoef[4] = {0.6484f, -0.6484f, 0.6484f, 0.6484f};

// Tank allpass pairs per section, at 32768 Hz; only section 1's second allpass is inverted.
constexpr float kTankApA[6] = {567.0f, 468.0f, 678.0f, 863.0f, 357.0f, 792.0f};
constexpr float kTankApB[6] = {1267.0f, 1367.0f, 1127.0f, 1098.0f, 1491.0f, 1010.0f};
constexpr float kTankApACoef = 0.5996f;
constexpr float kTankApBCoef[6] = {-0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

// Ring read distances and modulation centres, at 32768 Hz.
constexpr float kTankTap[6] = {1536.0f, 1591.0f, 1436.0f, 1354.0f, 1194.0f, 1346.0f};

// Low shelf in the loop: corner about 100 Hz, the same in hertz at every rate.
constexpr float kShelfCoef = 0.98f; // at 32768 Hz

// Loop gain at full decay: just short of infinite.
constexpr float kMaxLoopGain = 0.96997f;

template <typename Section>
void InitSection(Section& s, int index, float rate)
{
    s.apA.Init(fv1::ScaleFrom32768(kTankApA[index], rate), kTankApACoef);
    s.apB.Init(fv1::ScaleFrom32768(kTankApB[index], rate), kTankApBCoef[index]);
    s.damp = {0.0f, 0.0f};
    s.ring.Clear();
}

template <typename Section>
void InitShelvedSection(Section& s, int index, float rate)
{
    InitSection(s, index, rate);
    s.shelf = {0.0f, fv1::RetimeCoef(kShelfCoef, rate)};
}
} // namespace

void Plate::Init(float rate)
{
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.7f * kMaxLoopGain;
    controls.target[Ctl::kLfoRate] = 0.4f;
    controls.target[Ctl::kLfoDepth] = 0.0004f * rate; // 0.4 ms, in samples
    controls.target[Ctl::kDamping] = 0.15f;
    controls.target[Ctl::kWet] = 0.45f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.01f * rate; // 10 ms

    preL.Clear();
    preR.Clear();
    difL1.Init(fv1::ScaleFrom32768(kDiffuserLeft[0], rate), kDiffuserCoef[0]);
    difL2.Init(fv1::ScaleFrom32768(kDiffuserLeft[1], rate), kDiffuserCoef[1]);
    difL3.Init(fv1::ScaleFrom32768(kDiffuserLeft[2], rate), kDiffuserCoef[2]);
    difL4.Init(fv1::ScaleFrom32768(kDiffuserLeft[3], rate), kDiffuserCoef[3]);
    difR1.Init(fv1::ScaleFrom48000(kDiffuserRight[0], rate), kDiffuserCoef[0]);
    difR2.Init(fv1::ScaleFrom48000(kDiffuserRight[1], rate), kDiffuserCoef[1]);
    difR3.Init(fv1::ScaleFrom48000(kDiffuserRight[2], rate), kDiffuserCoef[2]);
    difR4.Init(fv1::ScaleFrom48000(kDiffuserRight[3], rate), kDiffuserCoef[3]);

    InitShelvedSection(section1, 0, rate);
    InitShelvedSection(section2, 1, rate);
    InitSection(section3, 2, rate);
    InitShelvedSection(section4, 3, rate);
    InitShelvedSection(section5, 4, rate);
    InitSection(section6, 5, rate);

    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.5f);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.5f);
    lfoR.phase += 1.5707964f; // quadrature: the two taps never move together

    controls.Prepare({0.02f, 0.05f, 0.05f, 0.03f, 0.02f, 0.02f, 0.08f}, rate);

    for (int i = 0; i < 6; ++i)
        tankTap[i] = fv1::TapFrom32768(kTankTap[i], rate);
}

void Plate::SetReverbTime(float x) { controls.target[Ctl::kReverbTime] = kMaxLoopGain * fv1::Clamp01(x); }

void Plate::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoRate] = 1.45f * (c * c) + 0.05f; // 0.05 ... 1.5 Hz
}

void Plate::SetLfoDepth(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoDepth] = sampleRate * 0.002f * (c * c); // up to 2 ms, in samples
}

void Plate::Process(float inL, float inR, float& outL, float& outR)
{
    const auto [g, rate, depthSamples, damping, wet, dry, predelay] = controls.Step();

    // Modulation speed follows the smoothed rate.
    lfoL.SetFrequency(rate);
    lfoR.SetFrequency(rate);

    // Damping: pole at half the control, 0.5 at most, in every section.
    const float k = 0.5f * damping;
    section1.damp.coef = k;
    section2.damp.coef = k;
    section3.damp.coef = k;
    section4.damp.coef = k;
    section5.damp.coef = k;
    section6.damp.coef = k;

    // Predelay: read after the write, so the delay is one sample short of the value.
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(predelay);
    const float xR = preR.readLinear(predelay);

    // Diffusers.
    const float dL = difL4.process(difL3.process(difL2.process(difL1.process(xL))));
    const float dR = difR4.process(difR3.process(difR2.process(difR1.process(xR))));

    // Section 1: ring 6 (before its write) plus the left input, both scaled.
    float u = g * (section6.ring.readLinear(static_cast<float>(tankTap[5])) + dL);
    const float y1 = section1.Filter(section1.apB.process(section1.apA.process(u)));
    section1.ring.write(y1);

    // Section 2: left input minus the scaled ring 1 (after its write); this is the left output.
    u = dL - g * section1.ring.readLinear(static_cast<float>(tankTap[0]));
    const float y2 = section2.Filter(section2.apB.process(section2.apA.process(u)));
    section2.ring.write(y2);

    // Section 3: modulated tap into ring 2, subtracted from the left input, scaled. The ring
    // keeps the swinging read position inside its memory, so no clamp here.
    float q = static_cast<float>(tankTap[1]) + lfoL.Process() * depthSamples;
    u = g * (dL - section2.ring.readCubic(q));
    const float y3 = section3.Filter(section3.apB.process(section3.apA.process(u)));
    section3.ring.write(y3);

    // Section 4: right input minus ring 3, scaled.
    u = g * (dR - section3.ring.readLinear(static_cast<float>(tankTap[2])));
    const float y4 = section4.Filter(section4.apB.process(section4.apA.process(u)));
    section4.ring.write(y4);

    // Section 5: right input minus the scaled ring 4; this is the right output.
    u = dR - g * section4.ring.readLinear(static_cast<float>(tankTap[3]));
    const float y5 = section5.Filter(section5.apB.process(section5.apA.process(u)));
    section5.ring.write(y5);

    // Section 6: modulated tap into ring 5, subtracted from the right input, scaled.
    q = static_cast<float>(tankTap[4]) + lfoR.Process() * depthSamples;
    u = g * (dR - section5.ring.readCubic(q));
    const float y6 = section6.Filter(section6.apB.process(section6.apA.process(u)));
    section6.ring.write(y6);

    // Output.
    outL = inL * dry + y2 * wet;
    outR = inR * dry + y5 * wet;
}

} // namespace fv1plate
