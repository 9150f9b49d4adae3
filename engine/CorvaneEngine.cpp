#include "CorvaneEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace corvane
{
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
    rampStep = RampStep(rate);

    SetSpillover(spillover, 80.0f, 800.0f);
    UpdateParams(params);
    EndGlide();
    SettleOctave();
}

CorvaneSlot::DryPath CorvaneSlot::DryPathTarget() const
{
    // A disabled engine passes its input plain (at the mix's gain, not its dry level).
    const auto& oct = octaveProcessor;
    if (params.oct_enable && params.enable)
        return {dry, 0.0f, oct.level, oct.dry};
    return {dry, 1.0f, 0.0f, 0.0f};
}

CorvaneSlot::DryPath CorvaneSlot::DryPathHeard(float fade) const
{
    const DryPath to = DryPathTarget();
    if (fade <= 0.0f)
        return to;
    fade = fv1::RampShape(fade);
    return {to.dry + (glideFrom.dry - to.dry) * fade, to.input + (glideFrom.input - to.input) * fade,
        to.octLevel + (glideFrom.octLevel - to.octLevel) * fade, to.octDry + (glideFrom.octDry - to.octDry) * fade};
}

void CorvaneSlot::EndGlide()
{
    glideFade = 0.0f;
    StopOctaveIfDone();
    UpdateSteady();
}

void CorvaneSlot::StopOctaveIfDone()
{
    if (!params.oct_enable && glideFade <= 0.0f && octaveHeard <= 0.0f)
        octaveProcessor.enabled = false;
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
    // What the output hears now, and where it was heading (p may be `params` itself).
    const DryPath to = DryPathTarget();
    const DryPath heard = DryPathHeard(glideFade);
    const bool octaveWasOn = params.oct_enable;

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
        pm.lowCutTarget = fv1::OnePoleCoef(maps::LowCutHz(lowCut), sampleRate);
    }
    const float highCut = fv1::Clamp01(p.highcut);
    if (highCut != pm.highCutParam)
    {
        pm.highCutParam = highCut;
        pm.highCutTarget = fv1::OnePoleCoef(maps::HighCutHz(highCut), sampleRate);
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
    if (!p.oct_enable && octaveWasOn)
        oct.ClearFeedback();
    oct.mode = p.oct_mode < 0 ? 0 : (p.oct_mode > 2 ? 2 : p.oct_mode);
    if (p.oct_level != oct.level || p.oct_dry != oct.dry)
    {
        // A running stage's new levels glide into what the reverb hears; a stopped one's are
        // taken at once, since nothing hears them.
        stageFrom = StageLevelsHeard();
        stageFade = oct.enabled ? 1.0f : 0.0f;
    }
    oct.level = p.oct_level;
    oct.dry = p.oct_dry;
    oct.feedback = fv1::Clamp01(p.oct_feedback) * 1.5f;

    const DryPath next = DryPathTarget();
    if (next.dry != to.dry || next.input != to.input || next.octLevel != to.octLevel || next.octDry != to.octDry)
    {
        glideFrom = heard;
        glideFade = 1.0f;
    }
    // A stage switched off runs on while the dry path and the reverb glide away from it.
    oct.enabled = p.oct_enable || (oct.enabled && (glideFade > 0.0f || octaveHeard > 0.0f));
    UpdateSteady();
}

CorvaneSlot::StageLevels CorvaneSlot::StageLevelsHeard() const
{
    const auto& oct = octaveProcessor;
    if (stageFade <= 0.0f)
        return {oct.level, oct.dry};
    const float w = fv1::RampShape(stageFade);
    return {oct.level + (stageFrom.level - oct.level) * w, oct.dry + (stageFrom.dry - oct.dry) * w};
}

void CorvaneSlot::StageRuns(bool runs)
{
    // A stage that starts to run (switched on, its engine enabled, or running on for a glide
    // while its engine is off) starts as it did the first time, but with the input it listened
    // to while it stood: what it held when it stopped would ring on for tens of milliseconds
    // as a burst of old audio.
    if (runs && !octaveRuns)
        octaveProcessor.Restart();
    octaveRuns = runs;
}

inline void CorvaneSlot::RunOn(float xL, float xR, float& outL, float& outR)
{
    presetManager.Process(xL, xR, outL, outR);
    // The octave stage's feedback source: this engine's wet output, as mono. The outgoing
    // algorithm's short fade stays out of it, so the loop runs on exactly the settled wet signal.
    const float* settled = presetManager.settledOut;
    lastWetMono = 0.5f * ((settled[0] - dry * xL) + (settled[1] - dry * xR));
}

inline void CorvaneSlot::RunOff(float inL, float inR, float xL, float xR, float& outL, float& outR)
{
    outL = inL;
    outR = inR;
    // A disabled engine's manager is inactive: a tail above 0 is sounding.
    if (presetManager.bypassTailGain > 0.0f)
    {
        float tL = 0.0f, tR = 0.0f;
        presetManager.ProcessBypassTail(xL, xR, tL, tR);
        outL += tL;
        outR += tR;
    }
    else
    {
        // Audio has passed, though the reverb did not run: enabled later, it hears its input
        // glide in as any engine switched on does.
        presetManager.audioPassed = true;
    }
    lastWetMono = 0.5f * ((outL - dry * inL) + (outR - dry * inR));
}

void CorvaneSlot::Process(float inL, float inR, float& outL, float& outR)
{
    auto& oct = octaveProcessor;
    if (path == Path::On)
    {
        // Enabled, nothing gliding: the reverb hears the octave stage's output, or the input
        // while the stage listens.
        float xL = inL, xR = inR;
        if (oct.enabled)
            oct.Process(inL, inR, lastWetMono, xL, xR);
        else
            oct.Listen(inL, inR);
        dryHeard = dry;
        RunOn(xL, xR, outL, outR);
        return;
    }
    if (path == Path::Off)
    {
        // Disabled, nothing gliding, the reverb no longer hears the input: the input passes,
        // with the bypass tail while it rings.
        oct.Listen(inL, inR);
        dryHeard = dry;
        RunOff(inL, inR, inL, inR, outL, outR);
        return;
    }

    const float fade = glideFade;
    DryPath heard {};
    dryHeard = dry;
    if (fade > 0.0f)
    {
        heard = DryPathHeard(fade);
        dryHeard = heard.dry;
        glideFade = std::max(0.0f, fade - rampStep);
    }

    if (octaveHeard != OctaveHeardTarget())
        octaveHeard = params.oct_enable ? std::min(octaveHeard + rampStep, 1.0f) : std::max(octaveHeard - rampStep, 0.0f);

    // The stage runs while the engine is on and the stage on or gliding out, and after the
    // engine was switched off while the dry path glides away from it or the reverb still
    // hears its input; otherwise it listens. The reverb hears its output as octaveHeard says.
    StageRuns(oct.enabled && (params.enable || fade > 0.0f || presetManager.listen > 0.0f));
    float xL = inL, xR = inR;
    if (octaveRuns)
    {
        float sL, sR;
        oct.Process(inL, inR, lastWetMono, sL, sR);
        if (stageFade > 0.0f)
        {
            const StageLevels levels = StageLevelsHeard();
            oct.OutputAt(levels.level, levels.dry, sL, sR);
        }
        if (octaveHeard >= 1.0f)
        {
            xL = sL;
            xR = sR;
        }
        else if (octaveHeard > 0.0f)
        {
            xL = inL + (sL - inL) * octaveHeard;
            xR = inR + (sR - inR) * octaveHeard;
        }
    }
    else
    {
        oct.Listen(inL, inR);
    }
    if (stageFade > 0.0f)
        stageFade = std::max(0.0f, stageFade - rampStep);

    if (params.enable)
        RunOn(xL, xR, outL, outR);
    else
        RunOff(inL, inR, xL, xR, outL, outR);

    if (fade > 0.0f)
    {
        // The dry path as heard: an enabled engine's in place of dry times what its reverb
        // hears; a disabled engine's dry gain is the mix's, so only its shape glides here.
        float hL = heard.input * inL, hR = heard.input * inR;
        if (octaveRuns)
        {
            float oL, oR;
            oct.OutputAt(heard.octLevel, heard.octDry, oL, oR);
            hL += oL;
            hR += oR;
        }
        if (params.enable)
        {
            outL += dryHeard * hL - dry * xL;
            outR += dryHeard * hR - dry * xR;
        }
        else
        {
            outL += dryHeard * (hL - inL);
            outR += dryHeard * (hR - inR);
        }
        if (glideFade <= 0.0f)
            EndGlide();
    }
    else if (oct.enabled && !params.oct_enable)
    {
        StopOctaveIfDone();
    }
    UpdateSteady();
}

void CorvaneSlot::UpdateSteady()
{
    path = Path::Changing;
    if (glideFade > 0.0f || stageFade > 0.0f || octaveHeard != OctaveHeardTarget())
        return;
    if (params.enable && octaveProcessor.enabled == params.oct_enable)
    {
        path = Path::On;
        StageRuns(octaveProcessor.enabled); // the short path runs the stage exactly when it is on
    }
    else if (!params.enable && !presetManager.active && presetManager.listen <= 0.0f)
    {
        path = Path::Off;
        StageRuns(false);
    }
}

void CorvaneSlot::SettleOctave()
{
    octaveHeard = OctaveHeardTarget();
    stageFade = 0.0f;
    UpdateSteady();
}

void CorvaneEngine::Init(float rate)
{
    sampleRate = rate;
    slotA.Init(rate);
    slotB.Init(rate);
    smoothedPan[0] = smoothedPan[1] = 0.5f;
    SetSpillover(spillover, 80.0f, 800.0f);
    rampStep = RampStep(rate);
    FinishRamps();
    firstSampleTaken = false;
}

void CorvaneEngine::FinishRamps()
{
    routingNow = routing;
    routingFade = 0.0f;
    bypassNow = masterBypass;
    bypassFade = 0.0f;
    HoldEngines(bypassNow);
    mixShare[0] = slotA.params.enable ? 1.0f : 0.0f;
    mixShare[1] = slotB.params.enable ? 1.0f : 0.0f;
    mixSettledFlags = (slotA.params.enable ? 1u : 0u) | (slotB.params.enable ? 2u : 0u);
    levelNow = levelTarget = masterLevel;
    levelSamplesLeft = 0;
    slotA.presetManager.EndOldFade();
    slotB.presetManager.EndOldFade();
    // In series engine B's reverb hears engine A's glide: that is part of the sound, and
    // runs on.
    if (routing != 1)
        slotA.EndGlide();
    slotB.EndGlide();
}

void CorvaneEngine::SetSpillover(bool on, float fadeMs, float tailMs)
{
    spillover = on;
    slotA.SetSpillover(on, fadeMs, tailMs);
    slotB.SetSpillover(on, fadeMs, tailMs);
}

inline void CorvaneEngine::StepMixShares(std::uint32_t flags)
{
    bool settled = true;
    for (int s = 0; s < 2; ++s)
    {
        const bool on = (flags & (1u << s)) != 0;
        float& share = mixShare[s];
        if (on ? share < 1.0f : share > 0.0f)
            share = on ? std::min(share + rampStep, 1.0f) : std::max(share - rampStep, 0.0f);
        settled = settled && share == (on ? 1.0f : 0.0f);
    }
    mixSettledFlags = settled ? flags : kMixGliding;
}

bool CorvaneEngine::MixGlides() const
{
    return MixGlides((slotA.params.enable ? 1u : 0u) | (slotB.params.enable ? 2u : 0u));
}

inline bool CorvaneEngine::MixGlides(std::uint32_t flags) const
{
    return flags != mixSettledFlags;
}

inline void CorvaneEngine::WetParts(const float a[2], const float b[2], const float in[2], std::uint32_t flags,
    bool movePan, float wA[2], float wB[2])
{
    const CorvaneSlot* slots[2] = {&slotA, &slotB};
    const float* outs[2] = {a, b};
    float* wets[2] = {wA, wB};
    for (int s = 0; s < 2; ++s)
    {
        if (movePan)
            smoothedPan[s] += (slots[s]->params.pan - smoothedPan[s]) * 0.001f;
        const float pan = smoothedPan[s];
        const float gain[2] = {pan > 0.5f ? 2.0f * (1.0f - pan) : 1.0f, pan < 0.5f ? 2.0f * pan : 1.0f};
        // A disabled slot contributes only its bypass tail.
        const float dryGain = (flags & (1u << s)) != 0 ? slots[s]->dryHeard : 1.0f;
        for (int c = 0; c < 2; ++c)
            wets[s][c] = gain[c] * (outs[s][c] - dryGain * in[c]);
    }
}

inline void CorvaneEngine::ParallelMix(const float a[2], const float b[2], const float in[2], std::uint32_t flags,
    bool movePan, float out[2])
{
    float wA[2], wB[2];
    WetParts(a, b, in, flags, movePan, wA, wB);
    const bool enabled[2] = {(flags & 1u) != 0, (flags & 2u) != 0};
    for (int c = 0; c < 2; ++c)
    {
        if (enabled[0] && enabled[1])
            out[c] = (wA[c] + wB[c]) * 0.70710677f + (slotA.dryHeard + slotB.dryHeard) * 0.5f * in[c];
        else if (enabled[0])
            out[c] = wA[c] + slotA.dryHeard * in[c] + wB[c];
        else if (enabled[1])
            out[c] = wB[c] + slotB.dryHeard * in[c] + wA[c];
        else
            out[c] = in[c] + wA[c] + wB[c];
    }
}

void CorvaneEngine::GlidingMix(const float a[2], const float b[2], const float in[2], std::uint32_t flags, bool movePan,
    float out[2])
{
    float wA[2], wB[2];
    WetParts(a, b, in, flags, movePan, wA, wB);
    // Each engine's share weighs the mixes of the four on/off states, so either engine glides
    // on its own whatever the other does: the wet gain goes from 1 to 1/sqrt(2) and the dry
    // gain to the mean dry level as both come on. Both-on and both-off take only what the
    // shares cannot give as one engine alone: one engine switched on as the other goes off
    // passes through neither (with both at dry 0, the both-off mix would let the input through).
    const float sA = fv1::RampShape(mixShare[0]), sB = fv1::RampShape(mixShare[1]);
    const float overlap = sA + sB - 1.0f;
    const float both = std::max(0.0f, overlap), onlyA = sA - both, onlyB = sB - both;
    const float none = std::max(0.0f, -overlap);
    const float wetGain = 1.0f - both * (1.0f - 0.70710677f);
    const float dryGain = both * (slotA.dryHeard + slotB.dryHeard) * 0.5f + onlyA * slotA.dryHeard
        + onlyB * slotB.dryHeard + none;
    for (int c = 0; c < 2; ++c)
        out[c] = (wA[c] + wB[c]) * wetGain + dryGain * in[c];
}

inline void CorvaneEngine::Mix(const float a[2], const float b[2], const float in[2], std::uint32_t flags, float out[2])
{
    // Turning an engine on or off changes the mix gains: they glide with the engines'
    // shares (each slot's own output already hands over smoothly).
    if (MixGlides(flags))
    {
        GlidingMix(a, b, in, flags, routingNow == 0, out);
        StepMixShares(flags);
    }
    else
    {
        ParallelMix(a, b, in, flags, routingNow == 0, out);
    }
}

float CorvaneEngine::BypassWeight() const
{
    const float to = bypassNow ? 1.0f : 0.0f;
    if (bypassFade <= 0.0f)
        return to;
    return to + (bypassFrom - to) * fv1::RampShape(bypassFade);
}

void CorvaneEngine::HoldEngines(bool held)
{
    slotA.presetManager.Hold(held);
    slotB.presetManager.Hold(held);
}

inline void CorvaneEngine::ForEngineB(std::uint32_t flags, const float in[2], float a[2])
{
    // Turning engine A on or off steps the gain of its dry path (its dry level when on, 1 when
    // off). Engine B's reverb hears that gain glide from the old one to the new, as it hears the
    // rest of A's output: a step would come back in B's echoes.
    const bool aOn = (flags & 1u) != 0;
    const float gA = aOn ? slotA.dryHeard : 1.0f;
    if (aOn != aOnForB)
    {
        const float gAWas = aOnForB ? slotA.dryHeard : 1.0f;
        seriesDryFrom = gAWas + (seriesDryFrom - gAWas) * fv1::RampShape(seriesDryFade);
        seriesDryFade = 1.0f;
        aOnForB = aOn;
    }
    if (seriesDryFade > 0.0f)
    {
        const float w = fv1::RampShape(seriesDryFade);
        for (int c = 0; c < 2; ++c)
            a[c] += (seriesDryFrom - gA) * w * in[c];
        seriesDryFade = std::max(0.0f, seriesDryFade - rampStep);
    }
}

inline float CorvaneEngine::DryGainBToMix(std::uint32_t flags) const
{
    const float applied = (flags & 2u) != 0 ? slotB.dryHeard : 1.0f;
    return 1.0f + (slotB.dryHeard - 1.0f) * fv1::RampShape(mixShare[1]) - applied;
}

inline float CorvaneEngine::SeriesDryExcess() const
{
    const float sA = fv1::RampShape(mixShare[0]), sB = fv1::RampShape(mixShare[1]);
    return std::min(sA * sB, (1.0f - sA) * (1.0f - sB)) * (1.0f - slotA.dryHeard) * (1.0f - slotB.dryHeard);
}

void CorvaneEngine::Process(float inL, float inR, float& outL, float& outR)
{
    if (!firstSampleTaken)
    {
        slotA.SettleOctave();
        slotB.SettleOctave();
        FinishRamps();
        slotA.EndGlide();
        aOnForB = slotA.params.enable;
        seriesDryFade = 0.0f;
        firstSampleTaken = true;
    }

    // A reversal halfway through a ramp turns back from where it is, on a fresh S-curve: the
    // old one's position reversed would flip its slope.
    if (masterBypass != bypassNow)
    {
        bypassFrom = BypassWeight();
        bypassNow = masterBypass;
        bypassFade = 1.0f;
        HoldEngines(bypassNow);
    }
    if (bypassNow && bypassFade <= 0.0f)
    {
        outL = inL;
        outR = inR;
        return;
    }

    // One bad sample from outside must not stick in any filter or follower state.
    const float in[2] = {FiniteOrSilence(inL), FiniteOrSilence(inR)};

    if (routing != routingNow)
    {
        routingNow = routing;
        routingFade = 1.0f - routingFade;
    }
    const std::uint32_t flags = (slotA.params.enable ? 1u : 0u) | (slotB.params.enable ? 2u : 0u);

    float mixed[2];
    if (routingNow == 1 && routingFade <= 0.0f)
    {
        // Engine B hears engine A's output as the output would: with its glides.
        float a[2] = {};
        slotA.Process(in[0], in[1], a[0], a[1]);
        ForEngineB(flags, in, a);
        slotB.Process(a[0], a[1], mixed[0], mixed[1]);

        // Turning engine B on or off steps the gain of its own dry path (its dry level when on,
        // 1 when off): the output hears it glide with B's share of the mix.
        if (MixGlides(flags))
        {
            const float toMix = DryGainBToMix(flags);
            const float excess = SeriesDryExcess();
            for (int c = 0; c < 2; ++c)
                mixed[c] += toMix * a[c] - excess * in[c];
            StepMixShares(flags);
        }
    }
    else
    {
        // Between the routings engine B's input and the output slide from one
        // path to the other; both come from the same two slot outputs.
        const float routingWeight = fv1::RampShape(routingFade);
        const float toSeries = routingFade <= 0.0f ? 0.0f : (routingNow == 1 ? 1.0f - routingWeight : routingWeight);
        float a[2] = {}, b[2] = {};
        slotA.Process(in[0], in[1], a[0], a[1]);
        if (toSeries > 0.0f)
        {
            // Engine B hears A's output as in series (with the glide of A's dry gain), and the
            // output takes B's own dry gain on what B hears gliding with B's share of the mix:
            // on all of it in the series part, beyond the input in the parallel part (whose dry
            // gains glide on the input).
            float aForB[2] = {a[0], a[1]};
            ForEngineB(flags, in, aForB);
            const float x[2] = {in[0] + (aForB[0] - in[0]) * toSeries, in[1] + (aForB[1] - in[1]) * toSeries};
            slotB.Process(x[0], x[1], b[0], b[1]);
            float bSeries[2] = {b[0], b[1]};
            if (MixGlides(flags))
            {
                const float toMix = DryGainBToMix(flags);
                const float excess = SeriesDryExcess();
                for (int c = 0; c < 2; ++c)
                {
                    b[c] += toMix * (x[c] - in[c]);
                    bSeries[c] += toMix * x[c] - excess * in[c];
                }
            }
            Mix(a, b, in, flags, mixed);
            for (int c = 0; c < 2; ++c)
                mixed[c] += (bSeries[c] - mixed[c]) * toSeries;
        }
        else
        {
            aOnForB = (flags & 1u) != 0;
            slotB.Process(in[0], in[1], b[0], b[1]);
            Mix(a, b, in, flags, mixed);
        }
        if (routingFade > 0.0f)
        {
            routingFade = std::max(0.0f, routingFade - rampStep);
            // Back in parallel engine B no longer hears A: a glide of A's dry gain into it is over.
            if (routingFade <= 0.0f && routingNow == 0)
                seriesDryFade = 0.0f;
        }
    }

    // The master level glides to a new value instead of stepping (a MIDI controller
    // moves it in coarse steps).
    if (masterLevel != levelTarget)
    {
        levelTarget = masterLevel;
        const float samples = 1.0f / rampStep;
        levelDelta = (levelTarget - levelNow) / samples;
        levelSamplesLeft = static_cast<std::int32_t>(samples);
    }
    if (levelSamplesLeft > 0)
    {
        levelNow += levelDelta;
        if (--levelSamplesLeft <= 0)
            levelNow = levelTarget;
    }
    outL = mixed[0] * levelNow;
    outR = mixed[1] * levelNow;

    // Into or out of master bypass: cross-fade with the input; the slots keep
    // running until the fade is over.
    if (bypassFade > 0.0f)
    {
        const float w = BypassWeight();
        outL += (in[0] - outL) * w;
        outR += (in[1] - outR) * w;
        bypassFade = std::max(0.0f, bypassFade - rampStep);
    }
}

} // namespace corvane
