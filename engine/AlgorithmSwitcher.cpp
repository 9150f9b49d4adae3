#include "AlgorithmSwitcher.h"

#include "ControlMaps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace presets
{
namespace
{
constexpr std::int32_t kMaxReadDistance = static_cast<std::int32_t>(kCaptureSamples) - 2;
constexpr std::int32_t kSpillCounterEnd = static_cast<std::int32_t>(kCaptureSamples) - 8;

float Square(float x) { return x * x; }

// Runs the algorithm of row P; false when the object is absent (Bloom may be).
template <std::size_t P>
bool RunRow(void* algo, float inL, float inR, float& outL, float& outR)
{
    if (algo == nullptr)
        return false;
    static_cast<AlgorithmAt<P>*>(algo)->Process(inL, inR, outL, outR);
    return true;
}

using ProcessRowFn = bool (*)(void*, float, float, float&, float&);

template <std::size_t... P>
constexpr std::array<ProcessRowFn, sizeof...(P)> ProcessRows(std::index_sequence<P...>)
{
    return {&RunRow<P>...};
}

// One entry per row: a single indirect jump per sample, like a switch over the rows.
constexpr auto kProcessRow = ProcessRows(PresetIndices{});

// One frame of a spill loop: two heads half a loop apart on the capture, cross-faded so the
// seam is never heard, smoothed into out. `counter` counts the frames the loop has played.
inline void ReadLoop(const CaptureRing& captureL, const CaptureRing& captureR, std::int32_t loopLength, float& phase,
    std::int32_t counter, float& outL, float& outR)
{
    const float length = static_cast<float>(loopLength);
    phase += 1.0f;
    if (phase >= length)
        phase -= length;
    float p2 = phase + 0.5f * length;
    if (p2 >= length)
        p2 -= length;

    const float window = 1.0f - std::fabs(2.0f * phase / length - 1.0f);
    const float base = static_cast<float>(counter + loopLength);
    const float dA = fv1::ClampPos(base - phase, 2.0f, static_cast<float>(kMaxReadDistance));
    const float dB = fv1::ClampPos(base - p2, 2.0f, static_cast<float>(kMaxReadDistance));
    const float sL = window * captureL.readLinear(dA) + (1.0f - window) * captureL.readLinear(dB);
    const float sR = window * captureR.readLinear(dA) + (1.0f - window) * captureR.readLinear(dB);
    outL += (sL - outL) * 0.5f;
    outR += (sR - outR) * 0.5f;
}

// Adds x to the sample the capture wrote last.
inline void AddToNewest(CaptureRing& capture, float x)
{
    capture.samples[(capture.w + 1) & CaptureRing::kMask] += x;
}

// Input-gate follower rates {falling, rising}, picked by index: on noisy input the
// comparison is a coin toss, and a table costs no mispredicted branch.
constexpr float kGateEnvRate[2] = {0.0002f, 0.005f};
} // namespace

void PresetManager::Init(float rate, fv1cathedral::Cathedral* cathedral, fv1spring::Spring* spring,
    fv1ephemeral::Ephemeral* ephemeral, fv1plate::Plate* plate, fv1cloud::Cloud* cloud, fv1room::Room* room,
    fv1infinity::Infinity* infinity, fv1hall::Hall* hall, fv1spiral::Spiral* spiral, fv1expand::Expand* expand,
    fv1modulation::Modulation* modulation, fv1divided::Divided* divided, fv1bloom::Bloom* bloom, float tailMs)
{
    void* const pointers[kNumPresets] = {cathedral, spring, ephemeral, plate, cloud, room, infinity, hall, spiral,
        expand, modulation, divided, bloom};
    Init(rate, pointers, tailMs);
}

void PresetManager::Init(float rate, void* const (&pointers)[kNumPresets], float tailMs)
{
    std::memcpy(algos, pointers, sizeof(algos));
    sampleRate = rate;

    current = Cathedral;
    target = Cathedral;
    switchGain = 1.0f;
    fadeInStep = 1.0f / (tailMs * 0.001f * rate);
    fadeOutStep = 1.0f / (0.08f * rate);
    dry = 1.0f;
    spillMode = 1;
    spillFadeMs = 80.0f;
    spillTailMs = tailMs;

    // The capture rings are allocated once and live as long as the manager.
    if (!captureL)
        captureL = std::make_unique<CaptureRing>();
    if (!captureR)
        captureR = std::make_unique<CaptureRing>();
    captureL->Clear();
    captureR->Clear();

    // The objects were just built afresh: nothing is fading out.
    fadingOld = -1;
    oldFade = 0.0f;
    oldLevel = 0.0f;
    settledOut[0] = settledOut[1] = 0.0f;
    replacedGain = 0.0f;
    replacedMul = 0.0f;
    replacedCounter = 0;
    replacedPhase = 0.0f;
    replacedOut[0] = replacedOut[1] = 0.0f;
    audioPassed = false;
    spillGain = 0.0f;
    spillTailMul = std::pow(0.001f, 1.0f / (tailMs * 0.001f * rate));
    fastMul = std::pow(0.001f, 1.0f / (0.06f * rate));
    spillCounter = 0;
    loopPhase = 0.0f;
    spillRamp = 0.0f;
    spillOutL = 0.0f;
    spillOutR = 0.0f;
    spillMul = spillTailMul;
    captureValid = false;
    bypassMul = 0.0f;
    bypassEnv = 0.0f;
    silentCount = 0;
    gateEnv = 0.0f;
    gateGain = 0.0f;
    lowCutParam = 0.0f;
    highCutParam = 0.0f;
    lowCutTarget = fv1::OnePoleCoef(corvane::maps::LowCutHz(lowCutParam), rate);
    highCutTarget = fv1::OnePoleCoef(corvane::maps::HighCutHz(highCutParam), rate);
    lowCutSmooth.Prepare(0.03f, rate, lowCutTarget);
    highCutSmooth.Prepare(0.03f, rate, highCutTarget);
    lowCut[0] = lowCut[1] = fv1::OnePole{};
    highCut[0] = highCut[1] = fv1::OnePole{};
    active = true;
    tailParam = 0.0f;
    tailSamples = 0.0f;
    bypassTailGain = 0.0f;
    tailMul = 0.0f;
    bypassFadeStep = 0.0f;
    listen = 1.0f;
    inputWhole = true;
    rampStep = fv1::RampStep(rate);

    SnapshotPristine();
}

void PresetManager::SnapshotPristine()
{
    pristine.resize(kSnapshotBytes, 0);
    for (int p = 0; p < kNumPresets; ++p)
        if (algos[p] != nullptr)
            std::memcpy(pristine.data() + SnapshotOffset(p), algos[p], kStateBytes[p]);
}

void PresetManager::Restore(std::int32_t p)
{
    if (p < 0 || p >= kNumPresets || pristine.empty() || algos[p] == nullptr)
        return;
    std::memcpy(algos[p], pristine.data() + SnapshotOffset(p), kStateBytes[p]);
}

void PresetManager::ApplyPots(float decay, float pot1, float pot2)
{
    ForEachAlgorithm([=](auto& a) {
        a.SetReverbTime(decay);
        a.SetLfoRate(pot1);
        a.SetLfoDepth(pot2);
    });
}

void PresetManager::SetDryLevel(float x)
{
    // Every algorithm holds the level at once, the ones waiting in their reset state too: the
    // wet path is an algorithm's output less `dry` times the input, so its own dry glide would
    // pass into the wet (through the trim and filters) as a burst of dry signal whenever it
    // starts to run, after a prepare or a switch. The slot glides the dry path on the output.
    ForEachAlgorithm([x](auto& a) { a.JumpDryLevel(x); });
    dry = x;
}

void PresetManager::SetWetLevel(float x)
{
    ForEachAlgorithm([x](auto& a) { a.SetWetLevel(x); });
}

float PresetManager::PredelayTarget(std::int32_t preset) const
{
    float samples = 0.0f;
    ForEachPreset([&](auto p) {
        if (static_cast<std::int32_t>(p) == preset)
            if (const auto* algo = static_cast<const AlgorithmAt<p>*>(algos[p]))
                samples = algo->PredelayTarget();
    });
    return samples;
}

void PresetManager::SetPredelay(float x)
{
    ForEachAlgorithm([x](auto& a) { a.SetPredelay(x); });
}

void PresetManager::SetDamping(float x)
{
    ForEachAlgorithm([x](auto& a) { a.SetDamping(x); });
}

void PresetManager::SetActive(bool on)
{
    if (active == on)
        return;
    active = on;
    // Before the first sample nothing was heard: the input is simply in or out.
    if (!audioPassed)
        listen = on ? 1.0f : 0.0f;
    inputWhole = false;

    if (on)
    {
        // A still-sounding tail hands over without a jump: everything it played keeps the
        // tail's gain, which from here on each part carries itself (all of it is 0 when
        // nothing sounds any more, so the wet fades in from silence). Before the first sample
        // nothing has sounded to fade from: the engine comes in whole, as if it had been on.
        const float tail = audioPassed ? bypassTailGain : 1.0f;
        // The wet, gained by switchGain squared before the wet filters: their memory takes
        // the tail's gain too.
        switchGain *= std::sqrt(tail);
        for (int ch = 0; ch < 2; ++ch)
        {
            lowCut[ch].state *= tail;
            highCut[ch].state *= tail;
        }
        // The outgoing algorithm and the spill loop, gained after their filters.
        oldLevel *= tail;
        spillGain *= tail;
        replacedGain *= tail;
        bypassTailGain = 0.0f;
        return;
    }

    captureValid = false;
    if (!audioPassed)
    {
        // Nothing has sounded: there is nothing to ring out.
        bypassTailGain = 0.0f;
        if (spillGain > 0.0f)
            spillGain = 0.0f;
        EndOldFade();
        Restore(current);
    }
    else if (tailSamples > 0.0f)
    {
        bypassTailGain = 1.0f;
        bypassMul = tailMul;
        bypassFadeStep = 0.0f;
        bypassEnv = 1.0f;
    }
    else
    {
        // No tail: the wet still fades out within 5 ms (a cut would click), and the
        // algorithm is reset when the fade ends.
        bypassTailGain = 1.0f;
        bypassFadeStep = rampStep;
        bypassEnv = 1.0f;
    }
}

void PresetManager::EndOldFade()
{
    replacedGain = 0.0f;
    if (fadingOld < 0)
        return;
    Restore(fadingOld);
    fadingOld = -1;
    oldFade = 0.0f;
}

void PresetManager::ProcessOne(Preset p, float inL, float inR, float& outL, float& outR)
{
    if (p >= 0 && p < kNumPresets && kProcessRow[p](algos[p], inL, inR, outL, outR))
        return;
    outL = inL;
    outR = inR;
}

void PresetManager::Process(float inL, float inR, float& outL, float& outR)
{
    const std::int32_t loopLength = static_cast<std::int32_t>(sampleRate);

    // Spillover: switch at once; the old algorithm's last second keeps playing as a loop.
    // Before any audio has passed, a switch without spillover is taken at once too: a crossfade
    // would play the first notes into the algorithm it then resets, and leave them no reverb.
    // A switch asked for while the last one's outgoing algorithm fades out is taken when that
    // fade ends, at most 256 samples later: cut short, the fade would click.
    if (active && current != target && (spillMode == 2 || !audioPassed) && fadingOld < 0)
    {
        if (captureValid)
        {
            // The loop still playing fades out with the outgoing algorithm on its own heads. The
            // new loop starts at the level of the algorithm just left, or of the loop it replaces
            // where that is louder (quick switches leave the new algorithm barely faded in):
            // never louder than what was heard, never from silence.
            const float playing = spillGain * fv1::RampShape(spillRamp);
            replacedGain = playing;
            replacedMul = spillMul;
            replacedCounter = spillCounter;
            replacedPhase = loopPhase;
            replacedOut[0] = spillOutL;
            replacedOut[1] = spillOutR;
            spillGain = std::max(Square(switchGain), playing);
            spillMul = spillTailMul;
            spillCounter = 0;
            loopPhase = 0.0f;
            spillRamp = 0.0f;
            spillOutL = 0.0f;
            spillOutR = 0.0f;
        }
        else
        {
            spillMul = fastMul;
        }
        const std::int32_t old = current;
        current = target;
        if (old != current && !audioPassed)
        {
            Restore(old); // nothing has sounded yet: no fade
        }
        else if (old != current)
        {
            fadingOld = old;
            oldFade = 1.0f;
            oldLevel = Square(switchGain);
            // The outgoing path takes the wet filters' memory with it; the new algorithm's
            // filters start empty, or the old wet would sound twice for a sample. Its level
            // comes after its filters, so their memory leaves the level it had before them.
            const float unlevel = oldLevel > 1e-6f ? 1.0f / oldLevel : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                oldLowCut[ch] = lowCut[ch];
                oldHighCut[ch] = highCut[ch];
                oldLowCut[ch].state *= unlevel;
                oldHighCut[ch].state *= unlevel;
                lowCut[ch].state = 0.0f;
                highCut[ch].state = 0.0f;
            }
        }
        // The new algorithm's wet fades in over the spill fade and its input glides in; before
        // any audio has passed, nothing has sounded to fade from, and it comes in whole.
        if (audioPassed)
        {
            switchGain = 0.0f;
            listen = 0.0f;
        }
        inputWhole = false;
    }

    // Input gate: only what enters the reverb is gated, never the dry path.
    const float peak = std::max(std::fabs(inL), std::fabs(inR));
    gateEnv += kGateEnvRate[peak > gateEnv] * (peak - gateEnv);
    float gateTarget;
    if (gateEnv >= 0.0001f)
        gateTarget = 1.0f;
    else if (gateEnv <= 0.000025f)
        gateTarget = 0.0f;
    else
        gateTarget = (gateEnv - 0.000025f) * 13333.334f;
    gateGain += (gateTarget > gateGain ? 0.02f : 0.00008f) * (gateTarget - gateGain);

    // The algorithm hears its input gliding in or out with the engine's enable and the master
    // bypass's hold, and in after a switch.
    float hear = gateGain;
    if (!inputWhole)
    {
        const bool hears = active && !held;
        if (hears ? listen < 1.0f : listen > 0.0f)
            listen = hears ? std::min(listen + rampStep, 1.0f) : std::max(listen - rampStep, 0.0f);
        hear *= listen;
        inputWhole = hears && listen >= 1.0f;
    }
    const float gL = hear * inL;
    const float gR = hear * inR;

    ProcessOne(static_cast<Preset>(current), gL, gR, outL, outR);
    outL += dry * (inL - gL);
    outR += dry * (inR - gR);

    // Crossfade: fade the old algorithm out, switch, then fade the new one in.
    if (active && spillMode != 2 && current != target)
    {
        switchGain -= fadeOutStep;
        inputWhole = false;
        if (switchGain <= 0.0f)
        {
            switchGain = 0.0f;
            EndOldFade();
            const std::int32_t old = current;
            current = target;
            Restore(old);
            listen = 0.0f;
        }
    }
    else if (switchGain < 1.0f)
    {
        switchGain = std::min(switchGain + fadeInStep, 1.0f);
    }

    if (switchGain < 1.0f)
    {
        const float g = Square(switchGain);
        outL = g * outL + (1.0f - g) * dry * inL;
        outR = g * outR + (1.0f - g) * dry * inR;
    }

    // Wet trim, low cut (one-pole high-pass) and high cut (one-pole low-pass).
    const float a = lowCutSmooth.Step(lowCutTarget);
    const float b = highCutSmooth.Step(highCutTarget);
    const float trim = kWetTrim[current];
    const float w[2] = {trim * (outL - dry * inL), trim * (outR - dry * inR)};
    float y[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        lowCut[ch].coef = a;
        highCut[ch].coef = b;
        y[ch] = highCut[ch].LowPass(lowCut[ch].HighPass(w[ch]));
    }
    outL = dry * inL + y[0];
    outR = dry * inR + y[1];

    // The capture holds only the filtered wet signal, never the spill itself.
    if (captureL && captureR)
    {
        captureL->write(y[0]);
        captureR->write(y[1]);
        captureValid = true;
    }

    if (spillGain > 0.0f)
    {
        ReadLoop(*captureL, *captureR, loopLength, loopPhase, spillCounter, spillOutL, spillOutR);

        // The loop ramps in over 256 samples on an S-curve, as the outgoing algorithm fades out.
        float ramp = 1.0f;
        if (spillRamp < 1.0f)
        {
            spillRamp = std::min(spillRamp + 0.00390625f, 1.0f);
            ramp = fv1::RampShape(spillRamp);
        }

        // Stop before the capture overwrites the recording, with a short fade first.
        spillGain *= spillMul;
        const std::int32_t limit = kSpillCounterEnd - loopLength;
        if (spillCounter >= limit - static_cast<std::int32_t>(0.1f * sampleRate))
            spillGain *= fastMul;
        spillCounter += 1;
        if (spillGain < 0.001f || spillCounter >= limit)
            spillGain = 0.0f;

        outL += spillGain * ramp * spillOutL;
        outR += spillGain * ramp * spillOutR;
    }

    audioPassed = true;

    // The outgoing algorithm of a spillover switch, on its own copy of the wet filters.
    settledOut[0] = outL;
    settledOut[1] = outR;
    if (fadingOld >= 0)
    {
        oldFade -= 0.00390625f;
        if (oldFade <= 0.0f)
        {
            EndOldFade();
        }
        else
        {
            // It hears the gated input whole: its output alone fades.
            float o[2];
            const float in[2] = {inL, inR};
            const float g[2] = {gateGain * inL, gateGain * inR};
            ProcessOne(static_cast<Preset>(fadingOld), g[0], g[1], o[0], o[1]);
            const float oldTrim = kWetTrim[fadingOld];
            // The S-curve of the loop's ramp, turned round: no corner at either end, and the two
            // weights add up to one.
            const float fade = fv1::RampShape(oldFade);
            const float level = oldLevel * fade;
            for (int ch = 0; ch < 2; ++ch)
            {
                oldLowCut[ch].coef = a;
                oldHighCut[ch].coef = b;
                const float wOld = oldTrim * (o[ch] + dry * (in[ch] - g[ch]) - dry * in[ch]);
                o[ch] = level * oldHighCut[ch].LowPass(oldLowCut[ch].HighPass(wOld));
            }
            outL += o[0];
            outR += o[1];
            // The capture holds the wet as it was heard, fade included: a loop that replays this
            // second replays no cut.
            if (captureL && captureR)
            {
                AddToNewest(*captureL, o[0]);
                AddToNewest(*captureR, o[1]);
            }

            // The loop this switch replaced, spill like the loop itself (never captured).
            if (replacedGain > 0.0f)
            {
                ReadLoop(*captureL, *captureR, loopLength, replacedPhase, replacedCounter, replacedOut[0], replacedOut[1]);
                replacedCounter += 1;
                replacedGain *= replacedMul;
                const float r[2] = {replacedGain * fade * replacedOut[0], replacedGain * fade * replacedOut[1]};
                outL += r[0];
                outR += r[1];
                settledOut[0] += r[0];
                settledOut[1] += r[1];
            }
        }
    }
}

void PresetManager::ProcessBypassTail(float inL, float inR, float& outL, float& outR)
{
    float oL = 0.0f, oR = 0.0f;
    if (listen > 0.0f)
    {
        Process(inL, inR, oL, oR);
        oL -= dry * inL;
        oR -= dry * inR;
    }
    else
    {
        Process(0.0f, 0.0f, oL, oR);
    }
    bypassTailGain = bypassFadeStep > 0.0f ? bypassTailGain - bypassFadeStep : bypassTailGain * bypassMul;

    const float level = bypassTailGain * (std::fabs(oL) + std::fabs(oR));
    bypassEnv += (level > bypassEnv ? 0.2f : 0.001f) * (level - bypassEnv);
    if (bypassEnv < 0.0001f)
        ++silentCount;
    else
        silentCount = 0;

    if (bypassTailGain >= 0.001f && silentCount <= static_cast<std::uint32_t>(sampleRate * 0.05f))
    {
        outL = oL * bypassTailGain;
        outR = oR * bypassTailGain;
        return;
    }

    // The tail has ended: reset the algorithm so the next enable starts clean.
    bypassTailGain = 0.0f;
    listen = 0.0f;
    if (spillGain > 0.0f)
        spillGain = 0.0f;
    EndOldFade();
    Restore(current);
    captureValid = false;
    outL = 0.0f;
    outR = 0.0f;
}

} // namespace presets
