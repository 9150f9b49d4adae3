#include "Cloud.h"

#include "../ControlMaps.h"
#include "../blocks/Scaling.h"

#include <cmath>

namespace fv1cloud
{
namespace
{
// Every length below is in samples at 48000 Hz.
constexpr float kDifLeft[4] = {479.0f, 811.0f, 1381.0f, 3989.0f};
constexpr float kDifRight[4] = {487.0f, 823.0f, 1399.0f, 4001.0f};
// The second stage is inverted so the diffuser does not colour the input.
constexpr float kDifCoef[4] = {0.5f, -0.5f, 0.5f, 0.5f};

constexpr float kLoopAp[4] = {911.0f, 1063.0f, 919.0f, 1069.0f};
constexpr float kLoopApCoef = 0.5f;

// Centres of the modulated diffuser allpasses: left 1, left 2, right 1, right 2.
constexpr float kDifModBase[4] = {2347.0f, 6779.0f, 2371.0f, 6823.0f};
// Loop delay reads and centres of the loop modulated allpasses, loops 1-4.
constexpr float kLoopTap[4] = {6089.0f, 8117.0f, 6113.0f, 8111.0f};
constexpr float kLoopModBase[4] = {1361.0f, 1637.0f, 1367.0f, 1657.0f};

// Round-trip length of each loop (tap + modulated allpass + allpass): the
// decay per pass that gives the reverberation time depends on it.
constexpr float kLoopLength[4] = {8361.0f, 10817.0f, 8399.0f, 10837.0f};

// Reverberation time 2 s at decay 0, times 8.5 at decay 1 (17 s).
constexpr float kRt60MinSec = 2.0f;
constexpr float kRt60Ratio = 8.5f;
// Loop gains follow a decay change over about 1430 samples at any rate.
constexpr float kGainGlide = 0.0007f;

// Input high-pass: about 52 Hz, keeps rumble out of the long tail.
constexpr float kInHpCoef = 0.99005f; // at 32768 Hz

// Loop damping low-pass: nearly open at damping 0, dark at 1.
constexpr float kDampBase = 0.12f;
constexpr float kDampRange = 0.55f;

// Modulated allpass coefficients: negative in the diffusers, positive in the loops.
constexpr float kModDifCoef = 0.5f;
constexpr float kLoopModCoef = 0.5f;

// The second LFO pair runs a little faster, so the sweeps never line up.
constexpr float kLfoInitHz = 0.18f;
constexpr float kFastLfoInitHz = 0.244f;
constexpr float kFastLfoRatio = 1.357f;
constexpr float kQuarterTurn = 1.5707964f;

// Output: a little of the diffused input, mostly the loops.
constexpr float kDiffuserOut = 0.35f;
constexpr float kLoopOut = 0.55f;
constexpr float kLoopFeed = 0.5f;

// Smoothing times in seconds.
constexpr float kLfoRateSec = 0.05f;
constexpr float kLfoDepthSec = 0.05f;
constexpr float kDampingSec = 0.03f;
constexpr float kWetSec = 0.02f;
constexpr float kDrySec = 0.02f;
constexpr float kPredelaySec = 0.08f;

// Diffuser allpass on a ring with a linear, modulated read taken before the write.
template <typename Ring>
float ModDiffuse(Ring& ring, float q, float u)
{
    const float r = ring.readLinear(q);
    const float v = u - kModDifCoef * r;
    ring.write(v);
    return r + kModDifCoef * v;
}

// One loop: delay read, damping, allpass, modulated allpass; writes the
// recirculated output plus the feed and returns the loop output.
template <typename Ring, typename Ap, typename ModRing>
float RunLoop(Ring& ring, Ap& ap, ModRing& mod, fv1::OnePole& lp, std::int32_t tap, float q, float gain, float feed)
{
    const std::int32_t d = tap < 0 ? 0 : (tap > 32766 ? 32766 : tap);
    const float r = ring.read(d);
    const float u = ap.process(lp.LowPass(r));
    const float m = mod.readLinear(q);
    const float v = u + kLoopModCoef * m;
    mod.write(v);
    const float y = m - kLoopModCoef * v;
    ring.write(gain * y + kLoopFeed * feed);
    return y;
}
} // namespace

void Cloud::Init(float rate)
{
    sampleRate = rate;
    const float r48 = rate / 48000.0f;
    lfoRateTarget = kLfoInitHz;
    lfoDepthTarget = 20.0f * r48;
    dampingTarget = 0.4f;
    wetTarget = 0.5f;
    dryTarget = 1.0f;
    predelayTarget = 0.03f * rate; // 30 ms

    const float hp = fv1::RetimeCoef(kInHpCoef, rate);
    inHpL = {0.0f, hp};
    inHpR = {0.0f, hp};

    preL.Clear();
    preR.Clear();
    difL1.Init(fv1::ScaleFrom48000(kDifLeft[0], rate), kDifCoef[0]);
    difL2.Init(fv1::ScaleFrom48000(kDifLeft[1], rate), kDifCoef[1]);
    difL3.Init(fv1::ScaleFrom48000(kDifLeft[2], rate), kDifCoef[2]);
    modDifL1.Clear();
    difL4.Init(fv1::ScaleFrom48000(kDifLeft[3], rate), kDifCoef[3]);
    modDifL2.Clear();
    difR1.Init(fv1::ScaleFrom48000(kDifRight[0], rate), kDifCoef[0]);
    difR2.Init(fv1::ScaleFrom48000(kDifRight[1], rate), kDifCoef[1]);
    difR3.Init(fv1::ScaleFrom48000(kDifRight[2], rate), kDifCoef[2]);
    modDifR1.Clear();
    difR4.Init(fv1::ScaleFrom48000(kDifRight[3], rate), kDifCoef[3]);
    modDifR2.Clear();

    loop1.Clear();
    loopAp1.Init(fv1::ScaleFrom48000(kLoopAp[0], rate), kLoopApCoef);
    loopMod1.Clear();
    loop2.Clear();
    loopAp2.Init(fv1::ScaleFrom48000(kLoopAp[1], rate), kLoopApCoef);
    loopMod2.Clear();
    loop3.Clear();
    loopAp3.Init(fv1::ScaleFrom48000(kLoopAp[2], rate), kLoopApCoef);
    loopMod3.Clear();
    loop4.Clear();
    loopAp4.Init(fv1::ScaleFrom48000(kLoopAp[3], rate), kLoopApCoef);
    loopMod4.Clear();
    const float lp = kDampBase + kDampRange * dampingTarget;
    loopLp1 = {0.0f, lp};
    loopLp2 = {0.0f, lp};
    loopLp3 = {0.0f, lp};
    loopLp4 = {0.0f, lp};

    for (int i = 0; i < 4; ++i)
    {
        difModBase[i] = fv1::TapFrom48000(kDifModBase[i], rate);
        loopTap[i] = fv1::TapFrom48000(kLoopTap[i], rate);
        loopModBase[i] = fv1::TapFrom48000(kLoopModBase[i], rate);
    }

    lastDecay = 0.5f;
    ComputeGainTargets(lastDecay);
    for (int i = 0; i < 4; ++i)
        gain[i] = gainTarget[i];

    lfo1.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfo2.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfo3.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kFastLfoInitHz);
    lfo4.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kFastLfoInitHz);
    lfo2.phase += kQuarterTurn;
    lfo4.phase += kQuarterTurn;

    lfoRateSmooth.Prepare(kLfoRateSec, rate, lfoRateTarget);
    lfoDepthSmooth.Prepare(kLfoDepthSec, rate, lfoDepthTarget);
    dampingSmooth.Prepare(kDampingSec, rate, dampingTarget);
    wetSmooth.Prepare(kWetSec, rate, wetTarget);
    drySmooth.Prepare(kDrySec, rate, dryTarget);
    predelaySmooth.Prepare(kPredelaySec, rate, predelayTarget);
}

// Gain per pass so that each loop falls 60 dB in the reverberation time; the
// sample rate cancels out, so the gains are the same at every rate.
void Cloud::ComputeGainTargets(float decay)
{
    const float rt60 = kRt60MinSec * std::pow(kRt60Ratio, decay);
    const float s = sampleRate / 48000.0f;
    const float e = -3.0f / (rt60 * sampleRate);
    for (int k = 0; k < 4; ++k)
        gainTarget[k] = std::pow(10.0f, kLoopLength[k] * s * e);
}

// Called every block: the powers are only evaluated when the decay moves.
void Cloud::SetReverbTime(float x)
{
    const float c = fv1::Clamp01(x);
    if (c == lastDecay)
        return;
    lastDecay = c;
    ComputeGainTargets(c);
}

void Cloud::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    lfoRateTarget = 0.97f * (c * c) + 0.03f; // 0.03 ... 1 Hz
}

void Cloud::SetLfoDepth(float x)
{
    const float c = fv1::Clamp01(x);
    lfoDepthTarget = 60.0f * (c * c) * (sampleRate / 48000.0f); // up to 1.25 ms, in samples
}

void Cloud::SetWetLevel(float x) { wetTarget = fv1::Clamp01(x); }
void Cloud::SetDryLevel(float x) { dryTarget = fv1::Clamp01(x); }
void Cloud::JumpDryLevel(float x)
{
    SetDryLevel(x);
    drySmooth.value = dryTarget;
}
void Cloud::SetPredelay(float x) { predelayTarget = corvane::maps::PredelaySamples(x, sampleRate); }
void Cloud::SetDamping(float x) { dampingTarget = fv1::Clamp01(x); }

void Cloud::Process(float inL, float inR, float& outL, float& outR)
{
    const float rate = lfoRateSmooth.Step(lfoRateTarget);
    const float depth = lfoDepthSmooth.Step(lfoDepthTarget);
    const float damping = dampingSmooth.Step(dampingTarget);
    const float wet = wetSmooth.Step(wetTarget);
    const float dry = drySmooth.Step(dryTarget);
    const float predelay = predelaySmooth.Step(predelayTarget);

    // Drift speed: the second pair a little faster than the first.
    lfo1.SetFrequency(rate);
    lfo2.SetFrequency(rate);
    lfo3.SetFrequency(kFastLfoRatio * rate);
    lfo4.SetFrequency(kFastLfoRatio * rate);

    // Loop gains glide toward the reverb time's gains.
    for (int k = 0; k < 4; ++k)
        gain[k] += (gainTarget[k] - gain[k]) * kGainGlide;

    // Damping in all four loops.
    const float k = kDampRange * damping + kDampBase;
    loopLp1.coef = k;
    loopLp2.coef = k;
    loopLp3.coef = k;
    loopLp4.coef = k;

    const float m1 = lfo1.Process() * depth;
    const float m2 = lfo2.Process() * depth;
    const float m3 = lfo3.Process() * depth;
    const float m4 = lfo4.Process() * depth;

    // Input high-pass, then predelay (read after the write: one sample short).
    preL.write(inHpL.HighPass(inL));
    preR.write(inHpR.HighPass(inR));
    const float p = fv1::Clamp(predelay, 0.0f, 32766.0f);
    const float xL = preL.readLinear(p);
    const float xR = preR.readLinear(p);

    // Left diffuser.
    float u = difL3.process(difL2.process(difL1.process(xL)));
    u = ModDiffuse(modDifL1, fv1::Clamp(static_cast<float>(difModBase[0]) + m1, 0.0f, 16382.0f), u);
    u = difL4.process(u);
    const float dL = ModDiffuse(modDifL2, fv1::Clamp(static_cast<float>(difModBase[1]) + m3, 0.0f, 32766.0f), u);

    // Right diffuser.
    u = difR3.process(difR2.process(difR1.process(xR)));
    u = ModDiffuse(modDifR1, fv1::Clamp(static_cast<float>(difModBase[2]) + m2, 0.0f, 16382.0f), u);
    u = difR4.process(u);
    const float dR = ModDiffuse(modDifR2, fv1::Clamp(static_cast<float>(difModBase[3]) + m4, 0.0f, 32766.0f), u);

    // Loops: 1 and 2 from the left diffuser, 3 and 4 from the right.
    const auto q = [&](int i, float t) { return fv1::Clamp(static_cast<float>(loopModBase[i]) + t, 0.0f, 8190.0f); };
    const float y1 = RunLoop(loop1, loopAp1, loopMod1, loopLp1, loopTap[0], q(0, 0.7f * m4), gain[0], dL);
    const float y2 = RunLoop(loop2, loopAp2, loopMod2, loopLp2, loopTap[1], q(1, 0.6f * m2), gain[1], dL);
    const float y3 = RunLoop(loop3, loopAp3, loopMod3, loopLp3, loopTap[2], q(2, 0.7f * m3), gain[2], dR);
    const float y4 = RunLoop(loop4, loopAp4, loopMod4, loopLp4, loopTap[3], q(3, 0.6f * m1), gain[3], dR);

    // Output: each side hears only its own diffuser and loops.
    outL = inL * dry + (kDiffuserOut * dL + kLoopOut * (y1 + y2)) * wet;
    outR = inR * dry + (kDiffuserOut * dR + kLoopOut * (y3 + y4)) * wet;
}

} // namespace fv1cloud
