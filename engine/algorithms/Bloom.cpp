#include "Bloom.h"

#include "../ControlMaps.h"
#include "../blocks/Oscillator.h"

#include <cmath>
#include <cstring>

namespace fv1bloom
{
namespace
{

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// Nominal network line lengths (ms); mutually prime-ish so the modes spread.
constexpr float kFdnMs[8] = {37.1f, 41.7f, 43.9f, 47.3f, 53.1f, 59.3f, 61.7f, 67.9f};
// Relative diffuser lengths per side; the chain is scaled by LENGTH.
constexpr float kDiffMsL[4] = {17.0f, 29.0f, 37.0f, 43.0f}; // sum 126
constexpr float kDiffMsR[4] = {19.0f, 31.0f, 41.0f, 47.0f}; // sum 138
// Start phases (rad) of the line LFOs; the rotation LFOs take entries 1, 3, 5, 7.
constexpr float kLfoOffset[8] = {0.0f, 0.79f, 1.57f, 2.36f, 3.14f, 3.93f, 4.71f, 5.5f};
// LFO rates as 2*pi*f (rad/s): 0.091 ... 0.311 Hz, slow enough to be heard as bloom, not vibrato.
constexpr float kLfoRadPerSec[8] = {
    0.5717699f, 0.7979646f, 0.9990265f, 1.2126548f, 1.388584f, 1.5770795f, 1.7781415f, 1.9540706f};

// Smoothing times (s) and Init defaults in control order; the predelay default
// is filled in from the rate.
constexpr float kSmoothSec[Bloom::kControls] = {0.04f, 0.08f, 0.08f, 0.05f, 0.02f, 0.02f, 0.03f, 0.05f, 0.05f};
constexpr float kDefault[Bloom::kControls] = {0.7f, 0.05f, 0.65f, 0.65f, 0.4f, 1.0f, 0.0f, 0.45f, 0.8f};

float WrapPhase(float phi)
{
    if (phi < 0.0f)
        phi += kTwoPi;
    if (phi >= kTwoPi)
        phi -= kTwoPi;
    return phi;
}

void StepLfo(float& phase, float inc)
{
    phase += inc;
    if (phase >= kTwoPi)
        phase -= kTwoPi;
}

float FlushTiny(float x)
{
    return (x > -1e-25f && x < 1e-25f) ? 0.0f : x;
}

template <int N>
void ClearRing(Ring<N>& r)
{
    std::memset(r.buf, 0, sizeof(r.buf));
    r.w = 0;
}

} // namespace

void Bloom::Init(float rate)
{
    sampleRate = rate;
    invSampleRate = 1.0f / rate;

    ClearRing(preL);
    ClearRing(preR);
    ClearRing(preDiffL);
    ClearRing(preDiffR);
    for (int k = 0; k < kDiffusers; ++k)
    {
        ClearRing(diffL[k]);
        ClearRing(diffR[k]);
    }
    for (int i = 0; i < kLines; ++i)
    {
        ClearRing(lines[i]);
        lineLp[i].state = 0.0f;
    }
    shelf[0].state = 0.0f;
    shelf[1].state = 0.0f;

    for (int i = 0; i < kLines; ++i)
    {
        lineLfoPhase[i] = kLfoOffset[i];
        lineLfoInc[i] = kLfoRadPerSec[i] / rate;
    }
    for (int r = 0; r < kRotations; ++r)
    {
        rotLfoPhase[r] = kLfoOffset[2 * r + 1];
        rotLfoInc[r] = kLfoRadPerSec[r] / rate;
    }

    for (int c = 0; c < kControls; ++c)
        target[c] = kDefault[c];
    // The predelay that x = 0.1 gives.
    target[kPredelay] = fv1::Clamp(0.0019513341f * rate, 1.0f, corvane::maps::kBloomPredelayMaxSamples);
    for (int c = 0; c < kControls; ++c)
        smooth[c].Prepare(kSmoothSec[c], rate, target[c]);

    // Low shelf split at 250 Hz.
    shelf[0].coef = std::exp(-1570.7964f / rate);
    shelf[1].coef = shelf[0].coef;

    coeffCounter = 0;
    UpdateCoeffs();
}

void Bloom::SetReverbTime(float x) { target[kReverbTime] = fv1::Clamp01(x); }
void Bloom::SetLfoRate(float x) { target[kLength] = fv1::Clamp01(x); }
void Bloom::SetLfoDepth(float x) { target[kModulation] = fv1::Clamp01(x); }
void Bloom::SetDamping(float x) { target[kDamping] = fv1::Clamp01(x); }
void Bloom::SetWetLevel(float x) { target[kWet] = fv1::Clamp01(x); }
void Bloom::SetDryLevel(float x) { target[kDry] = fv1::Clamp01(x); }
void Bloom::JumpDryLevel(float x)
{
    SetDryLevel(x);
    smooth[kDry].value = target[kDry];
}
void Bloom::SetFeedback(float x) { target[kFeedback] = fv1::Clamp01(x); }
void Bloom::SetLowEnd(float x) { target[kLowEnd] = fv1::Clamp01(x); }

void Bloom::SetPredelay(float x) { target[kPredelay] = corvane::maps::BloomPredelaySamples(x, sampleRate); }

void Bloom::UpdateCoeffs()
{
    const float rt = smooth[kReverbTime].value;
    const float len = smooth[kLength].value;
    const float mod = smooth[kModulation].value;
    const float damp = smooth[kDamping].value;
    const float fb = smooth[kFeedback].value;
    const float low = smooth[kLowEnd].value;
    const float sr = sampleRate;

    // Decay time T (s): base curve from decay, stretched by feedback and LENGTH.
    const float F = std::exp(0.5f * fb + 2.55f * std::pow(fb, 4.0f));
    float T = 2.2f * std::exp(2.86f * std::pow(rt, 4.8f)) * F;
    if (T < 0.4f)
        T = 0.4f;
    else
        T = std::fmin(T, 120.0f);
    T = T * std::exp(0.974f * (len - 0.5f));

    // Per-line gain for -60 dB in T seconds over the nominal line length;
    // capped so the network always decays.
    const float k = T < 0.35f ? -19.736444f : -6.9077554f / std::fmin(T, 120.0f);
    for (int i = 0; i < kLines; ++i)
        lineGain[i] = std::fmin(0.99975f, std::exp(k * (kFdnMs[i] / 1000.0f)));

    // Line damping corner: 500 Hz (dark) to 18 kHz, kept below 0.45 * rate.
    const float fc = 500.0f * std::pow(36.0f, damp);
    const float fcUsed = fc < 20.0f ? 20.0f : std::fmin(fc, 0.45f * sr);
    const float lpCoef = fv1::OnePoleCoef(fcUsed, sr);
    for (int i = 0; i < kLines; ++i)
        lineLp[i].coef = lpCoef;

    modDepth = std::pow(mod, 1.5f) * 0.9f * 0.001f * sr; // up to 0.9 ms
    rotAmplitude = 0.48f * std::pow(mod, 1.2f);
    lowEndGain = std::pow(10.0f, (15.0f * low - 5.0f) / 20.0f); // -5 dB .. +10 dB
}

void Bloom::Process(float inL, float inR, float& outL, float& outR)
{
    for (int c = 0; c < kControls; ++c)
        smooth[c].Step(target[c]);
    if (coeffCounter == 0)
        UpdateCoeffs();
    coeffCounter = (coeffCounter + 1) & 31;

    const float sr = sampleRate;
    const float len = smooth[kLength].value;

    // Predelay; the right side sits 0.37 samples later.
    const float P = smooth[kPredelay].value;
    const float pL = preL.read(P);
    const float pR = preR.read(P + 0.37f);
    preL.write(inL);
    preR.write(inR);

    // Pre-diffusion delay, 130 .. 480 ms; the right side 0.71 samples later.
    const float D = (130.0f + 350.0f * len) * 0.001f * sr;
    float xL = preDiffL.read(D);
    float xR = preDiffR.read(D + 0.71f);
    preDiffL.write(pL);
    preDiffR.write(pR);

    // Diffusers: four allpasses per side, 80 .. 410 ms per chain.
    const float g = 0.56f + 0.1f * len;
    const float SL = (80.0f + 330.0f * len) / 126.0f * 0.001f * sr;
    const float SR = (80.0f + 330.0f * len) / 138.0f * 0.001f * sr;
    for (int k = 0; k < kDiffusers; ++k)
    {
        const float r = diffL[k].read(SL * kDiffMsL[k]);
        const float y = r - g * xL;
        diffL[k].write(xL + g * y);
        xL = y;
    }
    for (int k = 0; k < kDiffusers; ++k)
    {
        const float r = diffR[k].read(SR * kDiffMsR[k]);
        const float y = r - g * xR;
        diffR[k].write(xR + g * y);
        xR = y;
    }
    const float dL = xL;
    const float dR = xR;

    // Network reads at modulated lengths.
    float o[kLines];
    float S = 0.0f;
    for (int i = 0; i < kLines; ++i)
    {
        StepLfo(lineLfoPhase[i], lineLfoInc[i]);
        o[i] = lines[i].read(kFdnMs[i] * 0.001f * sr + modDepth * KYXCore_DSP::FoldedSine(lineLfoPhase[i]));
        S += o[i];
    }

    // Slowly swinging rotation angles.
    float cr[kRotations];
    float sn[kRotations];
    for (int r = 0; r < kRotations; ++r)
    {
        StepLfo(rotLfoPhase[r], rotLfoInc[r]);
        const float theta = rotAmplitude * KYXCore_DSP::FoldedSine(rotLfoPhase[r]);
        cr[r] = KYXCore_DSP::FoldedSine(WrapPhase(theta + kHalfPi));
        sn[r] = KYXCore_DSP::FoldedSine(WrapPhase(theta));
    }

    // Householder mix, then the 2x2 rotations on pairs.
    float h[kLines];
    for (int i = 0; i < kLines; ++i)
        h[i] = o[i] - 0.25f * S;
    float a[kLines];
    for (int r = 0; r < kRotations; ++r)
    {
        a[2 * r] = cr[r] * h[2 * r] - sn[r] * h[2 * r + 1];
        a[2 * r + 1] = sn[r] * h[2 * r] + cr[r] * h[2 * r + 1];
    }

    // Wet taps from the unmixed reads plus some of the diffused input.
    const float tL = o[0] + o[1] + o[2] - o[3] + o[4] - o[5] - o[6] - o[7];
    const float tR = o[0] - o[1] + o[2] + o[3] - o[4] - o[5] + o[6] - o[7];
    const float eL = 0.28f * dL + 0.72f * 0.35355338f * tL;
    const float eR = 0.28f * dR + 0.72f * 0.35355338f * tR;

    // Line damping and writes with the decorrelated input injections.
    const float inject[kLines] = {dL + dR, dR - dL, dL - dR, dL + dR, -dL - dR, dL - dR, dR - dL, -dL - dR};
    for (int i = 0; i < kLines; ++i)
    {
        const float y = FlushTiny(a[i] + lineLp[i].coef * (lineLp[i].state - a[i]));
        lineLp[i].state = y;
        lines[i].write(lineGain[i] * y + 0.19f * inject[i]);
    }

    // Low shelf: the band below 250 Hz scaled by the LOW END gain.
    const float lpL = FlushTiny(eL + shelf[0].coef * (shelf[0].state - eL));
    shelf[0].state = lpL;
    const float sL = lowEndGain * lpL + (eL - lpL);
    const float lpR = FlushTiny(eR + shelf[1].coef * (shelf[1].state - eR));
    shelf[1].state = lpR;
    const float sR = lowEndGain * lpR + (eR - lpR);

    // Output.
    const float dry = smooth[kDry].value;
    const float wet = smooth[kWet].value;
    outL = dry * inL + wet * sL;
    outR = dry * inR + wet * sR;
}

} // namespace fv1bloom
