#include "Spiral.h"

#include "../blocks/Scaling.h"

#include <cmath>
#include <cstddef>

namespace fv1spiral
{
namespace
{
constexpr float kAllpassCoef = 0.5f;

// Allpass lengths. The right early chain and right diffuser are stated at
// 48000 Hz, everything else at 32768 Hz, so the two sides never line up.
constexpr float kEarlyApL32768[3] = {27.0f, 43.0f, 458.0f};
constexpr float kEarlyApR48000[3] = {43.0f, 67.0f, 683.0f};
constexpr float kDifL32768[4] = {223.0f, 436.0f, 867.0f, 1191.0f};
constexpr float kDifR48000[4] = {337.0f, 653.0f, 1291.0f, 1777.0f};
constexpr float kTankApL32768[2] = {1278.0f, 2187.0f};
constexpr float kTankApR32768[2] = {1198.0f, 1867.0f};

// Fixed ring distances at 32768 Hz.
constexpr float kSpiralTap32768 = 95.0f;
constexpr float kEarlyTap32768[3] = {500.0f, 500.0f, 2000.0f};
constexpr float kModBase32768[2] = {2341.0f, 2667.0f};
constexpr float kCrossTap32768[2] = {3736.0f, 3491.0f};
constexpr float kOutTankTap32768 = 2000.0f;
constexpr float kOutTapL32768[10] = {1201.0f, 256.0f, 2409.0f, 3100.0f, 245.0f, 1121.0f, 456.0f, 345.0f, 156.0f, 374.0f};
constexpr float kOutTapR32768[9] = {1800.0f, 256.0f, 2047.0f, 4000.0f, 1124.0f, 423.0f, 121.0f, 462.0f, 374.0f};

// One-pole coefficients at 32768 Hz, re-timed so their corners stay put in hertz.
constexpr float kTrebleLp = 0.6192f; // 2.5 kHz treble cut
constexpr float kInHp = 0.9717f;     // 150 Hz: keeps lows out of the spiral
constexpr float kFbHp = 0.99048f;    // 50 Hz: no DC build-up in the spiral feedback
constexpr float kFbLp = 0.4f;        // 4.8 kHz: each spiral turn gets a little darker
constexpr float kEarlyLp = 0.8f;     // 1.2 kHz: softens the second half of the early chain
constexpr float kDamp = 0.502f;      // 3.6 kHz tank damping
// The tank high-pass sits at 50 Hz at every rate: exp(-2*pi*50 / rate).
constexpr float kTankHpRadPerSec = 314.15927f;

// Spiral feedback is negative: successive turns alternate in sign.
constexpr float kSpiralFeedback = -0.92f;
// Tank half feedback at full decay, both below 1 so the tail always dies.
constexpr float kLoopGainL = 0.96875f;
constexpr float kLoopGainR = 0.96997f;
constexpr float kModAllpassCoef = 0.5f;
constexpr float kTankModDepth48000 = 64.0f;

// Output taps: weights in the order of outTapL / outTapR; the tank tap leads
// both sides. The first four early taps of each side join the tank tap in the
// main group, which the decay control scales.
constexpr float kTankTapWeight = 1.2f;
constexpr float kOutWeightL[10] = {0.3242f, 0.3984f, 0.3984f, 0.3496f, -0.084f, 0.1348f, 0.1992f, 0.3496f, 0.5f, -0.5488f};
constexpr float kOutWeightR[9] = {0.2988f, 0.2988f, 0.3984f, 0.4492f, -0.1699f, 0.25f, 0.4199f, -0.5996f, 0.5f};

constexpr float kSpiralLfoInitHz = 0.3f;
constexpr float kTankLfoHz = 0.5f;
constexpr float kQuarterTurn = 1.5707964f;

// Smoothing times in seconds: reverb time, spiral, treble cut, damping, wet, dry, predelay.
constexpr float kSmoothSec[fv1::Controls::kCount] = {0.02f, 0.03f, 0.03f, 0.03f, 0.02f, 0.02f, 0.08f};

// Whole-number tap; the ring's linear read clamps it to [0, N - 2].
template <std::size_t N>
float Tap(const fv1::DelayRing<N>& ring, std::int32_t d)
{
    return ring.readLinear(static_cast<float>(d));
}
} // namespace

void Spiral::Init(float rate)
{
    sampleRate = rate;
    controls.target[fv1::Controls::kReverbTime] = 0.7f;
    controls.target[fv1::Controls::kLfoRate] = 0.45f;
    controls.target[fv1::Controls::kLfoDepth] = 0.2f;
    controls.target[fv1::Controls::kDamping] = 0.5f;
    controls.target[fv1::Controls::kWet] = 0.45f;
    controls.target[fv1::Controls::kDry] = 1.0f;
    controls.target[fv1::Controls::kPredelay] = 0.01f * rate;

    preL.Clear();
    preR.Clear();
    spiralL.Clear();
    spiralR.Clear();
    earlyL1.Clear();
    earlyL2.Clear();
    earlyL3.Clear();
    earlyL4.Clear();
    earlyR1.Clear();
    earlyR2.Clear();
    earlyR3.Clear();
    earlyR4.Clear();
    modL.Clear();
    tankOutL.Clear();
    modR.Clear();
    tankOutR.Clear();

    earlyApL1.Init(fv1::ScaleFrom32768(kEarlyApL32768[0], rate), kAllpassCoef);
    earlyApL2.Init(fv1::ScaleFrom32768(kEarlyApL32768[1], rate), kAllpassCoef);
    earlyApL3.Init(fv1::ScaleFrom32768(kEarlyApL32768[2], rate), kAllpassCoef);
    earlyApR1.Init(fv1::ScaleFrom48000(kEarlyApR48000[0], rate), kAllpassCoef);
    earlyApR2.Init(fv1::ScaleFrom48000(kEarlyApR48000[1], rate), kAllpassCoef);
    earlyApR3.Init(fv1::ScaleFrom48000(kEarlyApR48000[2], rate), kAllpassCoef);
    difL1.Init(fv1::ScaleFrom32768(kDifL32768[0], rate), kAllpassCoef);
    difL2.Init(fv1::ScaleFrom32768(kDifL32768[1], rate), kAllpassCoef);
    difL3.Init(fv1::ScaleFrom32768(kDifL32768[2], rate), kAllpassCoef);
    difL4.Init(fv1::ScaleFrom32768(kDifL32768[3], rate), kAllpassCoef);
    difR1.Init(fv1::ScaleFrom48000(kDifR48000[0], rate), kAllpassCoef);
    difR2.Init(fv1::ScaleFrom48000(kDifR48000[1], rate), kAllpassCoef);
    difR3.Init(fv1::ScaleFrom48000(kDifR48000[2], rate), kAllpassCoef);
    difR4.Init(fv1::ScaleFrom48000(kDifR48000[3], rate), kAllpassCoef);
    tankApL1.Init(fv1::ScaleFrom32768(kTankApL32768[0], rate), kAllpassCoef);
    tankApL2.Init(fv1::ScaleFrom32768(kTankApL32768[1], rate), kAllpassCoef);
    tankApR1.Init(fv1::ScaleFrom32768(kTankApR32768[0], rate), kAllpassCoef);
    tankApR2.Init(fv1::ScaleFrom32768(kTankApR32768[1], rate), kAllpassCoef);

    trebleLpL = trebleLpR = {0.0f, fv1::RetimeCoef(kTrebleLp, rate)};
    inHpL = inHpR = {0.0f, fv1::RetimeCoef(kInHp, rate)};
    fbHpL = fbHpR = {0.0f, fv1::RetimeCoef(kFbHp, rate)};
    fbLpL = fbLpR = {0.0f, fv1::RetimeCoef(kFbLp, rate)};
    earlyLpL = earlyLpR = {0.0f, fv1::RetimeCoef(kEarlyLp, rate)};
    dampL = dampR = {0.0f, fv1::RetimeCoef(kDamp, rate)};
    hpL = hpR = {0.0f, std::exp(-kTankHpRadPerSec / rate)};
    spiralOutL = 0.0f;
    spiralOutR = 0.0f;

    spiralLfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kSpiralLfoInitHz);
    spiralLfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kSpiralLfoInitHz);
    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfoHz);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfoHz);
    spiralLfoR.phase += kQuarterTurn;
    lfoR.phase += kQuarterTurn;

    controls.Prepare(kSmoothSec, rate);

    spiralTap = fv1::TapFrom32768(kSpiralTap32768, rate);
    for (int i = 0; i < 3; ++i)
        earlyTap[i] = fv1::TapFrom32768(kEarlyTap32768[i], rate);
    for (int i = 0; i < 2; ++i)
    {
        modBase[i] = fv1::TapFrom32768(kModBase32768[i], rate);
        crossTap[i] = fv1::TapFrom32768(kCrossTap32768[i], rate);
    }
    outTankTap = fv1::TapFrom32768(kOutTankTap32768, rate);
    for (int i = 0; i < 10; ++i)
        outTapL[i] = fv1::TapFrom32768(kOutTapL32768[i], rate);
    for (int i = 0; i < 9; ++i)
        outTapR[i] = fv1::TapFrom32768(kOutTapR32768[i], rate);
}

void Spiral::SetReverbTime(float x)
{
    controls.target[fv1::Controls::kReverbTime] = fv1::Clamp01(x);
}

void Spiral::SetLfoRate(float x)
{
    controls.target[fv1::Controls::kLfoRate] = fv1::Clamp01(x);
}

void Spiral::SetLfoDepth(float x)
{
    controls.target[fv1::Controls::kLfoDepth] = fv1::Clamp01(x);
}

void Spiral::Process(float inL, float inR, float& outL, float& outR)
{
    const auto c = controls.Step();
    const float rt = c.reverbTime;
    const float s = c.lfoRate;   // spiral
    const float t = c.lfoDepth;  // treble cut
    const float d = c.damping;

    // Spiral mapping: more spiral means more feedback, a wider sweep and a slower LFO.
    const float oneMinusS = 1.0f - s;
    const float q = 0.998f - 0.996f * (oneMinusS * oneMinusS);
    const float spiralHz = 0.08f + 0.72f * (1.0f - q);
    const float sweep = (20.0f + 280.0f * q) * sampleRate / 48000.0f;
    spiralLfoL.SetFrequency(spiralHz);
    spiralLfoR.SetFrequency(spiralHz);
    const float kL = kLoopGainL * rt;
    const float kR = kLoopGainR * rt;
    const float w = rt + 0.5f < 1.0f ? rt + 0.5f : 1.0f;

    // Predelay: read after the write. Ring reads clamp their own positions.
    preL.write(inL);
    preR.write(inR);
    const float pL = preL.readLinear(c.predelay);
    const float pR = preR.readLinear(c.predelay);

    // Treble cut as a blend toward the low-passed input, then the 150 Hz high-pass.
    float x = pL - t * (pL - trebleLpL.LowPass(pL));
    const float hL = inHpL.HighPass(x);
    x = pR - t * (pR - trebleLpR.LowPass(pR));
    const float hR = inHpR.HighPass(x);

    // Spiral stages: each channel feeds back only its own last read, filtered.
    const float spiralTapF = static_cast<float>(spiralTap);
    float e = kSpiralFeedback * s * spiralOutL;
    e = fbLpL.LowPass(fbHpL.HighPass(e));
    spiralL.write(hL + e);
    float pos = fv1::Clamp(spiralTapF + sweep * 0.5f * (spiralLfoL.Process() + 1.0f), 1.0f, 4092.0f);
    spiralOutL = spiralL.readCubic(pos);

    e = kSpiralFeedback * s * spiralOutR;
    e = fbLpR.LowPass(fbHpR.HighPass(e));
    spiralR.write(hR + e);
    pos = fv1::Clamp(spiralTapF + sweep * 0.5f * (spiralLfoR.Process() + 1.0f), 1.0f, 4092.0f);
    spiralOutR = spiralR.readCubic(pos);

    // Early chains: feed-forward, every read after its ring's write.
    earlyL1.write(spiralOutL);
    earlyL2.write(earlyApL1.process(Tap(earlyL1, earlyTap[0])));
    float y = earlyApL2.process(Tap(earlyL2, earlyTap[1]));
    earlyL3.write(0.5f * (y + earlyLpL.LowPass(y)));
    earlyL4.write(earlyApL3.process(Tap(earlyL3, earlyTap[2])));

    earlyR1.write(spiralOutR);
    earlyR2.write(earlyApR1.process(Tap(earlyR1, earlyTap[0])));
    y = earlyApR2.process(Tap(earlyR2, earlyTap[1]));
    earlyR3.write(0.5f * (y + earlyLpR.LowPass(y)));
    earlyR4.write(earlyApR3.process(Tap(earlyR3, earlyTap[2])));

    // Diffusers.
    const float aL = difL4.process(difL3.process(difL2.process(difL1.process(0.5f * spiralOutL))));
    const float aR = difR4.process(difR3.process(difR2.process(difR1.process(0.5f * spiralOutR))));

    const float modDepth = kTankModDepth48000 * sampleRate / 48000.0f;

    // Left tank half: hears the right half before it writes this sample.
    float u = aL + kL * Tap(tankOutR, crossTap[1]);
    u = tankApL2.process(tankApL1.process(u));
    float r = modL.readCubic(fv1::Clamp(static_cast<float>(modBase[0]) + lfoL.Process() * modDepth, 1.0f, 16380.0f));
    float v = u + kModAllpassCoef * r;
    modL.write(v);
    y = r - kModAllpassCoef * v;
    float h = hpL.HighPass(y);
    tankOutL.write(h - d * (h - dampL.LowPass(h)));

    // Right tank half: hears the left half just written.
    u = aR + kR * Tap(tankOutL, crossTap[0]);
    u = tankApR2.process(tankApR1.process(u));
    r = modR.readCubic(fv1::Clamp(static_cast<float>(modBase[1]) + lfoR.Process() * modDepth, 1.0f, 16380.0f));
    v = u + kModAllpassCoef * r;
    modR.write(v);
    y = r - kModAllpassCoef * v;
    h = hpR.HighPass(y);
    tankOutR.write(h - d * (h - dampR.LowPass(h)));

    // Output taps, after every write; the main group follows the decay.
    const float mainL = kTankTapWeight * Tap(tankOutL, outTankTap) + kOutWeightL[0] * Tap(earlyL3, outTapL[0])
        + kOutWeightL[1] * Tap(earlyL4, outTapL[1]) + kOutWeightL[2] * Tap(earlyL4, outTapL[2])
        + kOutWeightL[3] * Tap(earlyL4, outTapL[3]);
    const float restL = kOutWeightL[4] * Tap(earlyL4, outTapL[4]) + kOutWeightL[5] * Tap(earlyL3, outTapL[5])
        + kOutWeightL[6] * Tap(earlyL3, outTapL[6]) + kOutWeightL[7] * Tap(earlyL3, outTapL[7])
        + kOutWeightL[8] * Tap(earlyL3, outTapL[8]) + kOutWeightL[9] * Tap(earlyL2, outTapL[9]);
    const float mainR = kTankTapWeight * Tap(tankOutR, outTankTap) + kOutWeightR[0] * Tap(earlyR3, outTapR[0])
        + kOutWeightR[1] * Tap(earlyR4, outTapR[1]) + kOutWeightR[2] * Tap(earlyR4, outTapR[2])
        + kOutWeightR[3] * Tap(earlyR4, outTapR[3]);
    const float restR = kOutWeightR[4] * Tap(earlyR3, outTapR[4]) + kOutWeightR[5] * Tap(earlyR3, outTapR[5])
        + kOutWeightR[6] * Tap(earlyR3, outTapR[6]) + kOutWeightR[7] * Tap(earlyR2, outTapR[7])
        + kOutWeightR[8] * Tap(earlyR2, outTapR[8]);

    outL = inL * c.dry + (w * mainL + restL) * c.wet;
    outR = inR * c.dry + (w * mainR + restR) * c.wet;
}

} // namespace fv1spiral
