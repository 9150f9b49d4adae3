#include "Modulation.h"

#include "../blocks/Scaling.h"

#include <cmath>

namespace fv1modulation
{
namespace
{
// Diffusers: left lengths at 32768 Hz, right at 48000 Hz, so the two sides
// never share a length.
constexpr float kDifLeft[4] = {156.0f, 118.0f, 417.0f, 305.0f};  // at 32768 Hz
constexpr float kDifRight[4] = {233.0f, 179.0f, 617.0f, 449.0f}; // at 48000 Hz
constexpr float kDifCoef[4] = {-0.75f, -0.75f, -0.625f, -0.625f};

// Tank distances, all at 32768 Hz.
constexpr float kModBase[4] = {1016.0f, 757.0f, 2874.0f, 1932.0f}; // modL1, modR1, modL2, modR2
constexpr float kDelayTap[2] = {4643.0f, 4903.0f};
constexpr float kCrossTap[2] = {3483.0f, 4096.0f};
constexpr float kOutTapL[7] = {293.0f, 3274.0f, 2006.0f, 2198.0f, 2191.0f, 106.0f, 1174.0f};
constexpr float kOutTapR[7] = {389.0f, 3993.0f, 1252.0f, 2943.0f, 2324.0f, 269.0f, 133.0f};
constexpr float kOutTapGain = 0.4199f;

// Wander: centre 5 ms, excursion up to 3.7 ms further, at 48000 Hz.
constexpr float kWanderBase = 240.0f;
constexpr float kWanderSpan = 176.0f;
constexpr float kWanderGlide = 0.0008f;      // at 48000 Hz
constexpr float kWanderLevelGlide = 0.00118f; // at 48000 Hz: rounds the triangle's corners
constexpr float kWanderHz = 0.4f;

// Tank modulation: up to +-106 and +-74 samples at 48000 Hz at full depth.
constexpr float kModScale1 = 53.0f;
constexpr float kModScale2 = 37.0f;
constexpr float kTankLfo1Hz = 1.0f;
constexpr float kTankLfo2Hz = 0.5f;
constexpr float kHalfTurn = 3.1415927f;
constexpr float kQuarterTurn = 1.5707964f;

// Input band: about 150 Hz to 3 kHz, so the heavy modulation stays smooth.
constexpr float kInHpCoef = 0.9717f; // at 32768 Hz
constexpr float kInLpCoef = 0.563f;  // at 32768 Hz
// Tank high-pass at 99 Hz (2 pi x 99) keeps the low end from piling up.
constexpr float kTankHpRadPerSec = 622.03534f;
// Tank damping low-pass: about 3.6 kHz, blended in by the damping control.
constexpr float kDampCoef = 0.5015f; // at 32768 Hz

// Allpass coefficients in the tank halves.
constexpr float kMod1Coef = 0.7f;
constexpr float kMod2Coef = 0.5f;

// Decay: the tank input drops as the loop gain rises, so the level stays even.
constexpr float kInputGainMax = 0.998f;
constexpr float kInputGainDrop = 0.25f;
constexpr float kLoopGainLeft = 0.98828f;
constexpr float kLoopGainRight = 0.98993f;

// Smoothing times in seconds: reverb time, wander, mod depth, damping, wet, dry, predelay.
constexpr float kSmoothingSec[fv1::Controls::kCount] = {0.02f, 0.03f, 0.03f, 0.03f, 0.02f, 0.02f, 0.08f};

// Tank allpass on a ring: cubic read at a modulated distance, before the write.
template <typename Ring>
float ModAllpass(Ring& ring, float pos, float coef, float x)
{
    const float r = ring.readCubic(pos);
    const float v = x - coef * r;
    ring.write(v);
    return r + coef * v;
}

// Fixed tap at a whole-number distance (the read clamps it to the ring).
template <typename Ring>
float Tap(const Ring& ring, std::int32_t distance)
{
    return ring.readLinear(static_cast<float>(distance));
}
} // namespace

void Modulation::Init(float rate)
{
    sampleRate = rate;
    const float r48 = rate / 48000.0f;
    wanderBase = static_cast<float>(fv1::TapFrom48000(kWanderBase, rate));
    wanderSpan = static_cast<float>(fv1::TapFrom48000(kWanderSpan, rate));
    wanderGlide = kWanderGlide / r48;
    modScale1 = kModScale1 * r48;
    modScale2 = kModScale2 * r48;
    controls.target[fv1::Controls::kReverbTime] = 0.7f;
    controls.target[fv1::Controls::kLfoRate] = 0.5f;  // wander
    controls.target[fv1::Controls::kLfoDepth] = 0.5f; // mod depth
    controls.target[fv1::Controls::kDamping] = 0.5f;
    controls.target[fv1::Controls::kWet] = 0.45f;
    controls.target[fv1::Controls::kDry] = 1.0f;
    controls.target[fv1::Controls::kPredelay] = 0.01f * rate; // 10 ms

    preL.Clear();
    preR.Clear();
    wanderL.Clear();
    wanderR.Clear();
    difL1.Init(fv1::ScaleFrom32768(kDifLeft[0], rate), kDifCoef[0]);
    difL2.Init(fv1::ScaleFrom32768(kDifLeft[1], rate), kDifCoef[1]);
    difL3.Init(fv1::ScaleFrom32768(kDifLeft[2], rate), kDifCoef[2]);
    difL4.Init(fv1::ScaleFrom32768(kDifLeft[3], rate), kDifCoef[3]);
    difR1.Init(fv1::ScaleFrom48000(kDifRight[0], rate), kDifCoef[0]);
    difR2.Init(fv1::ScaleFrom48000(kDifRight[1], rate), kDifCoef[1]);
    difR3.Init(fv1::ScaleFrom48000(kDifRight[2], rate), kDifCoef[2]);
    difR4.Init(fv1::ScaleFrom48000(kDifRight[3], rate), kDifCoef[3]);
    modL1.Clear();
    tankDelayL.Clear();
    modL2.Clear();
    tankOutL.Clear();
    modR1.Clear();
    tankDelayR.Clear();
    modR2.Clear();
    tankOutR.Clear();

    const float inHp = fv1::RetimeCoef(kInHpCoef, rate);
    const float inLp = fv1::RetimeCoef(kInLpCoef, rate);
    const float tankHp = std::exp(-kTankHpRadPerSec / rate);
    const float damp = fv1::RetimeCoef(kDampCoef, rate);
    inHpL = {0.0f, inHp};
    inHpR = {0.0f, inHp};
    inLpL = {0.0f, inLp};
    inLpR = {0.0f, inLp};
    hpL = {0.0f, tankHp};
    hpR = {0.0f, tankHp};
    dampL = {0.0f, damp};
    dampR = {0.0f, damp};
    wanderLevel[0] = wanderLevel[1] = 0.0f;
    wanderOffset[0] = wanderOffset[1] = 0.0f;

    // The right wander runs half a cycle behind the left, the right tank
    // modulators a quarter cycle ahead of the left ones.
    wanderLfoL.Prepare(rate, KYXCore_DSP::Oscillator::Triangle, 1.0f, kWanderHz);
    wanderLfoR.Prepare(rate, KYXCore_DSP::Oscillator::Triangle, 1.0f, kWanderHz);
    lfoL1.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfo1Hz);
    lfoR1.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfo1Hz);
    lfoL2.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfo2Hz);
    lfoR2.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, kTankLfo2Hz);
    wanderLfoR.phase += kHalfTurn;
    lfoR1.phase += kQuarterTurn;
    lfoR2.phase += kQuarterTurn;

    controls.Prepare(kSmoothingSec, rate);

    for (int i = 0; i < 4; ++i)
        modBase[i] = fv1::TapFrom32768(kModBase[i], rate);
    for (int i = 0; i < 2; ++i)
    {
        delayTap[i] = fv1::TapFrom32768(kDelayTap[i], rate);
        crossTap[i] = fv1::TapFrom32768(kCrossTap[i], rate);
    }
    for (int i = 0; i < 7; ++i)
    {
        outTapL[i] = fv1::TapFrom32768(kOutTapL[i], rate);
        outTapR[i] = fv1::TapFrom32768(kOutTapR[i], rate);
    }
}

void Modulation::SetReverbTime(float x) { controls.target[fv1::Controls::kReverbTime] = fv1::Clamp01(x); }
void Modulation::SetLfoRate(float x) { controls.target[fv1::Controls::kLfoRate] = fv1::Clamp01(x); }
void Modulation::SetLfoDepth(float x) { controls.target[fv1::Controls::kLfoDepth] = fv1::Clamp01(x); }
void Modulation::Process(float inL, float inR, float& outL, float& outR)
{
    const auto c = controls.Step();
    const float rt = c.reverbTime;
    const float wander = c.lfoRate;
    const float d = c.damping;

    // Modulation excursions in samples; decay sets the loop gains and trims the tank input.
    const float k1 = 2.0f * c.lfoDepth * modScale1;
    const float k2 = 2.0f * c.lfoDepth * modScale2;
    const float gi = kInputGainMax - kInputGainDrop * rt;
    const float kL = kLoopGainLeft * rt;
    const float kR = kLoopGainRight * rt;

    // Input band-limiting, then predelay (read after the write: one sample short).
    preL.write(inLpL.LowPass(inHpL.HighPass(inL)));
    preR.write(inLpR.LowPass(inHpR.HighPass(inR)));
    const float p = fv1::Clamp(c.predelay, 0.0f, 32766.0f);
    const float pL = preL.readLinear(p);
    const float pR = preR.readLinear(p);

    // Wander delays: a rounded triangle moves each read, gliding, never jumping.
    wanderL.write(pL);
    wanderR.write(pR);
    const float levelGlide = kWanderLevelGlide / (sampleRate / 48000.0f);
    float v = wanderLfoL.Process();
    wanderLevel[0] += (0.5f * (v + 1.0f) - wanderLevel[0]) * levelGlide;
    wanderOffset[0] += (wanderSpan * wander * wanderLevel[0] - wanderOffset[0]) * wanderGlide;
    const float wL = wanderL.readCubic(fv1::Clamp(wanderBase + wanderOffset[0], 1.0f, 4092.0f));
    v = wanderLfoR.Process();
    wanderLevel[1] += (0.5f * (v + 1.0f) - wanderLevel[1]) * levelGlide;
    wanderOffset[1] += (wanderSpan * wander * wanderLevel[1] - wanderOffset[1]) * wanderGlide;
    const float wR = wanderR.readCubic(fv1::Clamp(wanderBase + wanderOffset[1], 1.0f, 4092.0f));

    // Diffusers.
    const float aL = difL4.process(difL3.process(difL2.process(difL1.process(pL))));
    const float aR = difR4.process(difR3.process(difR2.process(difR1.process(pR))));

    // Left tank half: fed by the right half's output from the previous sample.
    float u = gi * aL + kL * tankOutR.readLinear(fv1::Clamp(static_cast<float>(crossTap[1]), 0.0f, 32766.0f));
    float y = ModAllpass(modL1, fv1::Clamp(static_cast<float>(modBase[0]) + lfoL1.Process() * k1, 1.0f, 8188.0f),
        kMod1Coef, u);
    tankDelayL.write(y);
    float e = tankDelayL.readLinear(fv1::Clamp(static_cast<float>(delayTap[0]), 0.0f, 32766.0f));
    float h = hpL.HighPass(e);
    float t = h - d * (h - dampL.LowPass(h));
    tankOutL.write(ModAllpass(
        modL2, fv1::Clamp(static_cast<float>(modBase[2]) + lfoL2.Process() * k2, 1.0f, 32764.0f), kMod2Coef, t));

    // Right tank half: fed by what the left half has just written.
    u = gi * aR + kR * tankOutL.readLinear(fv1::Clamp(static_cast<float>(crossTap[0]), 0.0f, 32766.0f));
    y = ModAllpass(modR1, fv1::Clamp(static_cast<float>(modBase[1]) + lfoR1.Process() * k1, 1.0f, 8188.0f),
        kMod1Coef, u);
    tankDelayR.write(y);
    e = tankDelayR.readLinear(fv1::Clamp(static_cast<float>(delayTap[1]), 0.0f, 32766.0f));
    h = hpR.HighPass(e);
    t = h - d * (h - dampR.LowPass(h));
    tankOutR.write(ModAllpass(
        modR2, fv1::Clamp(static_cast<float>(modBase[3]) + lfoR2.Process() * k2, 1.0f, 16380.0f), kMod2Coef, t));

    // Output taps over both tank halves.
    const float tapsL = kOutTapGain
        * (Tap(tankDelayL, outTapL[0]) + Tap(tankDelayL, outTapL[1]) - Tap(modL2, outTapL[2])
            + Tap(tankOutL, outTapL[3]) - Tap(tankDelayR, outTapL[4]) - Tap(modR2, outTapL[5])
            - Tap(tankOutR, outTapL[6]));
    const float tapsR = kOutTapGain
        * (Tap(tankDelayR, outTapR[0]) + Tap(tankDelayR, outTapR[1]) - Tap(modR2, outTapR[2])
            + Tap(tankOutR, outTapR[3]) - Tap(tankDelayL, outTapR[4]) - Tap(modL2, outTapR[5])
            - Tap(tankOutL, outTapR[6]));

    // The wander path goes straight out, added on the left, subtracted on the right.
    outL = inL * c.dry + (wL + tapsL) * c.wet;
    outR = inR * c.dry + (tapsR - wR) * c.wet;
}

} // namespace fv1modulation
