#include "Infinity.h"

namespace fv1infinity
{
namespace
{
using Ctl = fv1::Controls;


constexpr float kAllpassCoef = 0.5f;

// Input diffusers: left lengths at 32768 Hz, right at 48000 Hz.
constexpr float kDifL32768[3] = {223.0f, 436.0f, 867.0f};
constexpr float kDifR48000[3] = {337.0f, 653.0f, 1291.0f};
// Early-reflection allpasses: left at 32768 Hz, right at 48000 Hz.
constexpr float kEarlyApL32768[3] = {458.0f, 27.0f, 43.0f};
constexpr float kEarlyApR48000[3] = {683.0f, 43.0f, 67.0f};
// Tank loop allpasses, both sides at 32768 Hz.
constexpr float kTankApL32768[3] = {1278.0f, 2187.0f, 2441.0f};
constexpr float kTankApR32768[3] = {1198.0f, 1867.0f, 2767.0f};

// Ring distances at 32768 Hz: the 250 ms freeze loop, the tank cross taps
// (left ring read by the right loop, right ring read by the left loop) and
// the centre of the modulated output reads.
constexpr float kFreezeLoop32768 = 8193.0f;
constexpr float kCrossTap32768[2] = {3736.0f, 3491.0f};
constexpr float kOutModBase32768 = 2000.0f;

// Lengths at 48000 Hz, kept fractional: shifter window (125 ms), chorus centre
// and depth, output modulation depth.
constexpr float kShiftWindow48000 = 6000.0f;
constexpr float kShimModBase48000 = 360.0f;
constexpr float kShimModDepth48000 = 200.0f;
constexpr float kOutModDepth48000 = 64.0f;

// Early branch: section distance and output taps at 48000 Hz.
constexpr float kEarlySection48000 = 733.0f;
constexpr float kTapL48000[5] = {548.0f, 229.0f, 505.0f, 1642.0f, 668.0f};
constexpr float kTapR48000[5] = {548.0f, 677.0f, 177.0f, 1646.0f, 620.0f};

// Input and loop high-pass corner (coefficient at 32768 Hz); input and early
// low-passes and the early tone filter are fixed, not re-timed.
constexpr float kHighPass32768 = 0.981f;
constexpr float kInputLowPass = 0.53f;
constexpr float kEarlyTone = 0.8f;

// Loop gains at full decay: just under unity for a near-endless tail.
constexpr float kLoopGainL = 0.98828f;
constexpr float kLoopGainR = 0.98992f;

// Capture thresholds on the raw freeze control, with hysteresis.
constexpr float kCaptureOn = 0.95f;
constexpr float kCaptureOff = 0.93f;

} // namespace

void Infinity::Init(float rate)
{
    sampleRate = rate;
    controls.target[Ctl::kReverbTime] = 0.7f;
    controls.target[Ctl::kLfoRate] = 0.0f;
    controls.target[Ctl::kLfoDepth] = 0.4f;
    controls.target[Ctl::kDamping] = 0.5f;
    controls.target[Ctl::kWet] = 0.4f;
    controls.target[Ctl::kDry] = 1.0f;
    controls.target[Ctl::kPredelay] = 0.01f * rate; // 10 ms

    const float s48 = rate / 48000.0f;
    freezeLoop = fv1::TapFrom32768(kFreezeLoop32768, rate);
    crossTap[0] = fv1::TapFrom32768(kCrossTap32768[0], rate);
    crossTap[1] = fv1::TapFrom32768(kCrossTap32768[1], rate);
    outModBase = static_cast<float>(fv1::TapFrom32768(kOutModBase32768, rate));
    shiftWindow = kShiftWindow48000 * s48;
    shimModBase = kShimModBase48000 * s48;
    shimModDepth = kShimModDepth48000 * s48;
    outModDepth = kOutModDepth48000 * s48;
    earlySection = static_cast<float>(fv1::TapFrom48000(kEarlySection48000, rate));
    for (int i = 0; i < 5; ++i)
    {
        earlyTapL[i] = static_cast<float>(fv1::TapFrom48000(kTapL48000[i], rate));
        earlyTapR[i] = static_cast<float>(fv1::TapFrom48000(kTapR48000[i], rate));
    }

    freezeRing.Clear();
    shiftPhase = 0.0f;
    captureOn = 0;
    shimLow = 0.0f;
    shimBand = 0.0f;
    shimRing.Clear();
    preL.Clear();
    preR.Clear();

    difL1.Init(fv1::ScaleFrom32768(kDifL32768[0], rate), kAllpassCoef);
    difL2.Init(fv1::ScaleFrom32768(kDifL32768[1], rate), kAllpassCoef);
    difL3.Init(fv1::ScaleFrom32768(kDifL32768[2], rate), kAllpassCoef);
    difR1.Init(fv1::ScaleFrom48000(kDifR48000[0], rate), kAllpassCoef);
    difR2.Init(fv1::ScaleFrom48000(kDifR48000[1], rate), kAllpassCoef);
    difR3.Init(fv1::ScaleFrom48000(kDifR48000[2], rate), kAllpassCoef);
    earlyApL1.Init(fv1::ScaleFrom32768(kEarlyApL32768[0], rate), kAllpassCoef);
    earlyApL2.Init(fv1::ScaleFrom32768(kEarlyApL32768[1], rate), kAllpassCoef);
    earlyApL3.Init(fv1::ScaleFrom32768(kEarlyApL32768[2], rate), kAllpassCoef);
    earlyApR1.Init(fv1::ScaleFrom48000(kEarlyApR48000[0], rate), kAllpassCoef);
    earlyApR2.Init(fv1::ScaleFrom48000(kEarlyApR48000[1], rate), kAllpassCoef);
    earlyApR3.Init(fv1::ScaleFrom48000(kEarlyApR48000[2], rate), kAllpassCoef);
    tankApL1.Init(fv1::ScaleFrom32768(kTankApL32768[0], rate), kAllpassCoef);
    tankApL2.Init(fv1::ScaleFrom32768(kTankApL32768[1], rate), kAllpassCoef);
    tankApL3.Init(fv1::ScaleFrom32768(kTankApL32768[2], rate), kAllpassCoef);
    tankApR1.Init(fv1::ScaleFrom32768(kTankApR32768[0], rate), kAllpassCoef);
    tankApR2.Init(fv1::ScaleFrom32768(kTankApR32768[1], rate), kAllpassCoef);
    tankApR3.Init(fv1::ScaleFrom32768(kTankApR32768[2], rate), kAllpassCoef);
    earlyL1.Clear();
    earlyL2.Clear();
    earlyL3.Clear();
    earlyR1.Clear();
    earlyR2.Clear();
    earlyR3.Clear();
    tankL.Clear();
    tankR.Clear();

    const float highPass = fv1::RetimeCoef(kHighPass32768, rate);
    inHpL = {0.0f, highPass};
    inLpL = {0.0f, kInputLowPass};
    inHpR = {0.0f, highPass};
    inLpR = {0.0f, kInputLowPass};
    earlyLpL = {0.0f, kInputLowPass};
    earlyToneL = {0.0f, kEarlyTone};
    earlyLpR = {0.0f, kInputLowPass};
    earlyToneR = {0.0f, kEarlyTone};
    hpL = {0.0f, highPass};
    hpR = {0.0f, highPass};
    dampL = {0.0f, 0.5f * controls.target[Ctl::kDamping] + 0.15f};
    dampR = {0.0f, 0.5f * controls.target[Ctl::kDamping] + 0.15f};

    // Fixed-rate sines: 0.5 Hz chorus, 0.8 Hz output wobble in quadrature.
    shimLfo.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.5f);
    lfoL.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.8f);
    lfoR.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.8f);
    lfoR.phase += 1.5707964f;

    controls.Prepare({0.02f, 0.03f, 0.03f, 0.03f, 0.02f, 0.02f, 0.08f}, rate);
}

void Infinity::SetReverbTime(float x) { controls.target[Ctl::kReverbTime] = fv1::Clamp01(x); }
void Infinity::SetLfoRate(float x) { controls.target[Ctl::kLfoRate] = fv1::Clamp01(x); }
void Infinity::SetLfoDepth(float x) { controls.target[Ctl::kLfoDepth] = fv1::Clamp01(x); }
void Infinity::Process(float inL, float inR, float& outL, float& outR)
{
    const auto [g, freeze, tone, damping, wet, dry, predelay] = controls.Step();

    // Loop damping: 0.15 (bright) .. 0.65 (dark).
    dampL.coef = 0.5f * damping + 0.15f;
    dampR.coef = dampL.coef;

    // Capture switch on the raw control, with hysteresis.
    if (!captureOn && controls.target[Ctl::kLfoRate] > kCaptureOn)
    {
        captureOn = 1;
        shiftPhase = 0.0f;
    }
    else if (captureOn && controls.target[Ctl::kLfoRate] < kCaptureOff)
    {
        captureOn = 0;
    }

    // Freeze ring: record the mono input, or recirculate the last loop without loss.
    if (captureOn)
        freezeRing.write(0.5f * (inL + inR));
    else
        freezeRing.write(freezeRing.readLinear(static_cast<float>(freezeLoop)));

    // Pitch shifter: two heads half a window apart, delays shrinking by a
    // quarter sample per sample (x1.25, a major third up), crossfaded so each
    // head jumps only at zero weight.
    shiftPhase -= 0.25f;
    if (shiftPhase < 0.0f)
        shiftPhase += shiftWindow;
    float b = shiftPhase + 0.5f * shiftWindow;
    if (b >= shiftWindow)
        b -= shiftWindow;
    const float headA = freezeRing.readCubic(shiftPhase + 1.0f);
    const float headB = freezeRing.readCubic(b + 1.0f);
    const float p = shiftPhase * (1.0f / shiftWindow);
    const float w = p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
    const float shifted = w * headA + (1.0f - w) * headB;

    // Shimmer low-pass (state-variable, unit damping); quieter at high decay
    // and silent while the freeze control records.
    const float level = 0.949f - freeze > 0.0f ? 0.949f - freeze : 0.0f;
    const float X = (0.998f - 0.25f * g) * level * shifted;
    const float f = fv1::Clamp(0.989f - 0.913f * tone, 0.05f, 0.49f);
    shimLow = shimLow + f * shimBand;
    shimBand = shimBand + f * (X - shimLow - shimBand);
    if (shimLow != shimLow || shimBand != shimBand) // a NaN must not lock the voice up
    {
        shimLow = 0.0f;
        shimBand = 0.0f;
    }

    // Shimmer chorus.
    shimRing.write(1.5f * shimLow);
    const float sh = shimRing.readCubic(shimModBase + shimLfo.Process() * shimModDepth);

    // Predelay.
    preL.write(inL);
    preR.write(inR);
    const float xL = preL.readLinear(predelay);
    const float xR = preR.readLinear(predelay);

    // Input filters and diffusers, with the shimmer voice mixed in.
    const float dL = difL3.process(difL2.process(difL1.process(inLpL.LowPass(inHpL.HighPass(xL + sh)))));
    const float dR = difR3.process(difR2.process(difR1.process(inLpR.LowPass(inHpR.HighPass(xR + sh)))));

    // Early branches (dry predelayed input only).
    const float D = earlySection;
    {
        float e = earlyLpL.LowPass(xL);
        earlyL1.write(earlyApL1.process(e));
        e = earlyL1.readLinear(D);
        earlyL2.write(earlyApL2.process(e));
        e = earlyApL3.process(earlyL2.readLinear(D));
        const float s = earlyToneL.LowPass(e);
        earlyL3.write(0.5f * (e + s));
    }
    {
        float e = earlyLpR.LowPass(xR);
        earlyR1.write(earlyApR1.process(e));
        e = earlyR1.readLinear(D);
        earlyR2.write(earlyApR2.process(e));
        e = earlyApR3.process(earlyR2.readLinear(D));
        const float s = earlyToneR.LowPass(e);
        earlyR3.write(0.5f * (e + s));
    }

    // Left loop, fed from the right ring before the right loop writes it.
    {
        float u = dL + kLoopGainL * g * tankR.readLinear(static_cast<float>(crossTap[1]));
        u = tankApL3.process(tankApL2.process(tankApL1.process(u)));
        tankL.write(dampL.LowPass(hpL.HighPass(u)));
    }
    // Right loop, fed from the left ring just written.
    {
        float u = dR + kLoopGainR * g * tankL.readLinear(static_cast<float>(crossTap[0]));
        u = tankApR3.process(tankApR2.process(tankApR1.process(u)));
        tankR.write(dampR.LowPass(hpR.HighPass(u)));
    }

    // Early taps.
    const float tapsL = -0.5488f * earlyL2.readLinear(earlyTapL[0])
        + 0.5f * earlyL3.readLinear(earlyTapL[1])
        + 0.3496f * earlyL3.readLinear(earlyTapL[2])
        + 0.1348f * earlyL3.readLinear(earlyTapL[3])
        + 0.1992f * earlyL3.readLinear(earlyTapL[4]);
    const float tapsR = 0.5f * earlyR2.readLinear(earlyTapR[0])
        - 0.5996f * earlyR2.readLinear(earlyTapR[1])
        + 0.4199f * earlyR3.readLinear(earlyTapR[2])
        - 0.1699f * earlyR3.readLinear(earlyTapR[3])
        + 0.25f * earlyR3.readLinear(earlyTapR[4]);

    // Modulated tank outputs.
    const float oL = tankL.readCubic(outModBase + lfoL.Process() * outModDepth);
    const float oR = tankR.readCubic(outModBase + lfoR.Process() * outModDepth);

    // Output: early level falls as decay rises.
    const float early = 0.998f - 0.5f * g;
    outL = inL * dry + (early * tapsL + 1.2f * oL) * wet;
    outR = inR * dry + (early * tapsR + 1.2f * oR) * wet;
}

} // namespace fv1infinity
