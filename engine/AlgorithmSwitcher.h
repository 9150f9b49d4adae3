#pragma once

#include "Algorithms.h"
#include "blocks/DelayRing.h"
#include "blocks/Filters.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace presets
{

constexpr std::size_t SnapshotOffset(int preset)
{
    std::size_t offset = 0;
    for (int i = 0; i < preset; ++i)
        offset += kStateBytes[i];
    return offset;
}

inline constexpr std::size_t kSnapshotBytes = SnapshotOffset(kNumPresets);

// Capture of this engine's wet output: long enough for a spill loop of about 86 s at 48 kHz.
inline constexpr std::size_t kCaptureSamples = 4194304;
using CaptureRing = fv1::DelayRing<kCaptureSamples>;

// Runs one engine's current algorithm with crossfaded or spilled-over changes,
// an input gate, wet trim and filters, and the bypass tail of a disabled engine.
class PresetManager
{
public:
    void Init(float sampleRate, fv1cathedral::Cathedral*, fv1spring::Spring*, fv1ephemeral::Ephemeral*,
        fv1plate::Plate*, fv1cloud::Cloud*, fv1room::Room*, fv1infinity::Infinity*, fv1hall::Hall*,
        fv1spiral::Spiral*, fv1expand::Expand*, fv1modulation::Modulation*, fv1divided::Divided*,
        fv1bloom::Bloom*, float tailMs);
    // The same, with the objects in Preset order (null only for Bloom).
    void Init(float sampleRate, void* const (&algorithms)[kNumPresets], float tailMs);
    void SnapshotPristine();

    void ApplyPots(float decay, float pot1, float pot2);
    // The algorithms take a new dry level at once; the slot glides its dry path on the output.
    void SetDryLevel(float x);
    void SetWetLevel(float x);
    void SetPredelay(float x);
    void SetDamping(float x);
    void SetActive(bool on);
    // The master bypass holds the engine: it stands still once the bypass has faded in, so what
    // the algorithm hears glides out over that fade, and back in over the release, as with the
    // enable (its delay lines then hold no cut for their echoes to repeat).
    void Hold(bool on)
    {
        held = on;
        inputWhole = false;
    }
    // The predelay that algorithm `preset` is heading for, in samples (0 when it is absent).
    float PredelayTarget(std::int32_t preset) const;

    void Process(float inL, float inR, float& outL, float& outR);
    // One frame of a disabled engine's ring-out, wet only. The input is heard only while the
    // engine's input glides out (the first 5 ms after it was disabled).
    void ProcessBypassTail(float inL, float inR, float& outL, float& outR);
    void ProcessOne(Preset p, float inL, float inR, float& outL, float& outR);
    // Stops the outgoing algorithm of a spillover switch, and the loop it replaced, now, and
    // resets the algorithm.
    void EndOldFade();

    fv1bloom::Bloom* GetBloom() const { return static_cast<fv1bloom::Bloom*>(algos[Bloom]); }

    // Fields are written directly by the slot (spill times, filter targets, tail settings).
    void* algos[kNumPresets] = {};
    float sampleRate = 48000.0f;
    std::vector<unsigned char> pristine;
    std::int32_t current = Cathedral;
    std::int32_t target = Cathedral;
    float switchGain = 1.0f;
    float fadeInStep = 0.0f;
    float fadeOutStep = 0.0f;
    float dry = 1.0f;
    std::int32_t spillMode = 1;
    float spillFadeMs = 80.0f;
    float spillTailMs = 80.0f;
    std::unique_ptr<CaptureRing> captureL;
    std::unique_ptr<CaptureRing> captureR;
    float spillGain = 0.0f;
    float spillTailMul = 0.0f;
    float fastMul = 0.0f;
    std::int32_t spillCounter = 0;
    float loopPhase = 0.0f;
    float spillRamp = 0.0f;
    float spillOutL = 0.0f;
    float spillOutR = 0.0f;
    float spillMul = 0.0f;
    bool captureValid = false;
    float bypassMul = 0.0f;
    float bypassEnv = 0.0f;
    std::uint32_t silentCount = 0;
    float gateEnv = 0.0f;
    float gateGain = 0.0f;
    float lowCutParam = 0.0f;
    float highCutParam = 0.0f;
    float lowCutTarget = 0.0f;
    float highCutTarget = 0.0f;
    fv1::Smoother lowCutSmooth;
    fv1::Smoother highCutSmooth;
    // Wet low cut (high-pass) and high cut (low-pass) per channel; the coefficients
    // follow the smoothers above every sample.
    fv1::OnePole lowCut[2];
    fv1::OnePole highCut[2];
    bool active = true;
    float tailParam = 0.0f;
    float tailSamples = 0.0f;
    float bypassTailGain = 0.0f;
    float tailMul = 0.0f;
    // Without a tail a disabled engine's wet still fades out, by this much per sample over
    // 5 ms, before the algorithm is reset (0 while a real tail decays by bypassMul).
    float bypassFadeStep = 0.0f;
    // What the running algorithm hears of its input: it glides out over 5 ms when the engine
    // is disabled (the tail hears it leave), back in when it is enabled, and in from nothing
    // when a new algorithm starts, so the delay lines never hold a cut that their echoes would
    // repeat. 5 ms, not the wet's fade-in: a note played during a long fade-in keeps its reverb.
    float listen = 1.0f;
    bool held = false; // see Hold
    // Nothing fades or glides what the algorithm hears (the common case, checked first).
    bool inputWhole = true;
    float rampStep = 1.0f / 240.0f;
    // Spillover switch: the outgoing algorithm keeps playing while the spill loop
    // fades in, fading out over the same 256 samples, and is reset after that. A switch
    // asked for meanwhile waits for the fade to end.
    std::int32_t fadingOld = -1;
    float oldFade = 0.0f;
    float oldLevel = 0.0f;
    fv1::OnePole oldLowCut[2];
    fv1::OnePole oldHighCut[2];
    float settledOut[2] = {}; // this sample's output without the outgoing algorithm
    // The spill loop a switch replaced plays on, on its own heads over the same capture, and
    // fades out with the outgoing algorithm while the new loop ramps in.
    float replacedGain = 0.0f;
    float replacedMul = 0.0f;
    std::int32_t replacedCounter = 0;
    float replacedPhase = 0.0f;
    float replacedOut[2] = {};
    // A latch, set once after Init, when audio has passed this engine: through its reverb (set
    // here), or past it while it is disabled and nothing rings (set by the slot, which then
    // runs no part of this manager). Before it nothing has sounded: a new algorithm, or an
    // engine switched on, comes in whole and hears its input whole.
    bool audioPassed = false;

private:
    void Restore(std::int32_t p);

    // Calls fn on every algorithm object in Preset order (Bloom only when present).
    template <typename Fn>
    void ForEachAlgorithm(Fn&& fn)
    {
        ForEachPreset([&](auto p) {
            if (auto* algo = static_cast<AlgorithmAt<p>*>(algos[p]))
                fn(*algo);
        });
    }
};

} // namespace presets
