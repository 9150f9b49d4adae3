#include "Room.h"

#include "../blocks/Scaling.h"

namespace fv1room
{
namespace
{
using Ctl = fv1::Controls;

// Lengths in samples at 48000 Hz; short primes so the early echoes never line up.
constexpr float kDifL1Len = 53.0f;
constexpr float kDifL2Len = 89.0f;
constexpr float kDifL3Len = 149.0f;
constexpr float kDifL4Len = 223.0f;
constexpr float kDifR1Len = 59.0f;
constexpr float kDifR2Len = 97.0f;
constexpr float kDifR3Len = 163.0f;
constexpr float kDifR4Len = 239.0f;
constexpr float kTankApL1Len = 149.0f;
constexpr float kTankApL2Len = 263.0f;
constexpr float kTankApL3Len = 389.0f;
constexpr float kTankApR1Len = 163.0f;
constexpr float kTankApR2Len = 281.0f;
constexpr float kTankApR3Len = 409.0f;
constexpr float kTankTapLLen = 1879.0f; // centre of the modulated left tank read
constexpr float kTankTapRLen = 2273.0f; // centre of the modulated right tank read

// Alternating signs keep the diffusers from colouring the input.
constexpr float kDifCoef = 0.62f;
constexpr float kTankApCoef = 0.5f;

// Tank high-pass at 32768 Hz: keeps low rumble from building up in the tail.
constexpr float kHighPassCoef = 0.99005f;

// Damping low-pass coefficient 0.05 (bright) to 0.5 (dark).
constexpr float kDampBase = 0.05f;
constexpr float kDampRange = 0.45f;

// Each tank hears mostly itself and a little of the other: width with some blend.
constexpr float kSelfFeedback = 0.85f;
constexpr float kCrossFeedback = 0.15f;

// Output mix: the tank tail plus some of the diffused early sound.
constexpr float kTankOut = 0.65f;
constexpr float kDiffuserOut = 0.25f;

constexpr float kLfoInitHz = 0.4f;
constexpr float kQuarterTurn = 1.5707964f;

// Smoothing times in seconds.
constexpr float kReverbTimeSec = 0.03f;
constexpr float kLfoRateSec = 0.05f;
constexpr float kLfoDepthSec = 0.05f;
constexpr float kDampingSec = 0.03f;
constexpr float kWetSec = 0.02f;
constexpr float kDrySec = 0.02f;
constexpr float kPredelaySec = 0.08f;
} // namespace

void Room::Init(float rate)
{
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.7f;
    controls.target[Ctl::kLfoRate] = 0.4f;
    controls.target[Ctl::kLfoDepth] = 0.0012f * rate;
    controls.target[Ctl::kDamping] = 0.22f;
    controls.target[Ctl::kWet] = 0.45f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.01f * rate;

    preL.Clear();
    preR.Clear();
    difL1.Init(fv1::ScaleFrom48000(kDifL1Len, rate), kDifCoef);
    difL2.Init(fv1::ScaleFrom48000(kDifL2Len, rate), -kDifCoef);
    difL3.Init(fv1::ScaleFrom48000(kDifL3Len, rate), kDifCoef);
    difL4.Init(fv1::ScaleFrom48000(kDifL4Len, rate), -kDifCoef);
    difR1.Init(fv1::ScaleFrom48000(kDifR1Len, rate), kDifCoef);
    difR2.Init(fv1::ScaleFrom48000(kDifR2Len, rate), -kDifCoef);
    difR3.Init(fv1::ScaleFrom48000(kDifR3Len, rate), kDifCoef);
    difR4.Init(fv1::ScaleFrom48000(kDifR4Len, rate), -kDifCoef);

    const float hpCoef = fv1::RetimeCoef(kHighPassCoef, rate);
    const float dampCoef = kDampBase + kDampRange * controls.target[Ctl::kDamping];

    tankApL1.Init(fv1::ScaleFrom48000(kTankApL1Len, rate), kTankApCoef);
    tankApL2.Init(fv1::ScaleFrom48000(kTankApL2Len, rate), -kTankApCoef);
    tankApL3.Init(fv1::ScaleFrom48000(kTankApL3Len, rate), kTankApCoef);
    dampL = {0.0f, dampCoef};
    hpL = {0.0f, hpCoef};
    tankL.Clear();
    tankTapL = fv1::TapFrom48000(kTankTapLLen, rate);

    tankApR1.Init(fv1::ScaleFrom48000(kTankApR1Len, rate), kTankApCoef);
    tankApR2.Init(fv1::ScaleFrom48000(kTankApR2Len, rate), -kTankApCoef);
    tankApR3.Init(fv1::ScaleFrom48000(kTankApR3Len, rate), kTankApCoef);
    dampR = {0.0f, dampCoef};
    hpR = {0.0f, hpCoef};
    tankR.Clear();
    tankTapR = fv1::TapFrom48000(kTankTapRLen, rate);

    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kLfoInitHz);
    lfoR.phase += kQuarterTurn;

    controls.Prepare({kReverbTimeSec, kLfoRateSec, kLfoDepthSec, kDampingSec, kWetSec, kDrySec, kPredelaySec}, rate);
}

// Feedback gain never drops below 0.3 and stays below 1, so the tail always dies.
void Room::SetReverbTime(float x)
{
    controls.target[Ctl::kReverbTime] = 0.685f * fv1::Clamp01(x) + 0.3f;
}

void Room::SetLfoRate(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoRate] = 1.45f * (c * c) + 0.05f;
}

// Up to 3 ms of tank-read excursion.
void Room::SetLfoDepth(float x)
{
    const float c = fv1::Clamp01(x);
    controls.target[Ctl::kLfoDepth] = 3.0f * (c * c) * 0.001f * sampleRate;
}

void Room::Process(float inL, float inR, float& outL, float& outR)
{
    // Smoothed controls.
    const auto [g, rate, depthSamples, damping, wet, dry, predelay] = controls.Step();

    // Modulator rate and tank damping follow their controls every sample.
    lfoL.SetFrequency(rate);
    lfoR.SetFrequency(rate);
    const float dampCoef = kDampRange * damping + kDampBase;
    dampL.coef = dampCoef;
    dampR.coef = dampCoef;

    // Predelay: read after the write.
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(predelay);
    const float xR = preR.readLinear(predelay);

    // Diffusers.
    const float aL = difL4.process(difL3.process(difL2.process(difL1.process(xL))));
    const float aR = difR4.process(difR3.process(difR2.process(difR1.process(xR))));

    // Modulated tank reads, both before either tank is written.
    const float mL = lfoL.Process() * depthSamples;
    const float mR = lfoR.Process() * depthSamples;
    const float tL = tankL.readCubic(static_cast<float>(tankTapL) + mL);
    const float tR = tankR.readCubic(static_cast<float>(tankTapR) + mR);

    // Left tank: allpasses, damping, high-pass, back into the ring.
    float u = aL + g * (kSelfFeedback * tL + kCrossFeedback * tR);
    u = tankApL3.process(tankApL2.process(tankApL1.process(u)));
    float s = dampL.LowPass(u);
    tankL.write(hpL.HighPass(s));

    // Right tank.
    u = aR + g * (kSelfFeedback * tR + kCrossFeedback * tL);
    u = tankApR3.process(tankApR2.process(tankApR1.process(u)));
    s = dampR.LowPass(u);
    tankR.write(hpR.HighPass(s));

    // Output: tank tail plus some diffused early sound.
    outL = inL * dry + (kTankOut * tL + kDiffuserOut * aL) * wet;
    outR = inR * dry + (kTankOut * tR + kDiffuserOut * aR) * wet;
}

} // namespace fv1room
