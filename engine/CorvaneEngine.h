#pragma once

#include "AlgorithmSwitcher.h"
#include "ControlMaps.h"
#include "OctaveProcessor.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace corvane
{

// List index (parameters, presets, editor) -> presets::Preset (engine order).
inline constexpr std::int32_t kUiAlgoToPreset[13] = {1, 3, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12};
static_assert(kUiAlgoToPreset[maps::kBloomListIndex] == presets::Bloom, "the predelay maps know Bloom by its list index");

// One engine's settings, filled once per block by the processor.
struct SlotParams
{
    std::int32_t algo = 0;
    float decay = 0.5f;
    float pot1 = 0.5f;
    float pot2 = 0.5f;
    float wet = 0.5f;
    float dry = 1.0f;
    float predelay = 0.0f;
    float damping = 0.5f;
    float lowcut = 0.0f;
    float highcut = 0.0f;
    float tail = 0.5f;
    float pan = 0.5f;
    bool enable = true;
    float ext_feedback = 0.45f;
    float ext_lowend = 0.8f;
    bool oct_enable = false;
    std::int32_t oct_mode = 1;
    float oct_level = 0.5f;
    float oct_dry = 1.0f;
    float oct_feedback = 0.0f;
};

using fv1::RampStep;

// One reverb engine: thirteen algorithm objects, the switching manager and the octave stage.
class CorvaneSlot
{
public:
    void Init(float sampleRate);
    void SetSpillover(bool on, float fadeMs, float tailMs);
    void UpdateParams(const SlotParams& p);
    void Process(float inL, float inR, float& outL, float& outR);
    // Ends the dry-path glide at once (an octave stage gliding out stops once the reverb
    // no longer hears it either).
    void EndGlide();
    // The reverb hears the octave stage as its settings say, at once (before the first sample).
    void SettleOctave();

    // The predelay the selected algorithm is heading for, in samples.
    float PredelaySamples() const { return presetManager.PredelayTarget(presetManager.target); }

    float sampleRate = 48000.0f;
    SlotParams params;
    bool spillover = true;
    float dry = 1.0f;
    float wet = 0.5f;
    // Zero-filled storage holding one algorithm object each, in presets::Preset order.
    std::array<std::unique_ptr<unsigned char[]>, presets::kNumPresets> algorithms;
    presets::PresetManager presetManager;
    tarnoctave::OctaveProcessor octaveProcessor;
    float lastWetMono = 0.0f;

    // The dry path as the output hears it: dry times (input times the plain input, plus the
    // octave stage's shifted signal times octLevel and its delayed input times octDry).
    struct DryPath
    {
        float dry;
        float input;
        float octLevel;
        float octDry;
    };
    // Where the settings put it, and where it is heard `fade` of the way back to glideFrom.
    DryPath DryPathTarget() const;
    DryPath DryPathHeard(float fade) const;
    // A change of the dry level, of the octave (on, off, level, dry) or of the enable with
    // the octave on glides the dry path over the 5 ms ramp from what was heard to the new
    // settings (a stage switched on starts with its 5-sample delay). The glide is on the
    // output: this engine's reverb hears the dry level at once and the octave through
    // octaveHeard (in series engine B hears the glide with the rest of this engine's output).
    // A stage switched off keeps running until its glide is over.
    DryPath glideFrom {1.0f, 1.0f, 0.0f, 0.0f};
    // The weight of glideFrom, 1 -> 0; a sample glides when it is above 0 before Process.
    float glideFade = 0.0f;
    // This sample's dry level as heard (the engine's mix uses it).
    float dryHeard = 1.0f;
    float rampStep = 1.0f / 240.0f;
    // Whether the octave stage runs from the next sample on (StageRuns keeps it).
    bool octaveRuns = false;
    // Which way Process goes: a short path while the engine is steadily on (nothing gliding)
    // or steadily off (nothing gliding, its reverb no longer hearing the input).
    enum class Path : std::uint8_t
    {
        Changing,
        On,
        Off
    };
    Path path = Path::Changing;
    // How much of the octave stage's output the reverb hears in place of the plain input:
    // it glides over the same 5 ms as the dry path when the stage is switched on or off, so
    // the reverb's delay lines never take a cut. Part of the sound, not a ramp on the output.
    float octaveHeard = 0.0f;
    // The octave stage's levels as the reverb hears them: a new level or dry glides over the
    // same 5 ms as the dry path, from where it is heard (a step would come back in the echoes).
    struct StageLevels
    {
        float level;
        float dry;
    };
    StageLevels stageFrom {0.0f, 0.0f};
    // The weight of stageFrom, 1 -> 0.
    float stageFade = 0.0f;
    StageLevels StageLevelsHeard() const;

private:
    template <typename Algo>
    Algo* Construct(int preset);
    void StopOctaveIfDone();
    void UpdateSteady();
    // Whether the octave stage runs from the next sample on (it restarts when it starts to).
    void StageRuns(bool runs);
    float OctaveHeardTarget() const { return params.oct_enable ? 1.0f : 0.0f; }
    // One sample of an enabled engine whose reverb hears x, and of a disabled one passing its
    // input (its bypass tail, while it rings, hears x).
    void RunOn(float xL, float xR, float& outL, float& outR);
    void RunOff(float inL, float inR, float xL, float xR, float& outL, float& outR);
};

// A non-finite sample (NaN or infinity: all exponent bits set) becomes silence;
// a finite one passes unchanged. A mask, not a branch, so normal audio pays nothing
// for mispredictions.
inline float FiniteOrSilence(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t keep = (bits & 0x7f800000u) == 0x7f800000u ? 0u : 0xffffffffu;
    bits &= keep;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

// The whole audio path: two slots in parallel or series, balance, master level and bypass.
// Routing, bypass, engine on/off and master level are written directly; each change
// is taken over a few milliseconds so that it never steps the output.
class CorvaneEngine
{
public:
    void Init(float sampleRate);
    void SetSpillover(bool on, float fadeMs, float tailMs);
    void Process(float inL, float inR, float& outL, float& outR);
    // Ends every ramp at once: the output is then the settled one, as if each
    // change had been taken in one sample.
    void FinishRamps();
    // Whether an engine's share of the mix is still gliding.
    bool MixGlides() const;

    float sampleRate = 48000.0f;
    std::int32_t routing = 0;
    bool masterBypass = false;
    float masterLevel = 1.0f;
    bool spillover = true;
    CorvaneSlot slotA;
    CorvaneSlot slotB;
    float smoothedPan[2] = {0.5f, 0.5f};

    // Ramp state: each fade is the weight of the state being left, 1 -> 0.
    float rampStep = 1.0f / 240.0f;
    std::int32_t routingNow = 0;
    float routingFade = 0.0f;
    bool bypassNow = false;
    float bypassFade = 0.0f;
    // The input's weight in the output where the bypass fade started: a switch, a reversal
    // included, glides from the weight heard then, on a fresh S-curve.
    float bypassFrom = 0.0f;
    // Each engine's share of the mix (1 on, 0 off, engine A first): switched, an engine's share
    // glides over 5 ms on its own, turning back or moving on from where it stands whatever
    // the other engine does.
    float mixShare[2] = {1.0f, 1.0f};
    // The flags both shares sit at exactly, or kMixGliding while one glides: the steady case
    // costs one comparison.
    static constexpr std::uint32_t kMixGliding = 4u;
    std::uint32_t mixSettledFlags = 3u;
    float levelNow = 1.0f;
    float levelTarget = 1.0f;
    float levelDelta = 0.0f;
    std::int32_t levelSamplesLeft = 0;
    bool firstSampleTaken = false; // settings written between Init and the first sample apply at once
    // Engine A switched on or off while engine B hears it (in series, or between the routings):
    // the gain of A's dry path that B hears glides from seriesDryFrom over 5 ms (1 -> 0). What
    // B's reverb hears is part of the sound, so this is not one of the ramps that FinishRamps
    // ends, nor does a routing change end it.
    float seriesDryFrom = 1.0f;
    float seriesDryFade = 0.0f;
    bool aOnForB = true; // engine A's enable as engine B last heard it

private:
    // The input's weight in the output (0 engines, 1 bypass) on this sample.
    float BypassWeight() const;
    // The master bypass holds the engines (or lets them go): what their reverbs hear glides.
    void HoldEngines(bool held);
    // Engine A's output `a` as engine B hears it: with the glide of A's dry gain.
    void ForEngineB(std::uint32_t flags, const float in[2], float a[2]);
    // Engine B's own dry gain (its dry level on, 1 off) as it glides with B's share of the mix,
    // less the gain B applied to what it heard (from its flag in `flags`).
    float DryGainBToMix(std::uint32_t flags) const;
    // In series the input reaches the output through the product of A's dry gain and B's: with
    // both engines gliding at once it would pass through both-off (1) and both-on on the way, as
    // the parallel mix's plain weights would. This much of the input is taken off the output, so
    // that its dry path stays within what either engine alone gives (0 while one stands still).
    float SeriesDryExcess() const;
    // Whether a share differs from its flag in `flags` (bit 0: A on, bit 1: B on), and one
    // sample's move of each share towards its flag.
    bool MixGlides(std::uint32_t flags) const;
    void StepMixShares(std::uint32_t flags);
    // flags: which slots are on (how their outputs split into dry and wet). Each slot's wet
    // part, panned; the mix at the flags' gains; the mix at the shares' gains, while they glide.
    void WetParts(const float a[2], const float b[2], const float in[2], std::uint32_t flags, bool movePan, float wA[2],
        float wB[2]);
    void ParallelMix(const float a[2], const float b[2], const float in[2], std::uint32_t flags, bool movePan, float out[2]);
    void GlidingMix(const float a[2], const float b[2], const float in[2], std::uint32_t flags, bool movePan, float out[2]);
    // The mix of the slots' outputs in parallel (or the parallel part between the routings):
    // the gliding one while a share glides, the settled one otherwise.
    void Mix(const float a[2], const float b[2], const float in[2], std::uint32_t flags, float out[2]);
};

} // namespace corvane
