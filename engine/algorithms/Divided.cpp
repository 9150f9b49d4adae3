#include "Divided.h"

#include "../blocks/Scaling.h"

#include <cmath>
#include <cstddef>

namespace fv1divided
{
namespace
{
// Allpass lengths. The left side is stated at 32768 Hz and the right
// diffuser and early chain at 48000 Hz, so the channels differ at every rate.
constexpr float kDifL[4] = {223.0f, 436.0f, 867.0f, 1191.0f};   // at 32768 Hz
constexpr float kDifR[4] = {337.0f, 653.0f, 1291.0f, 1777.0f};  // at 48000 Hz
constexpr float kEarlyApL[3] = {27.0f, 43.0f, 458.0f};          // at 32768 Hz
constexpr float kEarlyApR[3] = {43.0f, 67.0f, 683.0f};          // at 48000 Hz
constexpr float kTankApL[2] = {1278.0f, 2187.0f};               // at 32768 Hz
constexpr float kTankApR[2] = {1198.0f, 1867.0f};               // at 32768 Hz
constexpr float kApCoef = 0.5f;

// Fixed ring distances, all at 32768 Hz.
constexpr float kModBase[2] = {2341.0f, 2667.0f};
constexpr float kCrossTap[2] = {3736.0f, 3491.0f};
constexpr float kOutTankTap = 1400.0f;
constexpr float kEarlyTap[3] = {500.0f, 500.0f, 2000.0f};
constexpr float kOutTapL[10] = {1201.0f, 256.0f, 2409.0f, 3100.0f, 245.0f, 1121.0f, 456.0f, 345.0f, 156.0f, 374.0f};
constexpr float kOutTapR[10] = {1800.0f, 256.0f, 2047.0f, 4000.0f, 646.0f, 1124.0f, 423.0f, 121.0f, 462.0f, 374.0f};

// Filter poles at 32768 Hz, re-timed to keep their corners in hertz.
constexpr float kTankToneCoef = 0.3834f;  // about 5 kHz: darkens the tank input with the decay
constexpr float kEarlyToneCoef = 0.4644f; // about 4 kHz: the early branch is always a little dull
constexpr float kEarlyLpCoef = 0.8f;      // about 1.2 kHz: softens the third early ring
constexpr float kDampCoef = 0.5015f;      // about 3.6 kHz: the damping control blends toward it
// 2π × 99 Hz: keeps low rumble out of the tank.
constexpr float kHighPassRadPerSec = 622.03534f;

// Cross-feed gains at full decay, slightly apart so the two halves never
// ring at the same rate; both below 1, so the tail always dies away.
constexpr float kCrossGainL = 0.98828f; // into the left half
constexpr float kCrossGainR = 0.98993f; // into the right half

constexpr float kTankModHz = 5.9f;
constexpr float kModAtMaxAt48k = 10.0f; // samples of tank modulation at 48 kHz
constexpr float kTremInitHz = 4.5f;
constexpr float kTremMinHz = 3.0f;
constexpr float kTremSpanHz = 6.0f;
constexpr float kQuarterTurn = 1.5707964f;

// Smoothing times in seconds: reverb time, tremolo rate, tremolo depth, damping, wet, dry, predelay.
constexpr float kSmoothingSec[fv1::Controls::kCount] = {0.02f, 0.05f, 0.05f, 0.03f, 0.02f, 0.02f, 0.08f};

// Modulated allpass on a ring, g = 0.5: the read comes before the write.
template <std::size_t N>
float ModAllpass(fv1::DelayRing<N>& ring, float x, float position)
{
    const float r = ring.readCubic(position);
    const float v = x + 0.5f * r;
    ring.write(v);
    return r - 0.5f * v;
}

// Fixed whole-sample tap; the read clamps it into the ring.
template <std::size_t N>
float Tap(const fv1::DelayRing<N>& ring, std::int32_t d)
{
    return ring.readLinear(static_cast<float>(d));
}
} // namespace

void Divided::Init(float rate)
{
    sampleRate = rate;
    modScale = kModAtMaxAt48k * rate / 48000.0f;
    using C = fv1::Controls;
    controls.target[C::kReverbTime] = 0.7f;
    controls.target[C::kLfoRate] = kTremInitHz;
    controls.target[C::kLfoDepth] = 0.5f;
    controls.target[C::kDamping] = 0.5f;
    controls.target[C::kWet] = 0.45f;
    controls.target[C::kDry] = 1.0f;
    controls.target[C::kPredelay] = 0.01f * rate;

    preL.Clear();
    preR.Clear();
    difL1.Init(fv1::ScaleFrom32768(kDifL[0], rate), kApCoef);
    difR1.Init(fv1::ScaleFrom48000(kDifR[0], rate), kApCoef);

    const float tankTone = fv1::RetimeCoef(kTankToneCoef, rate);
    const float highPass = std::exp(-kHighPassRadPerSec / rate);
    const float earlyTone = fv1::RetimeCoef(kEarlyToneCoef, rate);
    const float earlyLp = fv1::RetimeCoef(kEarlyLpCoef, rate);
    const float damp = fv1::RetimeCoef(kDampCoef, rate);
    tankToneL = {0.0f, tankTone};
    tankToneR = {0.0f, tankTone};
    tankHpL = {0.0f, highPass};
    tankHpR = {0.0f, highPass};
    earlyToneL = {0.0f, earlyTone};
    earlyToneR = {0.0f, earlyTone};

    difL2.Init(fv1::ScaleFrom32768(kDifL[1], rate), kApCoef);
    difL3.Init(fv1::ScaleFrom32768(kDifL[2], rate), kApCoef);
    difL4.Init(fv1::ScaleFrom32768(kDifL[3], rate), kApCoef);
    difR2.Init(fv1::ScaleFrom48000(kDifR[1], rate), kApCoef);
    difR3.Init(fv1::ScaleFrom48000(kDifR[2], rate), kApCoef);
    difR4.Init(fv1::ScaleFrom48000(kDifR[3], rate), kApCoef);

    earlyApL1.Init(fv1::ScaleFrom32768(kEarlyApL[0], rate), kApCoef);
    earlyApL2.Init(fv1::ScaleFrom32768(kEarlyApL[1], rate), kApCoef);
    earlyApL3.Init(fv1::ScaleFrom32768(kEarlyApL[2], rate), kApCoef);
    earlyLpL = {0.0f, earlyLp};
    earlyL1.Clear();
    earlyL2.Clear();
    earlyL3.Clear();
    earlyL4.Clear();

    earlyApR1.Init(fv1::ScaleFrom48000(kEarlyApR[0], rate), kApCoef);
    earlyApR2.Init(fv1::ScaleFrom48000(kEarlyApR[1], rate), kApCoef);
    earlyApR3.Init(fv1::ScaleFrom48000(kEarlyApR[2], rate), kApCoef);
    earlyLpR = {0.0f, earlyLp};
    earlyR1.Clear();
    earlyR2.Clear();
    earlyR3.Clear();
    earlyR4.Clear();

    tankApL1.Init(fv1::ScaleFrom32768(kTankApL[0], rate), kApCoef);
    tankApL2.Init(fv1::ScaleFrom32768(kTankApL[1], rate), kApCoef);
    modL.Clear();
    hpL = {0.0f, highPass};
    dampL = {0.0f, damp};
    tankOutL.Clear();

    tankApR1.Init(fv1::ScaleFrom32768(kTankApR[0], rate), kApCoef);
    tankApR2.Init(fv1::ScaleFrom32768(kTankApR[1], rate), kApCoef);
    modR.Clear();
    hpR = {0.0f, highPass};
    dampR = {0.0f, damp};
    tankOutR.Clear();

    tremLfo.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTremInitHz);
    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankModHz);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankModHz);
    lfoR.phase += kQuarterTurn;

    controls.Prepare(kSmoothingSec, rate);

    for (int i = 0; i < 2; ++i)
    {
        modBase[i] = fv1::TapFrom32768(kModBase[i], rate);
        crossTap[i] = fv1::TapFrom32768(kCrossTap[i], rate);
    }
    outTankTap = fv1::TapFrom32768(kOutTankTap, rate);
    for (int i = 0; i < 3; ++i)
        earlyTap[i] = fv1::TapFrom32768(kEarlyTap[i], rate);
    for (int i = 0; i < 10; ++i)
    {
        outTapL[i] = fv1::TapFrom32768(kOutTapL[i], rate);
        outTapR[i] = fv1::TapFrom32768(kOutTapR[i], rate);
    }
}

void Divided::SetReverbTime(float x)
{
    controls.target[fv1::Controls::kReverbTime] = fv1::Clamp01(x);
}

// The rate pot sets the tremolo, 3 to 9 Hz.
void Divided::SetLfoRate(float x)
{
    controls.target[fv1::Controls::kLfoRate] = kTremSpanHz * fv1::Clamp01(x) + kTremMinHz;
}

// The depth pot sets the tremolo depth.
void Divided::SetLfoDepth(float x)
{
    controls.target[fv1::Controls::kLfoDepth] = fv1::Clamp01(x);
}

void Divided::Process(float inL, float inR, float& outL, float& outR)
{
    // Smoothed controls: rt reverb time, trem rate in Hz, trem depth, damping blend.
    const auto c = controls.Step();
    const float rt = c.reverbTime;
    const float depth = c.lfoDepth;
    const float d = c.damping;

    // Tremolo gain, shared by both outputs. At full depth the trough dips just
    // below zero, flipping the main group for an instant: part of the pulse.
    tremLfo.SetFrequency(c.lfoRate);
    const float s = tremLfo.Process();
    const float tg = (0.699f + 0.3f * depth) * (0.998f - 0.5f * depth * (1.0f - s));

    // Predelay: read after the write.
    preL.write(inL);
    preR.write(inR);
    const float pL = preL.readLinear(c.predelay);
    const float pR = preR.readLinear(c.predelay);

    // Left first allpass, then the tank branch: darkened with the decay,
    // high-passed, diffused.
    const float qL = difL1.process(pL);
    float lp = tankToneL.LowPass(qL);
    float h = tankHpL.HighPass(qL - rt * (qL - lp));
    const float aL = difL4.process(difL3.process(difL2.process(h)));

    // Right first allpass and tank branch.
    const float qR = difR1.process(pR);
    lp = tankToneR.LowPass(qR);
    h = tankHpR.HighPass(qR - rt * (qR - lp));
    const float aR = difR4.process(difR3.process(difR2.process(h)));

    // Left early branch: four rings in a feed-forward chain, each read after its write.
    const float tap1 = static_cast<float>(earlyTap[0]);
    const float tap2 = static_cast<float>(earlyTap[1]);
    const float tap3 = static_cast<float>(earlyTap[2]);
    lp = earlyToneL.LowPass(qL);
    earlyL1.write(qL - 0.9f * (qL - lp));
    earlyL2.write(earlyApL1.process(earlyL1.readLinear(tap1)));
    float y = earlyApL2.process(earlyL2.readLinear(tap2));
    earlyL3.write(0.5f * (y + earlyLpL.LowPass(y)));
    earlyL4.write(earlyApL3.process(earlyL3.readLinear(tap3)));

    // Right early branch.
    lp = earlyToneR.LowPass(qR);
    earlyR1.write(qR - 0.9f * (qR - lp));
    earlyR2.write(earlyApR1.process(earlyR1.readLinear(tap1)));
    y = earlyApR2.process(earlyR2.readLinear(tap2));
    earlyR3.write(0.5f * (y + earlyLpR.LowPass(y)));
    earlyR4.write(earlyApR3.process(earlyR3.readLinear(tap3)));

    // Left tank half, fed by the right half's ring before its write this sample.
    float u = 0.5f * aL + kCrossGainL * rt * Tap(tankOutR, crossTap[1]);
    u = tankApL2.process(tankApL1.process(u));
    y = ModAllpass(modL, u, static_cast<float>(modBase[0]) + lfoL.Process() * modScale);
    h = hpL.HighPass(y);
    tankOutL.write(h - d * (h - dampL.LowPass(h)));

    // Right tank half, fed by the left half's ring after its write.
    u = 0.5f * aR + kCrossGainR * rt * Tap(tankOutL, crossTap[0]);
    u = tankApR2.process(tankApR1.process(u));
    y = ModAllpass(modR, u, static_cast<float>(modBase[1]) + lfoR.Process() * modScale);
    h = hpR.HighPass(y);
    tankOutR.write(h - d * (h - dampR.LowPass(h)));

    // Output taps after every write: a main group that rides the tremolo and a
    // secondary early group that fades as the decay rises.
    const float mainL = 1.796f * Tap(tankOutL, outTankTap) + 0.4863f * Tap(earlyL3, outTapL[0])
        + 0.5996f * Tap(earlyL4, outTapL[1]) + 0.5996f * Tap(earlyL4, outTapL[2]) + 0.5234f * Tap(earlyL4, outTapL[3]);
    const float secL = -0.084f * Tap(earlyL4, outTapL[4]) + 0.1348f * Tap(earlyL3, outTapL[5])
        + 0.1992f * Tap(earlyL3, outTapL[6]) + 0.3496f * Tap(earlyL3, outTapL[7]) + 0.5f * Tap(earlyL3, outTapL[8])
        - 0.5488f * Tap(earlyL2, outTapL[9]);
    const float mainR = 1.796f * Tap(tankOutR, outTankTap) + 0.4492f * Tap(earlyR3, outTapR[0])
        + 0.4492f * Tap(earlyR4, outTapR[1]) + 0.5996f * Tap(earlyR4, outTapR[2]) + 0.6738f * Tap(earlyR4, outTapR[3]);
    const float secR = 0.0957f * Tap(earlyR4, outTapR[4]) - 0.1699f * Tap(earlyR3, outTapR[5])
        + 0.25f * Tap(earlyR3, outTapR[6]) + 0.4199f * Tap(earlyR3, outTapR[7]) - 0.5996f * Tap(earlyR2, outTapR[8])
        + 0.5f * Tap(earlyR2, outTapR[9]);
    const float ks = 0.998f - 0.5f * rt;

    // Mix.
    outL = inL * c.dry + (tg * mainL + ks * secL) * c.wet;
    outR = inR * c.dry + (tg * mainR + ks * secR) * c.wet;
}

} // namespace fv1divided
