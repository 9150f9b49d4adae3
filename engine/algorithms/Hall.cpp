#include "Hall.h"

#include "../blocks/Scaling.h"

#include <cmath>
#include <cstddef>

namespace fv1hall
{
namespace
{
// Allpass lengths. The left side is stated at 32768 Hz, most of the right at
// 48000 Hz, so the two channels never share a length at any rate.
constexpr float kInApL = 31.0f;  // at 32768 Hz
constexpr float kInApR = 47.0f;  // at 48000 Hz
constexpr float kEarlyApL[6] = {47.0f, 73.0f, 171.0f, 196.0f, 371.0f, 496.0f};  // at 32768 Hz
constexpr float kEarlyApR[6] = {71.0f, 109.0f, 251.0f, 293.0f, 547.0f, 733.0f}; // at 48000 Hz
constexpr float kDifL[4] = {234.0f, 356.0f, 962.0f, 1263.0f};  // at 32768 Hz
constexpr float kDifR[4] = {347.0f, 523.0f, 1423.0f, 1861.0f}; // at 48000 Hz
constexpr float kTankApL[2] = {1921.0f, 2645.0f}; // at 32768 Hz
constexpr float kTankApR[2] = {2294.0f, 2767.0f}; // at 32768 Hz
constexpr float kApCoef = 0.5f;

// Fixed ring distances, all at 32768 Hz.
constexpr float kChainTap = 500.0f;
constexpr float kCrossTap = 3745.0f;
constexpr float kModBase = 3434.0f;
constexpr float kOutTapL[6] = {3579.0f, 2121.0f, 656.0f, 345.0f, 556.0f, 74.0f};
constexpr float kOutTapR[6] = {4940.0f, 2624.0f, 453.0f, 121.0f, 962.0f, 174.0f};

// Early-chain tone low-pass at 32768 Hz: a light pole that only takes the
// edge off the last section.
constexpr float kToneCoef = 0.100000024f;
// Loop high-pass corner, 2π × 50 Hz: keeps the tail from piling up rumble.
constexpr float kHighPassRadPerSec = 314.15927f;
// The damping pole runs from 0 (open) to 0.5 (dark) with the control.
constexpr float kDampScale = 0.5f;

// Loop gain at full decay stays below 1, so the tail always dies away.
constexpr float kMaxLoopGain = 0.96997f;
// Output tap nesting gain: 0.6 at decay 0, rising with the loop gain.
constexpr float kNestBase = 0.6f;
constexpr float kNestSlope = 0.4f;
constexpr float kTankOut = 1.19f;

constexpr float kLfoInitHz = 0.3f;
constexpr float kLfoMinHz = 0.05f;
constexpr float kLfoSpanHz = 1.45f;
constexpr float kMaxDepthAt48k = 120.0f; // samples, 2.5 ms

// Smoothing times in seconds: reverb time, LFO rate, LFO depth, damping, wet, dry, predelay.
constexpr float kSmoothingSec[fv1::Controls::kCount] = {0.02f, 0.05f, 0.05f, 0.03f, 0.02f, 0.02f, 0.08f};

// One early-chain section: the delay, read after its write, then its allpass.
template <std::size_t N, int S>
float Section(fv1::DelayRing<N>& ring, fv1::AllpassStage<S>& ap, float x, float tap)
{
    ring.write(x);
    return ap.process(ring.readLinear(tap));
}
} // namespace

void Hall::Init(float rate)
{
    sampleRate = rate;
    using C = fv1::Controls;
    controls.target[C::kReverbTime] = 0.7f * kMaxLoopGain;
    controls.target[C::kLfoRate] = kLfoInitHz;
    controls.target[C::kLfoDepth] = 0.001f * rate;
    controls.target[C::kDamping] = 0.25f;
    controls.target[C::kWet] = 0.45f;
    controls.target[C::kDry] = 1.0f;
    controls.target[C::kPredelay] = 0.01f * rate;

    preL.Clear();
    preR.Clear();
    inApL.Init(fv1::ScaleFrom32768(kInApL, rate), kApCoef);
    inApR.Init(fv1::ScaleFrom48000(kInApR, rate), kApCoef);

    const float toneCoef = fv1::RetimeCoef(kToneCoef, rate);
    earlyApL1.Init(fv1::ScaleFrom32768(kEarlyApL[0], rate), kApCoef);
    earlyApL2.Init(fv1::ScaleFrom32768(kEarlyApL[1], rate), kApCoef);
    earlyApL3.Init(fv1::ScaleFrom32768(kEarlyApL[2], rate), kApCoef);
    earlyApL4.Init(fv1::ScaleFrom32768(kEarlyApL[3], rate), kApCoef);
    earlyApL5.Init(fv1::ScaleFrom32768(kEarlyApL[4], rate), kApCoef);
    earlyApL6.Init(fv1::ScaleFrom32768(kEarlyApL[5], rate), kApCoef);
    toneL = {0.0f, toneCoef};
    earlyL1.Clear();
    earlyL2.Clear();
    earlyL3.Clear();
    earlyL4.Clear();
    earlyL5.Clear();
    earlyL6.Clear();
    earlyL7.Clear();

    earlyApR1.Init(fv1::ScaleFrom48000(kEarlyApR[0], rate), kApCoef);
    earlyApR2.Init(fv1::ScaleFrom48000(kEarlyApR[1], rate), kApCoef);
    earlyApR3.Init(fv1::ScaleFrom48000(kEarlyApR[2], rate), kApCoef);
    earlyApR4.Init(fv1::ScaleFrom48000(kEarlyApR[3], rate), kApCoef);
    earlyApR5.Init(fv1::ScaleFrom48000(kEarlyApR[4], rate), kApCoef);
    earlyApR6.Init(fv1::ScaleFrom48000(kEarlyApR[5], rate), kApCoef);
    toneR = {0.0f, toneCoef};
    earlyR1.Clear();
    earlyR2.Clear();
    earlyR3.Clear();
    earlyR4.Clear();
    earlyR5.Clear();
    earlyR6.Clear();
    earlyR7.Clear();

    difL1.Init(fv1::ScaleFrom32768(kDifL[0], rate), kApCoef);
    difL2.Init(fv1::ScaleFrom32768(kDifL[1], rate), kApCoef);
    difL3.Init(fv1::ScaleFrom32768(kDifL[2], rate), kApCoef);
    difL4.Init(fv1::ScaleFrom32768(kDifL[3], rate), kApCoef);
    difR1.Init(fv1::ScaleFrom48000(kDifR[0], rate), kApCoef);
    difR2.Init(fv1::ScaleFrom48000(kDifR[1], rate), kApCoef);
    difR3.Init(fv1::ScaleFrom48000(kDifR[2], rate), kApCoef);
    difR4.Init(fv1::ScaleFrom48000(kDifR[3], rate), kApCoef);

    const float hpCoef = std::exp(-kHighPassRadPerSec / rate);
    const float dampCoef = kDampScale * controls.target[C::kDamping];
    tankApL1.Init(fv1::ScaleFrom32768(kTankApL[0], rate), kApCoef);
    tankApL2.Init(fv1::ScaleFrom32768(kTankApL[1], rate), kApCoef);
    hpL = {0.0f, hpCoef};
    dampL = {0.0f, dampCoef};
    tankL.Clear();
    tankApR1.Init(fv1::ScaleFrom32768(kTankApR[0], rate), kApCoef);
    tankApR2.Init(fv1::ScaleFrom32768(kTankApR[1], rate), kApCoef);
    hpR = {0.0f, hpCoef};
    dampR = {0.0f, dampCoef};
    tankR.Clear();

    lfo.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);

    controls.Prepare(kSmoothingSec, rate);

    chainTap = fv1::TapFrom32768(kChainTap, rate);
    crossTap = fv1::TapFrom32768(kCrossTap, rate);
    modBase = fv1::TapFrom32768(kModBase, rate);
    for (int i = 0; i < 6; ++i)
    {
        outTapL[i] = fv1::TapFrom32768(kOutTapL[i], rate);
        outTapR[i] = fv1::TapFrom32768(kOutTapR[i], rate);
    }
}

void Hall::SetReverbTime(float x)
{
    controls.target[fv1::Controls::kReverbTime] = kMaxLoopGain * fv1::Clamp01(x);
}

void Hall::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[fv1::Controls::kLfoRate] = kLfoSpanHz * (c * c) + kLfoMinHz;
}

// Linear in the control: up to 2.5 ms of excursion at any rate.
void Hall::SetLfoDepth(float x)
{
    controls.target[fv1::Controls::kLfoDepth] = kMaxDepthAt48k * fv1::Clamp01(x) * sampleRate / 48000.0f;
}

void Hall::Process(float inL, float inR, float& outL, float& outR)
{
    // Smoothed controls; g is the loop gain.
    const auto c = controls.Step();
    const float g = c.reverbTime;

    // Modulator rate and loop damping follow their controls every sample.
    lfo.SetFrequency(c.lfoRate);
    const float dampCoef = kDampScale * c.damping;
    dampL.coef = dampCoef;
    dampR.coef = dampCoef;

    // Predelay: read after the write.
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(c.predelay);
    const float xR = preR.readLinear(c.predelay);

    // Input allpasses, halved.
    const float aL = 0.5f * inApL.process(xL);
    const float aR = 0.5f * inApR.process(xR);

    // Left early chain; the tone filter softens the last section only.
    const float chain = static_cast<float>(chainTap);
    float e = Section(earlyL1, earlyApL1, aL, chain);
    e = Section(earlyL2, earlyApL2, e, chain);
    e = Section(earlyL3, earlyApL3, e, chain);
    e = Section(earlyL4, earlyApL4, e, chain);
    e = Section(earlyL5, earlyApL5, e, chain);
    float s = toneL.LowPass(e);
    e = Section(earlyL6, earlyApL6, 0.5f * (e + s), chain);
    earlyL7.write(e);

    // Right early chain.
    e = Section(earlyR1, earlyApR1, aR, chain);
    e = Section(earlyR2, earlyApR2, e, chain);
    e = Section(earlyR3, earlyApR3, e, chain);
    e = Section(earlyR4, earlyApR4, e, chain);
    e = Section(earlyR5, earlyApR5, e, chain);
    s = toneR.LowPass(e);
    e = Section(earlyR6, earlyApR6, 0.5f * (e + s), chain);
    earlyR7.write(e);

    // Diffusers into the tank.
    const float dL = difL4.process(difL3.process(difL2.process(difL1.process(aL))));
    const float dR = difR4.process(difR3.process(difR2.process(difR1.process(aR))));

    // Left loop, fed by the right loop's ring before its write this sample.
    float u = dL + g * tankR.readLinear(static_cast<float>(crossTap));
    u = tankApL2.process(tankApL1.process(u));
    const float vL = dampL.LowPass(hpL.HighPass(u));
    tankL.write(vL);

    // Modulated read of the left loop, after its write; the cubic read keeps
    // it at least one sample away from the write.
    const float m = lfo.Process() * c.lfoDepth;
    const float tM = tankL.readCubic(static_cast<float>(modBase) + m);

    // Right loop.
    u = dR + g * tM;
    u = tankApR2.process(tankApR1.process(u));
    const float vR = dampR.LowPass(hpR.HighPass(u));
    tankR.write(vR);

    // Output taps, nested: each level is scaled by go before the next tap
    // joins, so later taps sit louder. The weights differ left and right on purpose.
    const float go = kNestBase + kNestSlope * g;
    float acc = kTankOut * vL - 0.5f * earlyL7.readLinear(static_cast<float>(outTapL[0]));
    acc = go * acc + 0.699f * earlyL7.readLinear(static_cast<float>(outTapL[1]));
    acc = go * acc + 0.5996f * earlyL7.readLinear(static_cast<float>(outTapL[2]));
    acc = go * acc + 0.5f * earlyL7.readLinear(static_cast<float>(outTapL[3]));
    acc = go * acc + 0.5996f * earlyL7.readLinear(static_cast<float>(outTapL[4]));
    const float wetL = acc - 0.5996f * earlyL5.readLinear(static_cast<float>(outTapL[5]));

    acc = kTankOut * vR + 0.5996f * earlyR7.readLinear(static_cast<float>(outTapR[0]));
    acc = go * acc - 0.5f * earlyR7.readLinear(static_cast<float>(outTapR[1]));
    acc = go * acc + 0.5996f * earlyR7.readLinear(static_cast<float>(outTapR[2]));
    acc = go * acc + 0.5f * earlyR7.readLinear(static_cast<float>(outTapR[3]));
    acc = go * acc - 0.5996f * earlyR7.readLinear(static_cast<float>(outTapR[4]));
    const float wetR = acc + 0.5f * earlyR5.readLinear(static_cast<float>(outTapR[5]));

    // Mix.
    outL = inL * c.dry + wetL * c.wet;
    outR = inR * c.dry + wetR * c.wet;
}

} // namespace fv1hall
