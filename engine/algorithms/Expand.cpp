#include "Expand.h"

#include "../blocks/Scaling.h"

#include <cmath>
#include <cstddef>

namespace fv1expand
{
namespace
{
// Diffuser lengths: the left side is stated at 32768 Hz, the right at 48000 Hz.
constexpr float kDifL32768[3] = {223.0f, 313.0f, 789.0f};
constexpr float kDifR48000[3] = {337.0f, 463.0f, 1163.0f};
constexpr float kDifCoef[3] = {0.5f, 0.5996f, 0.5f};
// Loop allpasses at 32768 Hz.
constexpr float kTankApL32768[2] = {1278.0f, 2441.0f};
constexpr float kTankApR32768[2] = {1867.0f, 2767.0f};
constexpr float kTankApCoef = 0.5f;
constexpr float kModAllpassCoef = 0.5f;

// Distances at 32768 Hz.
constexpr float kShiftWindow32768 = 4096.0f; // 125 ms shifter window
constexpr float kModBase32768[2] = {2087.0f, 1768.0f};
constexpr float kCrossTap32768[2] = {3736.0f, 3491.0f};
constexpr float kTankModDepth48000 = 64.0f;

// One-pole coefficients at 32768 Hz, re-timed to keep their corners in hertz.
constexpr float kEnvCoef = 0.99805f;      // about 16 ms: onset average and onset smoothing
constexpr float kToneCoef = 0.56299996f;  // input tone and loop damping low-pass
constexpr float kPeakRelease = 0.99988f;  // about 254 ms peak release
// Loop high-pass at 99 Hz at every rate: exp(-2*pi*99 / rate).
constexpr float kLoopHpRadPerSec = 622.03534f;

// Swell: a restart needs 197 ms since the last one and a partly risen swell.
constexpr float kHoldReady = 0.989f;
constexpr float kHoldStep48000 = 0.0001045f;
constexpr float kOnsetThreshold = 0.009f;
constexpr float kEnvGlide48000 = 0.0104f; // about 2 ms

// Loops: the input enters hot; the loop gains stay below 1 at full decay.
constexpr float kInputGain = 1.39996f;
constexpr float kLoopGainL = 0.98828f;
constexpr float kLoopGainR = 0.98993f;
constexpr float kShimmerIn = 0.72498f; // added on the left, subtracted on the right

// Shifter: the delays grow by 0.207 sample per sample, so each stage plays at
// 0.793 of real time, about four semitones down.
constexpr float kShiftStep = 0.207f;
constexpr float kShimmerSend = 1.5f;
constexpr float kOutGain = 1.2f;

constexpr float kLfoHz = 0.5f;
constexpr float kQuarterTurn = 1.5707964f;

// Smoothing times in seconds: decay, shimmer, swell, damping, wet, dry, predelay.
constexpr float kSmoothSec[fv1::Controls::kCount] = {0.02f, 0.03f, 0.03f, 0.03f, 0.02f, 0.02f, 0.08f};

template <std::size_t N>
float Tap(const fv1::DelayRing<N>& ring, std::int32_t d)
{
    return ring.readLinear(static_cast<float>(d));
}
} // namespace

void Expand::Init(float rate)
{
    sampleRate = rate;
    const int window = fv1::TapFrom32768(kShiftWindow32768, rate);
    shiftWindow = static_cast<float>(window);
    tankModDepth = kTankModDepth48000 * (rate / 48000.0f);
    for (int i = 0; i < 2; ++i)
    {
        modBase[i] = fv1::TapFrom32768(kModBase32768[i], rate);
        crossTap[i] = fv1::TapFrom32768(kCrossTap32768[i], rate);
    }

    controls.target[fv1::Controls::kReverbTime] = 0.7f;
    controls.target[fv1::Controls::kLfoRate] = 0.4f;
    controls.target[fv1::Controls::kLfoDepth] = 0.5f;
    controls.target[fv1::Controls::kDamping] = 0.5f;
    controls.target[fv1::Controls::kWet] = 0.45f;
    controls.target[fv1::Controls::kDry] = 1.0f;
    controls.target[fv1::Controls::kPredelay] = 0.01f * rate;

    // The gate starts closed and opens over the swell time, so every start fades in.
    const float envCoef = fv1::RetimeCoef(kEnvCoef, rate);
    envPeak = 0.0001f;
    envAvg = {0.0f, envCoef};
    envOnset = {0.0f, envCoef};
    holdRamp = 1.0f;
    swellRamp = 0.0f;
    swellEnv = 0.0f;

    preL.Clear();
    preR.Clear();
    modL.Clear();
    tankL.Clear();
    modR.Clear();
    tankR.Clear();
    shimRingA.Clear();
    shimRingB.Clear();

    difL1.Init(fv1::ScaleFrom32768(kDifL32768[0], rate), kDifCoef[0]);
    difL2.Init(fv1::ScaleFrom32768(kDifL32768[1], rate), kDifCoef[1]);
    difL3.Init(fv1::ScaleFrom32768(kDifL32768[2], rate), kDifCoef[2]);
    difR1.Init(fv1::ScaleFrom48000(kDifR48000[0], rate), kDifCoef[0]);
    difR2.Init(fv1::ScaleFrom48000(kDifR48000[1], rate), kDifCoef[1]);
    difR3.Init(fv1::ScaleFrom48000(kDifR48000[2], rate), kDifCoef[2]);
    tankApL1.Init(fv1::ScaleFrom32768(kTankApL32768[0], rate), kTankApCoef);
    tankApL2.Init(fv1::ScaleFrom32768(kTankApL32768[1], rate), kTankApCoef);
    tankApR1.Init(fv1::ScaleFrom32768(kTankApR32768[0], rate), kTankApCoef);
    tankApR2.Init(fv1::ScaleFrom32768(kTankApR32768[1], rate), kTankApCoef);

    const float toneCoef = fv1::RetimeCoef(kToneCoef, rate);
    const float hpCoef = std::exp(-kLoopHpRadPerSec / rate);
    toneL = toneR = {0.0f, toneCoef};
    dampL = dampR = {0.0f, toneCoef};
    hpL = hpR = {0.0f, hpCoef};
    shiftPhase = 0.0f;
    shimOut = 0.0f;

    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoHz);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoHz);
    lfoR.phase += kQuarterTurn;

    controls.Prepare(kSmoothSec, rate);
}

void Expand::SetReverbTime(float x)
{
    controls.target[fv1::Controls::kReverbTime] = fv1::Clamp01(x);
}

void Expand::SetLfoRate(float x)
{
    controls.target[fv1::Controls::kLfoRate] = fv1::Clamp01(x);
}

void Expand::SetLfoDepth(float x)
{
    controls.target[fv1::Controls::kLfoDepth] = fv1::Clamp01(x);
}

void Expand::Process(float inL, float inR, float& outL, float& outR)
{
    const auto c = controls.Step();
    const float g = c.reverbTime;
    const float shimmer = c.lfoRate;
    const float swell = c.lfoDepth;
    const float damping = c.damping;
    const float k = 48000.0f / sampleRate;

    // Onset detector: peak follower, its slow average, and the smoothed excess of one over the other.
    const float a = std::fabs(0.5f * (inL + inR));
    const float release = std::pow(kPeakRelease, 32768.0f / sampleRate);
    const float decayed = release * envPeak;
    envPeak = a > decayed ? a : decayed;
    const float avg = envAvg.LowPass(envPeak);
    const float excess = envPeak - avg;
    const float onset = envOnset.LowPass(excess > 0.0f ? excess : 0.0f);

    // Swell restart on an onset, once the last restart is old enough and its swell has risen far enough.
    if (holdRamp >= kHoldReady && swellRamp >= 0.75f * swell && onset > kOnsetThreshold)
    {
        holdRamp = 0.0f;
        swellRamp = 0.0f;
    }
    else
    {
        const float h = holdRamp + kHoldStep48000 * k;
        holdRamp = h < 1.0f ? h : 1.0f;
    }

    // Swell ramp (95 ms at swell 0 to 700 ms at swell 1) and the gate.
    const float m = 0.7f * swell - 0.998f;
    const float ramp = swellRamp + (0.0002082f * (m * m) + 0.00001124f) * k;
    swellRamp = ramp < 1.0f ? ramp : 1.0f;
    swellEnv += (swellRamp - swellEnv) * kEnvGlide48000 * k;
    const float gate = (0.5f * (swell * swell) + 0.5f) * (swellEnv * swellEnv);

    // Predelay: read after the write; the gate acts on what comes out.
    preL.write(inL);
    preR.write(inR);
    const float gL = gate * preL.readLinear(c.predelay);
    const float gR = gate * preR.readLinear(c.predelay);

    // Tone filters and diffusers.
    const float dL = difL3.process(difL2.process(difL1.process(0.5f * (gL + toneL.LowPass(gL)))));
    const float dR = difR3.process(difR2.process(difR1.process(0.5f * (gR + toneR.LowPass(gR)))));

    // Left loop: hears the right ring before it is written this sample.
    float u = kInputGain * dL + kLoopGainL * g * Tap(tankR, crossTap[1]) + kShimmerIn * shimOut;
    u = tankApL1.process(u);
    float d = modL.readCubic(fv1::Clamp(static_cast<float>(modBase[0]) + lfoL.Process() * tankModDepth, 1.0f, 16380.0f));
    float v = u + kModAllpassCoef * d;
    modL.write(v);
    u = tankApL2.process(d - kModAllpassCoef * v);
    float y = hpL.HighPass(u);
    const float vL = y - (y - dampL.LowPass(y)) * damping;
    tankL.write(vL);

    // Right loop: hears the left ring just written; modulated allpass first.
    u = kInputGain * dR + kLoopGainR * g * Tap(tankL, crossTap[0]) - kShimmerIn * shimOut;
    d = modR.readCubic(fv1::Clamp(static_cast<float>(modBase[1]) + lfoR.Process() * tankModDepth, 1.0f, 16380.0f));
    v = u + kModAllpassCoef * d;
    modR.write(v);
    u = tankApR2.process(tankApR1.process(d - kModAllpassCoef * v));
    y = hpR.HighPass(u);
    const float vR = y - (y - dampR.LowPass(y)) * damping;
    tankR.write(vR);

    // Shimmer: two crossfaded heads per stage, half a window apart; a head
    // jumps only while its weight is 0.
    shimRingA.write(kShimmerSend * vR);
    shiftPhase += kShiftStep;
    if (shiftPhase >= shiftWindow)
        shiftPhase -= shiftWindow;
    float b = shiftPhase + 0.5f * shiftWindow;
    if (b >= shiftWindow)
        b -= shiftWindow;
    const float headA = fv1::Clamp(shiftPhase + 1.0f, 1.0f, 32764.0f);
    const float headB = fv1::Clamp(b + 1.0f, 1.0f, 32764.0f);
    const float p = shiftPhase * (1.0f / shiftWindow);
    const float w = p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
    const float z = w * shimRingA.readCubic(headA) + (1.0f - w) * shimRingA.readCubic(headB);
    shimRingB.write(z);
    const float z2 = w * shimRingB.readCubic(headA) + (1.0f - w) * shimRingB.readCubic(headB);
    shimOut = (0.998f - 0.5f * (g * g)) * z2 * (shimmer * shimmer);

    outL = inL * c.dry + kOutGain * vL * c.wet;
    outR = inR * c.dry + kOutGain * vR * c.wet;
}

} // namespace fv1expand
