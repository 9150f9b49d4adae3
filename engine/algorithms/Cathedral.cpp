#include "Cathedral.h"

#include "../blocks/Scaling.h"

namespace fv1cathedral
{
namespace
{
using Ctl = fv1::Controls;


// Allpass lengths. The right diffuser and the right early allpasses are
// stated at 48 kHz, everything else at 32768 Hz, so the two channels never
// line up exactly at any rate.
constexpr float kDifL[4] = {223, 436, 867, 1191};  // at 32768 Hz
constexpr float kDifR[4] = {337, 653, 1291, 1777}; // at 48000 Hz
constexpr float kEarlyApL[2] = {245, 458};         // at 32768 Hz
constexpr float kEarlyApR[2] = {367, 683};         // at 48000 Hz
constexpr float kTankApL[2] = {1278, 2187};        // at 32768 Hz
constexpr float kTankApR[2] = {1198, 1867};        // at 32768 Hz
constexpr float kAllpassCoef = 0.5f;

// Fixed ring distances, all at 32768 Hz.
constexpr float kModBase[2] = {2341, 2667};
constexpr float kCrossTap[2] = {3736, 3491};
constexpr float kEarlyTap[2] = {1000, 1999};
constexpr float kOutTapL[4] = {1200, 255, 2408, 3099};
constexpr float kOutTapR[4] = {1799, 255, 2046, 3999};

// Output tap weights: first tap in ring 2, the other three in ring 3.
constexpr float kOutGainL[4] = {0.6484f, 0.7988f, 0.7988f, 0.6992f};
constexpr float kOutGainR[4] = {0.5996f, 0.5996f, 0.7988f, 0.8984f};
constexpr float kLoopOutGain = 0.9f;

// One-pole coefficients at 32768 Hz: the early branch low-pass darkens the
// reflections, the loop high-pass keeps low rumble from building up in the tail.
constexpr float kEarlyLpCoef = 0.9001f;
constexpr float kLoopHpCoef = 0.99005f;
constexpr float kModAllpassGain = 0.5f;

// Setter ranges.
constexpr float kMaxLoopGain = 0.96997f; // below 1: the tail always dies away
constexpr float kLfoMinHz = 0.05f;
constexpr float kLfoSpanHz = 1.45f;
constexpr float kLfoMaxDepthMs = 2.0f;

// Smoothing times in seconds, in control order.
constexpr float kReverbTimeSec = 0.02f;
constexpr float kLfoRateSec = 0.05f;
constexpr float kLfoDepthSec = 0.05f;
constexpr float kDampingSec = 0.03f;
constexpr float kWetSec = 0.02f;
constexpr float kDrySec = 0.02f;
constexpr float kPredelaySec = 0.08f;

constexpr float kQuarterCycle = 1.5707964f;

int Len32768(float n, float rate) { return fv1::ScaleFrom32768(n, rate); }
int Len48000(float n, float rate) { return fv1::ScaleFrom48000(n, rate); }

} // namespace

void Cathedral::Init(float rate)
{
    // Rate and default targets.
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.7f * kMaxLoopGain;
    controls.target[Ctl::kLfoRate] = 0.3f;
    controls.target[Ctl::kLfoDepth] = 0.5f;
    controls.target[Ctl::kDamping] = 0.15f;
    controls.target[Ctl::kWet] = 0.45f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.025f * rate;

    // Memory cleared, allpass lengths for this rate.
    preL.Clear();
    preR.Clear();
    difL1.Init(Len32768(kDifL[0], rate), kAllpassCoef);
    difL2.Init(Len32768(kDifL[1], rate), kAllpassCoef);
    difL3.Init(Len32768(kDifL[2], rate), kAllpassCoef);
    difL4.Init(Len32768(kDifL[3], rate), kAllpassCoef);
    difR1.Init(Len48000(kDifR[0], rate), kAllpassCoef);
    difR2.Init(Len48000(kDifR[1], rate), kAllpassCoef);
    difR3.Init(Len48000(kDifR[2], rate), kAllpassCoef);
    difR4.Init(Len48000(kDifR[3], rate), kAllpassCoef);
    earlyApL1.Init(Len32768(kEarlyApL[0], rate), kAllpassCoef);
    earlyApL2.Init(Len32768(kEarlyApL[1], rate), kAllpassCoef);
    earlyL1.Clear();
    earlyL2.Clear();
    earlyL3.Clear();
    earlyApR1.Init(Len48000(kEarlyApR[0], rate), kAllpassCoef);
    earlyApR2.Init(Len48000(kEarlyApR[1], rate), kAllpassCoef);
    earlyR1.Clear();
    earlyR2.Clear();
    earlyR3.Clear();
    tankApL1.Init(Len32768(kTankApL[0], rate), kAllpassCoef);
    tankApL2.Init(Len32768(kTankApL[1], rate), kAllpassCoef);
    modL.Clear();
    tankOutL.Clear();
    tankApR1.Init(Len32768(kTankApR[0], rate), kAllpassCoef);
    tankApR2.Init(Len32768(kTankApR[1], rate), kAllpassCoef);
    modR.Clear();
    tankOutR.Clear();

    // Filters: fixed corners re-timed; damping follows its smoother.
    earlyLpL = {0.0f, fv1::RetimeCoef(kEarlyLpCoef, rate)};
    earlyLpR = {0.0f, fv1::RetimeCoef(kEarlyLpCoef, rate)};
    hpL = {0.0f, fv1::RetimeCoef(kLoopHpCoef, rate)};
    hpR = {0.0f, fv1::RetimeCoef(kLoopHpCoef, rate)};
    dampL = {0.0f, 0.5f * controls.target[Ctl::kDamping]};
    dampR = {0.0f, 0.5f * controls.target[Ctl::kDamping]};

    // Tank modulators: sine at 0.3 Hz, the right one a quarter cycle ahead.
    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.3f);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.3f);
    lfoR.phase += kQuarterCycle;

    // Smoothers start at their targets: no ramp right after Init.
    controls.Prepare({kReverbTimeSec, kLfoRateSec, kLfoDepthSec, kDampingSec, kWetSec, kDrySec, kPredelaySec}, rate);

    // Fixed distances (raised to 1; the ring reads clamp the top).
    for (int i = 0; i < 2; ++i)
    {
        modBase[i] = fv1::TapFrom32768(kModBase[i], rate);
        crossTap[i] = fv1::TapFrom32768(kCrossTap[i], rate);
        earlyTap[i] = fv1::TapFrom32768(kEarlyTap[i], rate);
    }
    for (int i = 0; i < 4; ++i)
    {
        outTapL[i] = fv1::TapFrom32768(kOutTapL[i], rate);
        outTapR[i] = fv1::TapFrom32768(kOutTapR[i], rate);
    }
}

void Cathedral::SetReverbTime(float x) { controls.target[Ctl::kReverbTime] = kMaxLoopGain * fv1::Clamp01(x); }

void Cathedral::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoRate] = kLfoSpanHz * (c * c) + kLfoMinHz;
}

void Cathedral::SetLfoDepth(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoDepth] = kLfoMaxDepthMs * (c * c);
}

// Every ring read below clamps its position to the ring (linear [0, N - 2],
// cubic [1, N - 4]), which is all the clamping each read needs.
void Cathedral::Process(float inL, float inR, float& outL, float& outR)
{
    // smoothers
    const auto [g, rate, depthMs, damping, wet, dry, predelay] = controls.Step();

    // modulators follow the smoothed rate
    lfoL.SetFrequency(rate);
    lfoR.SetFrequency(rate);

    // damping low-pass coefficient
    dampL.coef = 0.5f * damping;
    dampR.coef = 0.5f * damping;

    // modulation depth in samples
    const float m = sampleRate * 0.001f * depthMs;

    // predelay: read after the write, one sample less than the smoothed value
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(predelay);
    const float xR = preR.readLinear(predelay);

    // diffusers
    const float aL = difL4.process(difL3.process(difL2.process(difL1.process(xL))));
    const float aR = difR4.process(difR3.process(difR2.process(difR1.process(xR))));

    // left early branch, from the undiffused signal; reads after each write
    earlyL1.write(xL);
    float e = earlyApL1.process(earlyL1.readLinear(static_cast<float>(earlyTap[0])));
    earlyL2.write(earlyLpL.LowPass(e));
    earlyL3.write(earlyApL2.process(earlyL2.readLinear(static_cast<float>(earlyTap[1]))));

    // right early branch
    earlyR1.write(xR);
    e = earlyApR1.process(earlyR1.readLinear(static_cast<float>(earlyTap[0])));
    earlyR2.write(earlyLpR.LowPass(e));
    earlyR3.write(earlyApR2.process(earlyR2.readLinear(static_cast<float>(earlyTap[1]))));

    // left loop: adds the right loop's output, read before the right loop writes it
    float u = aL + g * tankOutR.readLinear(static_cast<float>(crossTap[1]));
    u = tankApL2.process(tankApL1.process(u));
    float r = modL.readCubic(static_cast<float>(modBase[0]) + lfoL.Process() * m);
    float v = u + kModAllpassGain * r;
    modL.write(v);
    const float loopL = dampL.LowPass(hpL.HighPass(r - kModAllpassGain * v));
    tankOutL.write(loopL);

    // right loop: subtracts the left loop's output, read after this sample's write
    u = aR - g * tankOutL.readLinear(static_cast<float>(crossTap[0]));
    u = tankApR2.process(tankApR1.process(u));
    r = modR.readCubic(static_cast<float>(modBase[1]) + lfoR.Process() * m);
    v = u + kModAllpassGain * r;
    modR.write(v);
    const float loopR = dampR.LowPass(hpR.HighPass(r - kModAllpassGain * v));
    tankOutR.write(loopR);

    // output taps, after all writes
    const float tapsL = kOutGainL[0] * earlyL2.readLinear(static_cast<float>(outTapL[0]))
        + kOutGainL[1] * earlyL3.readLinear(static_cast<float>(outTapL[1]))
        + kOutGainL[2] * earlyL3.readLinear(static_cast<float>(outTapL[2]))
        + kOutGainL[3] * earlyL3.readLinear(static_cast<float>(outTapL[3]));
    const float tapsR = kOutGainR[0] * earlyR2.readLinear(static_cast<float>(outTapR[0]))
        + kOutGainR[1] * earlyR3.readLinear(static_cast<float>(outTapR[1]))
        + kOutGainR[2] * earlyR3.readLinear(static_cast<float>(outTapR[2]))
        + kOutGainR[3] * earlyR3.readLinear(static_cast<float>(outTapR[3]));

    // mix
    outL = inL * dry + (kLoopOutGain * loopL + tapsL) * wet;
    outR = inR * dry + (kLoopOutGain * loopR + tapsR) * wet;
}

} // namespace fv1cathedral
