#include "CorvaneEngine.h"

#include <cmath>
#include <cstring>
#include <new>

namespace corvane
{
namespace
{
constexpr float kTwoPi = 6.2831855f;
} // namespace

template <typename Algo>
Algo* CorvaneSlot::Construct(int preset)
{
    auto& storage = algorithms[static_cast<std::size_t>(preset)];
    if (!storage)
        storage.reset(new unsigned char[presets::kStateBytes[preset]]);
    std::memset(storage.get(), 0, presets::kStateBytes[preset]);
    auto* algo = new (storage.get()) Algo;
    algo->Init(sampleRate);
    return algo;
}

void CorvaneSlot::Init(float rate)
{
    sampleRate = rate;

    void* pointers[presets::kNumPresets] = {};
    presets::ForEachPreset([&](auto p) { pointers[p] = Construct<presets::AlgorithmAt<p>>(p); });
    presetManager.Init(rate, pointers, 80.0f);

    octaveProcessor.Prepare(rate);
    lastWetMono = 0.0f;

    SetSpillover(spillover, 80.0f, 800.0f);
    UpdateParams(params);
}

void CorvaneSlot::SetSpillover(bool on, float fadeMs, float tailMs)
{
    spillover = on;
    auto& pm = presetManager;
    const std::int32_t mode = on ? 2 : 1;
    if (pm.spillMode == mode && pm.spillFadeMs == fadeMs && pm.spillTailMs == tailMs)
        return;

    pm.spillMode = mode;
    pm.spillFadeMs = fadeMs;
    pm.spillTailMs = tailMs;

    // Spillover: the new algorithm fades in while the old tail drains. Without it,
    // the old algorithm fades out first and the new one rises over the tail time.
    const float fadeIn = fv1::Clamp(on ? fadeMs : tailMs, 5.0f, 10000.0f);
    const float fadeOut = fv1::Clamp(on ? 5.0f : fadeMs, 5.0f, 1000.0f);
    pm.fadeInStep = 1.0f / (fadeIn * 0.001f * pm.sampleRate);
    pm.fadeOutStep = 1.0f / (fadeOut * 0.001f * pm.sampleRate);
    pm.spillTailMul = std::pow(0.001f, 1.0f / (fv1::Clamp(tailMs, 5.0f, 10000.0f) * 0.001f * pm.sampleRate));
}

void CorvaneSlot::UpdateParams(const SlotParams& p)
{
    params = p;
    auto& pm = presetManager;

    const std::int32_t algo = p.algo < 0 ? 0 : (p.algo > 12 ? 12 : p.algo);
    const std::int32_t preset = kUiAlgoToPreset[algo];
    if (preset != pm.target)
        pm.target = preset;

    pm.ApplyPots(p.decay, p.pot1, p.pot2);
    dry = p.dry;
    wet = p.wet;
    pm.SetDryLevel(p.dry);
    pm.SetWetLevel(p.wet);
    pm.SetPredelay(p.predelay);
    pm.SetDamping(p.damping);

    // Wet filter coefficients are recomputed only when their control moves.
    const float lowCut = fv1::Clamp01(p.lowcut);
    if (lowCut != pm.lowCutParam)
    {
        pm.lowCutParam = lowCut;
        const float hz = 20.0f * std::pow(50.0f, lowCut);
        pm.lowCutTarget = std::exp(-kTwoPi * hz / sampleRate);
    }
    const float highCut = fv1::Clamp01(p.highcut);
    if (highCut != pm.highCutParam)
    {
        pm.highCutParam = highCut;
        const float hz = 20000.0f * std::pow(0.025f, highCut);
        pm.highCutTarget = std::exp(-kTwoPi * hz / sampleRate);
    }

    // Bypass tail: 0.5 s to 10 s; a tail already sounding keeps its decay.
    const float tail = fv1::Clamp01(p.tail);
    if (tail != pm.tailParam)
    {
        pm.tailParam = tail;
        if (tail <= 0.001f)
        {
            pm.tailSamples = 0.0f;
            pm.tailMul = 0.0f;
            if (!pm.active && pm.bypassTailGain > 0.0f)
                pm.bypassMul = pm.fastMul;
        }
        else
        {
            pm.tailSamples = 0.5f * std::pow(20.0f, tail) * sampleRate;
            pm.tailMul = std::pow(0.001f, 1.0f / pm.tailSamples);
        }
    }

    pm.SetActive(p.enable);

    if (auto* bloom = pm.GetBloom())
    {
        bloom->SetFeedback(p.ext_feedback);
        bloom->SetLowEnd(p.ext_lowend);
    }

    auto& oct = octaveProcessor;
    if (!p.oct_enable && oct.enabled)
        oct.ClearFeedback();
    oct.enabled = p.oct_enable;
    oct.mode = p.oct_mode < 0 ? 0 : (p.oct_mode > 2 ? 2 : p.oct_mode);
    oct.level = p.oct_level;
    oct.dry = p.oct_dry;
    oct.feedback = fv1::Clamp01(p.oct_feedback) * 1.5f;
}

void CorvaneSlot::Process(float inL, float inR, float& outL, float& outR)
{
    float xL = inL, xR = inR;
    if (params.enable)
    {
        if (params.oct_enable)
            octaveProcessor.Process(inL, inR, lastWetMono, xL, xR);
        presetManager.Process(xL, xR, outL, outR);
    }
    else if (!presetManager.active && presetManager.bypassTailGain > 0.0f)
    {
        float tL = 0.0f, tR = 0.0f;
        presetManager.ProcessBypassTail(tL, tR);
        outL = inL + tL;
        outR = inR + tR;
    }
    else
    {
        outL = inL;
        outR = inR;
    }
    // The octave stage's feedback source: this engine's wet output, as mono.
    lastWetMono = 0.5f * ((outL - dry * xL) + (outR - dry * xR));
}

void CorvaneEngine::Init(float rate)
{
    sampleRate = rate;
    slotA.Init(rate);
    slotB.Init(rate);
    smoothedPan[0] = smoothedPan[1] = 0.5f;
    SetSpillover(spillover, 80.0f, 800.0f);
}

void CorvaneEngine::SetSpillover(bool on, float fadeMs, float tailMs)
{
    spillover = on;
    slotA.SetSpillover(on, fadeMs, tailMs);
    slotB.SetSpillover(on, fadeMs, tailMs);
}

void CorvaneEngine::Process(float inL, float inR, float& outL, float& outR)
{
    if (masterBypass)
    {
        outL = inL;
        outR = inR;
        return;
    }

    if (routing == 1)
    {
        float aL = 0.0f, aR = 0.0f;
        slotA.Process(inL, inR, aL, aR);
        slotB.Process(aL, aR, outL, outR);
    }
    else
    {
        float a[2] = {}, b[2] = {};
        slotA.Process(inL, inR, a[0], a[1]);
        slotB.Process(inL, inR, b[0], b[1]);

        const CorvaneSlot* slots[2] = {&slotA, &slotB};
        const float* outs[2] = {a, b};
        const float in[2] = {inL, inR};
        float gain[2][2];
        float wetPart[2][2];
        for (int s = 0; s < 2; ++s)
        {
            smoothedPan[s] += (slots[s]->params.pan - smoothedPan[s]) * 0.001f;
            const float pan = smoothedPan[s];
            gain[s][0] = pan > 0.5f ? 2.0f * (1.0f - pan) : 1.0f;
            gain[s][1] = pan < 0.5f ? 2.0f * pan : 1.0f;
            // A disabled slot contributes only its bypass tail.
            const float dryGain = slots[s]->params.enable ? slots[s]->dry : 1.0f;
            for (int c = 0; c < 2; ++c)
                wetPart[s][c] = outs[s][c] - dryGain * in[c];
        }

        const bool enabledA = slotA.params.enable;
        const bool enabledB = slotB.params.enable;
        float mixed[2];
        for (int c = 0; c < 2; ++c)
        {
            const float wA = gain[0][c] * wetPart[0][c];
            const float wB = gain[1][c] * wetPart[1][c];
            if (enabledA && enabledB)
                mixed[c] = (wA + wB) * 0.70710677f + (slotA.dry + slotB.dry) * 0.5f * in[c];
            else if (enabledA)
                mixed[c] = wA + slotA.dry * in[c] + wB;
            else if (enabledB)
                mixed[c] = wB + slotB.dry * in[c] + wA;
            else
                mixed[c] = in[c] + wA + wB;
        }
        outL = mixed[0];
        outR = mixed[1];
    }

    outL *= masterLevel;
    outR *= masterLevel;
}

} // namespace corvane
