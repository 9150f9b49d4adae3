#include "Spring.h"

#include "../blocks/Scaling.h"

namespace fv1spring
{
namespace
{
using Ctl = fv1::Controls;

// Lengths in samples at 32768 Hz.
constexpr float kApA1Len = 404.0f;
constexpr float kApA2Len = 967.0f;
constexpr float kApB1Len = 608.0f;
constexpr float kApB2Len = 893.0f;
constexpr float kTapBLen = 1445.0f; // half A reads ringB this far back
constexpr float kTapALen = 1013.0f; // half B reads ringA this far back

// Loop allpasses diffuse the recirculation; the negative dispersion
// coefficient makes the chirp rise rather than fall.
constexpr float kLoopApCoef = 0.5996f;
constexpr float kDispCoef = -0.5996f;

// Loop high-pass at 32768 Hz: keeps the recirculation free of rumble.
constexpr float kHighPassCoef = 0.99005f;

// The damping low-pass never opens fully: a spring is always a little dull.
constexpr float kDampBase = 0.4f;
constexpr float kDampRange = 0.4f;

// The output wobble swings the wet level by at most +-15 %.
constexpr float kWobble = 0.15f;

constexpr float kLfoInitHz = 0.7f;
constexpr float kQuarterTurn = 1.5707964f;

// Smoothing times in seconds.
constexpr float kReverbTimeSec = 0.02f;
constexpr float kLfoRateSec = 0.05f;
constexpr float kLfoDepthSec = 0.05f;
constexpr float kDampingSec = 0.03f;
constexpr float kWetSec = 0.02f;
constexpr float kDrySec = 0.02f;
constexpr float kPredelaySec = 0.08f;
} // namespace

void Spring::Init(float rate)
{
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.7f;
    controls.target[Ctl::kLfoRate] = 0.3f;
    controls.target[Ctl::kLfoDepth] = 0.2f;
    controls.target[Ctl::kDamping] = 0.5f;
    controls.target[Ctl::kWet] = 0.4f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.005f * rate;

    apA1.Init(fv1::ScaleFrom32768(kApA1Len, rate), kLoopApCoef);
    apA2.Init(fv1::ScaleFrom32768(kApA2Len, rate), kLoopApCoef);
    ringA.Clear();
    apB1.Init(fv1::ScaleFrom32768(kApB1Len, rate), kLoopApCoef);
    apB2.Init(fv1::ScaleFrom32768(kApB2Len, rate), kLoopApCoef);
    ringB.Clear();
    for (std::int32_t i = 0; i < kDispStages; ++i)
    {
        dispL[i].Init(fv1::ScaleFrom32768(static_cast<float>(kDispLensL_fv1[i]), rate), kDispCoef);
        dispR[i].Init(fv1::ScaleFrom32768(static_cast<float>(kDispLensR_fv1[i]), rate), kDispCoef);
    }
    preL.Clear();
    preR.Clear();

    const float hpCoef = fv1::RetimeCoef(kHighPassCoef, rate);
    const float dampCoef = kDampBase + kDampRange * controls.target[Ctl::kDamping];
    hpA = {0.0f, hpCoef};
    hpB = {0.0f, hpCoef};
    dampA = {0.0f, dampCoef};
    dampB = {0.0f, dampCoef};

    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfoR.phase += kQuarterTurn;

    controls.Prepare({kReverbTimeSec, kLfoRateSec, kLfoDepthSec, kDampingSec, kWetSec, kDrySec, kPredelaySec}, rate);

    tapB = fv1::TapFrom32768(kTapBLen, rate);
    tapA = fv1::TapFrom32768(kTapALen, rate);
}

// Loop gain never drops below 0.5, so even the shortest setting still twangs.
void Spring::SetReverbTime(float x)
{
    controls.target[Ctl::kReverbTime] = 0.45f * fv1::Clamp01(x) + 0.5f;
}

void Spring::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoRate] = 1.45f * (c * c) + 0.05f;
}

void Spring::SetLfoDepth(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoDepth] = c * c;
}

void Spring::Process(float inL, float inR, float& outL, float& outR)
{
    // Smoothed controls.
    const auto [g, rate, depthFraction, damping, wet, dry, predelay] = controls.Step();

    // Wobble rate and loop damping follow their controls every sample.
    lfoL.SetFrequency(rate);
    lfoR.SetFrequency(rate);
    const float dampCoef = kDampBase + kDampRange * damping;
    dampA.coef = dampCoef;
    dampB.coef = dampCoef;

    // Predelay: read after the write.
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(predelay);
    const float xR = preR.readLinear(predelay);

    // Half A: ringB is read before its write in this sample; the right input enters here.
    const float fA = dampA.LowPass(hpA.HighPass(g * ringB.readLinear(static_cast<float>(tapB))));
    ringA.write(apA2.process(apA1.process(fA)) + xR);

    // Half B: ringA is read after the write above; the left input enters here.
    const float fB = dampB.LowPass(hpB.HighPass(g * ringA.readLinear(static_cast<float>(tapA))));
    ringB.write(apB2.process(apB1.process(fB)) + xL);

    // Dispersion chirp: half A feeds the right output, half B the left.
    // The two chains are independent; stepped side by side, they run at once.
    float yR = 2.0f * fA;
    float yL = 2.0f * fB;
    for (std::int32_t i = 0; i < kDispStages; ++i)
    {
        yR = dispR[i].process(yR);
        yL = dispL[i].process(yL);
    }

    // Output wobble.
    const float mL = lfoL.Process();
    const float mR = lfoR.Process();

    outL = inL * dry + yL * (1.0f + kWobble * depthFraction * mL) * wet * 0.5f;
    outR = inR * dry + yR * (1.0f + kWobble * depthFraction * mR) * wet * 0.5f;
}

} // namespace fv1spring
