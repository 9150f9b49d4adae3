// Engine benchmarks without JUCE: every algorithm slot with its octave off and on, the whole
// engine in parallel and in series, and a tail ringing out into silence against the same
// length of sound. Everything runs at 48 kHz on stereo noise bursts.
//
// Figures: items_per_second counts stereo frames; x_realtime is audio seconds rendered per
// CPU second (the "/s" the library appends belongs to the CPU second).

#include "NoiseBursts.h"
#include "CorvaneEngine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{

constexpr float kRate = 48000.0f;
using bench::kFramesPerSecond;
// Parameters reach the engine once per block, as the processor hands them over.
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 48; // 12,288 frames, 0.256 s of audio
constexpr int kTailSeconds = 30;

const char* ListName(int listIndex) { return presets::kListNames[corvane::kUiAlgoToPreset[listIndex]]; }

// The processor renders inside juce::ScopedNoDenormals (flush-to-zero and denormals-are-zero);
// the engine is measured under the same floating-point mode, or with both flags cleared for
// the comparison row.
class ScopedDenormalMode
{
public:
    explicit ScopedDenormalMode(bool flushToZero)
    {
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        saved = _mm_getcsr();
        constexpr unsigned kFtzDaz = 0x8040u;
        _mm_setcsr(flushToZero ? (saved | kFtzDaz) : (saved & ~kFtzDaz));
#elif defined(__aarch64__)
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        constexpr std::uint64_t kFz = 1u << 24;
        fpcr = flushToZero ? (fpcr | kFz) : (fpcr & ~kFz);
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#else
        (void)flushToZero;
#endif
    }

    ~ScopedDenormalMode()
    {
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
        _mm_setcsr(static_cast<unsigned>(saved));
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedDenormalMode(const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

private:
    std::uint64_t saved = 0;
};

using bench::Bursts;

// Feeds blocks from the looped burst second, or silence.
class Source
{
public:
    explicit Source(bool silent) : silent(silent) {}

    void Fill(float* l, float* r, int n)
    {
        const auto& b = Bursts();
        for (int i = 0; i < n; ++i)
        {
            l[i] = silent ? 0.0f : b.left[static_cast<std::size_t>(pos)];
            r[i] = silent ? 0.0f : b.right[static_cast<std::size_t>(pos)];
            pos = pos + 1 < kFramesPerSecond ? pos + 1 : 0;
        }
    }

private:
    bool silent;
    int pos = 0;
};

// One slot as the processor drives it: parameters once per block, then one frame at a time.
struct SlotRig
{
    std::unique_ptr<corvane::CorvaneSlot> slot = std::make_unique<corvane::CorvaneSlot>();
    corvane::SlotParams params;

    explicit SlotRig(const corvane::SlotParams& p) : params(p) { slot->Init(kRate); }

    void Block(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        slot->SetSpillover(true, 80.0f, 800.0f);
        slot->UpdateParams(params);
        for (int i = 0; i < n; ++i)
            slot->Process(inL[i], inR[i], outL[i], outR[i]);
    }

    bool Settled() const
    {
        const auto& pm = slot->presetManager;
        return pm.current == pm.target && pm.switchGain == 1.0f;
    }
};

// The whole engine with the processor's per-block transfer of fixed values.
struct EngineRig
{
    std::unique_ptr<corvane::CorvaneEngine> engine = std::make_unique<corvane::CorvaneEngine>();
    corvane::SlotParams paramsA, paramsB;
    std::int32_t routing = 0;

    EngineRig(const corvane::SlotParams& a, const corvane::SlotParams& b, std::int32_t r)
        : paramsA(a), paramsB(b), routing(r)
    {
        engine->Init(kRate);
    }

    void Block(const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        engine->SetSpillover(true, 80.0f, 800.0f);
        engine->slotA.UpdateParams(paramsA);
        engine->slotB.UpdateParams(paramsB);
        engine->routing = routing;
        engine->masterBypass = false;
        engine->masterLevel = 1.0f;
        for (int i = 0; i < n; ++i)
            engine->Process(inL[i], inR[i], outL[i], outR[i]);
    }

    bool Settled() const
    {
        for (const auto* slot : {&engine->slotA, &engine->slotB})
            if (slot->presetManager.current != slot->presetManager.target || slot->presetManager.switchGain != 1.0f)
                return false;
        return true;
    }
};

template <typename Rig>
void Render(Rig& rig, Source& source, int blocks)
{
    float inL[kBlock], inR[kBlock], outL[kBlock], outR[kBlock];
    for (int b = 0; b < blocks; ++b)
    {
        source.Fill(inL, inR, kBlock);
        rig.Block(inL, inR, outL, outR, kBlock);
        benchmark::DoNotOptimize(outL);
        benchmark::DoNotOptimize(outR);
        benchmark::ClobberMemory();
    }
}

// After Init each slot runs Cathedral; the first update switches to the chosen algorithm,
// which then fades in over 80 ms. One second of bursts puts that behind us.
template <typename Rig>
bool SettleOnBursts(Rig& rig)
{
    Source source(false);
    Render(rig, source, kFramesPerSecond / kBlock);
    return rig.Settled();
}

void ReportFrames(benchmark::State& state, std::int64_t framesPerIteration)
{
    const auto frames = static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["x_realtime"] = benchmark::Counter(frames / kFramesPerSecond, benchmark::Counter::kIsRate);
}

// The product's bypass-tail value for the default spill tail of 800 ms (log scale from
// 0.5 s to 10 s), so an engine here sees the same record the processor would send.
corvane::SlotParams DefaultSlotParams(int listIndex)
{
    corvane::SlotParams p;
    p.algo = listIndex;
    p.tail = std::log(1.6f) / 2.9957323f;
    return p;
}

template <typename Rig>
void RunSteady(benchmark::State& state, Rig& rig)
{
    ScopedDenormalMode ftz(true);
    if (!SettleOnBursts(rig))
    {
        state.SkipWithError("the algorithm switch after Init has not settled");
        return;
    }
    Source source(false);
    for (auto _ : state)
        Render(rig, source, kBlocksPerIteration);
    ReportFrames(state, static_cast<std::int64_t>(kBlock) * kBlocksPerIteration);
}

void BM_Slot(benchmark::State& state, int listIndex, bool octave)
{
    auto params = DefaultSlotParams(listIndex);
    params.oct_enable = octave;
    SlotRig rig(params);
    RunSteady(state, rig);
}

void BM_Engine(benchmark::State& state, std::int32_t routing)
{
    EngineRig rig(DefaultSlotParams(0), DefaultSlotParams(3), routing);
    state.SetLabel(routing == 1 ? "Spring -> Cathedral" : "Spring || Cathedral");
    RunSteady(state, rig);
}

// 30 s of either silence after a burst or of continued bursts, per iteration. The burst
// that fills the reverb before each silent stretch is not timed.
template <typename Rig>
void RunTail(benchmark::State& state, Rig& rig, bool silent, bool flushToZero)
{
    ScopedDenormalMode mode(flushToZero);
    if (!SettleOnBursts(rig))
    {
        state.SkipWithError("the algorithm switch after Init has not settled");
        return;
    }
    Source sound(false);
    for (auto _ : state)
    {
        if (silent)
        {
            state.PauseTiming();
            Source burst(false);
            Render(rig, burst, kFramesPerSecond / 2 / kBlock);
            state.ResumeTiming();
            Source silence(true);
            Render(rig, silence, kTailSeconds * kFramesPerSecond / kBlock);
        }
        else
        {
            Render(rig, sound, kTailSeconds * kFramesPerSecond / kBlock);
        }
    }
    ReportFrames(state, static_cast<std::int64_t>(kTailSeconds * kFramesPerSecond / kBlock) * kBlock);
}

void BM_EngineTail(benchmark::State& state, bool silent, bool flushToZero)
{
    EngineRig rig(DefaultSlotParams(0), DefaultSlotParams(3), 0);
    if (!flushToZero)
        state.SetLabel("FTZ/DAZ off, for comparison only");
    RunTail(state, rig, silent, flushToZero);
}

void BM_SlotTail(benchmark::State& state, int listIndex, bool silent)
{
    SlotRig rig(DefaultSlotParams(listIndex));
    RunTail(state, rig, silent, true);
}

void RegisterAll()
{
    for (int octave = 0; octave < 2; ++octave)
        for (int i = 0; i < presets::kNumPresets; ++i)
        {
            const std::string name = std::string("slot/") + ListName(i) + (octave ? "/octave on" : "/octave off");
            benchmark::RegisterBenchmark(name.c_str(), BM_Slot, i, octave != 0)->Unit(benchmark::kMicrosecond);
        }

    benchmark::RegisterBenchmark("engine/defaults", BM_Engine, 0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/series", BM_Engine, 1)->Unit(benchmark::kMicrosecond);

    benchmark::RegisterBenchmark("tail 30s/engine defaults/sound", BM_EngineTail, false, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tail 30s/engine defaults/silence after burst", BM_EngineTail, true, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tail 30s/engine defaults/silence after burst, no FTZ", BM_EngineTail, true, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    for (int i = 0; i < presets::kNumPresets; ++i)
        for (bool silent : {false, true})
        {
            const std::string name = std::string("tail 30s/slot/") + ListName(i)
                                     + (silent ? "/silence after burst" : "/sound");
            benchmark::RegisterBenchmark(name.c_str(), BM_SlotTail, i, silent)->Unit(benchmark::kMillisecond);
        }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
