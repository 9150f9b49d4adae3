// Processor benchmarks: processBlock at three block sizes with every continuous parameter
// moving once per block, prepareToPlay, an algorithm change with spillover, and a tail
// ringing out into silence against the same length of sound. 48 kHz, stereo noise bursts.
//
// Figures: items_per_second counts stereo frames; x_realtime is audio seconds rendered per
// CPU second (the "/s" the library appends belongs to the CPU second).

#include "NoiseBursts.h"
#include "CorvanePresetManager.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
using bench::kFramesPerSecond;
constexpr int kTailSeconds = 30;

using bench::Bursts;

// A continuous parameter and two neighbouring legal values to alternate between.
struct MovingParameter
{
    juce::RangedAudioParameter* param;
    std::atomic<float>* raw;
    float values[2];
};

// A processor as a host drives it: stereo in and out, one buffer refilled with bursts (or
// silence) before every call.
class ProcessorRig
{
public:
    explicit ProcessorRig(int blockSize) : buffer(2, blockSize)
    {
        processor->prepareToPlay(kRate, blockSize);
    }

    // A host-side write of a real value, as an automation lane or the editor makes it.
    void Set(const juce::String& id, float realValue)
    {
        if (auto* param = processor->apvts.getParameter(id))
            param->setValueNotifyingHost(param->convertTo0to1(realValue));
    }

    // Stores a real value where processBlock reads it, without the notification a host's own
    // thread would pay for.
    void Store(const juce::String& id, float realValue)
    {
        processor->apvts.getRawParameterValue(id)->store(realValue, std::memory_order_relaxed);
    }

    // A MIDI program change as processBlock hands it on, without the block around it.
    void Program(int number) { processor->loadPresetByIndex(number); }

    void Block(bool silent = false)
    {
        const int n = buffer.getNumSamples();
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        const auto& b = Bursts();
        for (int i = 0; i < n; ++i)
        {
            l[i] = silent ? 0.0f : b.left[static_cast<std::size_t>(pos)];
            r[i] = silent ? 0.0f : b.right[static_cast<std::size_t>(pos)];
            pos = pos + 1 < kFramesPerSecond ? pos + 1 : 0;
        }
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }

    void Render(double seconds, bool silent = false)
    {
        const int blocks = static_cast<int>(seconds * kFramesPerSecond) / buffer.getNumSamples();
        for (int i = 0; i < blocks; ++i)
            Block(silent);
    }

    // After prepareToPlay each slot runs Cathedral; the first block switches to the chosen
    // algorithm, which then fades in. One second of bursts puts that behind us.
    bool Settle()
    {
        Render(1.0);
        for (const auto* slot : {&processor->engine.slotA, &processor->engine.slotB})
        {
            const auto& pm = slot->presetManager;
            if (slot->params.enable && (pm.current != pm.target || pm.switchGain != 1.0f))
                return false;
        }
        return true;
    }

    // Every float parameter (15 per engine, the two spill times and the master level)
    // with its current value and a neighbour one hundredth of its range away.
    std::vector<MovingParameter> MovingParameters()
    {
        std::vector<MovingParameter> moving;
        for (auto* p : processor->getParameters())
            if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(p))
            {
                const auto& range = f->getNormalisableRange();
                const float v0 = f->get();
                const float step = (range.end - range.start) / 100.0f;
                const float v1 = range.snapToLegalValue(v0 + step <= range.end ? v0 + step : v0 - step);
                moving.push_back({f, processor->apvts.getRawParameterValue(f->paramID), {v0, v1}});
            }
        return moving;
    }

    // Starts the input over at the first burst.
    void Rewind() { pos = 0; }

    std::unique_ptr<CorvaneAudioProcessor> processor = std::make_unique<CorvaneAudioProcessor>();

private:
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int pos = 0;
};

void ReportFrames(benchmark::State& state, std::int64_t framesPerIteration)
{
    const auto frames = static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["x_realtime"] = benchmark::Counter(frames / kFramesPerSecond, benchmark::Counter::kIsRate);
}

// "Plate + octave" or "Hall (off)": what one engine of a preset runs.
std::string DescribeEngine(const corvane::EnginePresetData& e)
{
    const int algo = e.algo < 0 ? 0 : (e.algo > 12 ? 12 : e.algo);
    std::string text = CorvaneAudioProcessor::algorithmNames[algo].toStdString();
    if (e.octave.enabled)
        text += " + octave";
    if (!e.enabled)
        text += " (off)";
    return text;
}

// A processor set-up applied through the host-side parameters before the rig settles, the
// block sizes it is rendered at, whether its parameters move (true) or stay (false) in a
// row, and a label for the report.
struct Configuration
{
    std::string name;
    std::function<void(ProcessorRig&)> apply;
    std::vector<int> blockSizes;
    std::vector<bool> motions;
    std::string label;
};

std::vector<Configuration> Configurations()
{
    std::vector<Configuration> configs = {
        {"defaults", [](ProcessorRig&) {}, {64, 256, 1024}, {true, false}, "Spring || Cathedral"},
        {"series", [](ProcessorRig& rig) { rig.Set("routing", 1.0f); }, {64, 256, 1024}, {true},
            "Spring -> Cathedral"},
        {"defaults with both octaves",
            [](ProcessorRig& rig) {
                rig.Set("a_oct_enable", 1.0f);
                rig.Set("b_oct_enable", 1.0f);
            },
            {64, 256, 1024}, {true}, "Spring + octave || Cathedral + octave"},
    };

    // Every factory preset, applied as the editor applies it and rendered as it is.
    for (const auto& preset : corvane::PresetManager::getFactoryPresets())
    {
        const std::string routing = preset.routing == 1 ? " -> " : " || ";
        configs.push_back({"factory preset/" + preset.name.toStdString(),
            [preset](ProcessorRig& rig) { corvane::PresetManager::applyPreset(preset, *rig.processor); }, {256},
            {false}, DescribeEngine(preset.engineA) + routing + DescribeEngine(preset.engineB)});
    }
    return configs;
}

// processBlock with every float parameter alternating between two neighbouring values, so
// the per-block transfer recomputes every coefficient that depends on a changed value.
void BM_ProcessBlock(benchmark::State& state, Configuration config, int blockSize, bool moving)
{
    ProcessorRig rig(blockSize);
    config.apply(rig);
    if (!rig.Settle())
    {
        state.SkipWithError("the algorithm switch after prepareToPlay has not settled");
        return;
    }
    auto params = rig.MovingParameters();
    int parity = 0;
    for (auto _ : state)
    {
        if (moving)
        {
            parity ^= 1;
            for (auto& p : params)
                p.raw->store(p.values[parity], std::memory_order_relaxed);
        }
        rig.Block();
    }
    state.SetLabel(config.label + (moving ? ", " + std::to_string(params.size()) + " parameters moving" : ""));
    ReportFrames(state, blockSize);
}

// The host's side of moving every float parameter: setValueNotifyingHost on each, which a
// host does from its own thread, not inside processBlock.
void BM_HostParameterWrites(benchmark::State& state)
{
    ProcessorRig rig(256);
    auto params = rig.MovingParameters();
    int parity = 0;
    for (auto _ : state)
    {
        parity ^= 1;
        for (auto& p : params)
            p.param->setValueNotifyingHost(p.param->convertTo0to1(p.values[parity]));
    }
    state.SetLabel(std::to_string(params.size()) + " writes per iteration");
}

// The device start: allocation of all algorithm objects, capture rings and snapshots
// (first call) or their re-initialisation and snapshot copy (every restart).
void BM_PrepareToPlay(benchmark::State& state, bool first)
{
    std::unique_ptr<CorvaneAudioProcessor> processor;
    if (!first)
    {
        processor = std::make_unique<CorvaneAudioProcessor>();
        processor->prepareToPlay(kRate, 256);
    }
    for (auto _ : state)
    {
        if (first)
        {
            state.PauseTiming();
            processor.reset();
            processor = std::make_unique<CorvaneAudioProcessor>();
            state.ResumeTiming();
        }
        processor->prepareToPlay(kRate, 256);
        benchmark::ClobberMemory();
    }
    state.SetLabel(first ? "fresh processor, allocates" : "same processor again");
}

// A 256-sample block in which engine A changes algorithm with spillover on: the algorithm
// left behind is restored from its snapshot inside the block and a spill loop starts. The
// change alternates Cathedral <-> Infinite, the two largest voiced objects, every block.
void BM_AlgorithmChange(benchmark::State& state)
{
    ProcessorRig rig(256);
    rig.Set("a_algo", 3.0f);
    if (!rig.Settle())
    {
        state.SkipWithError("the algorithm switch after prepareToPlay has not settled");
        return;
    }
    const float algorithms[2] = {6.0f, 3.0f}; // list indices: Infinite, Cathedral
    int parity = 0;
    for (auto _ : state)
    {
        rig.Store("a_algo", algorithms[parity]);
        parity ^= 1;
        rig.Block();
    }
    state.SetLabel("spillover on, a change in every block");
    ReportFrames(state, 256);
}

// What a program change to a factory preset costs on the audio thread: 41 parameter
// writes through the cached parameter pointers, no search by name.
void BM_FactoryProgramChange(benchmark::State& state)
{
    ProcessorRig rig(256);
    int program = 0;
    for (auto _ : state)
    {
        rig.Program(program);
        program = program + 1 < 12 ? program + 1 : 0;
    }
}

// 30 s of either silence after a burst or of continued bursts, per iteration, through
// processBlock (which flushes denormals itself). The burst before each silent stretch is
// not timed.
void BM_ProcessorTail(benchmark::State& state, bool silent)
{
    ProcessorRig rig(256);
    if (!rig.Settle())
    {
        state.SkipWithError("the algorithm switch after prepareToPlay has not settled");
        return;
    }
    for (auto _ : state)
    {
        if (silent)
        {
            state.PauseTiming();
            rig.Rewind();
            rig.Render(0.5);
            state.ResumeTiming();
        }
        rig.Render(kTailSeconds, silent);
    }
    ReportFrames(state, static_cast<std::int64_t>(kTailSeconds * kFramesPerSecond / 256) * 256);
}

void RegisterAll()
{
    for (const auto& config : Configurations())
        for (int blockSize : config.blockSizes)
            for (bool moving : config.motions)
            {
                const std::string name =
                    "processBlock/" + config.name + "/" + std::to_string(blockSize) + (moving ? "/moving" : "/still");
                benchmark::RegisterBenchmark(name.c_str(), BM_ProcessBlock, config, blockSize, moving)
                    ->Unit(benchmark::kMicrosecond);
            }

    benchmark::RegisterBenchmark("host/parameter writes (setValueNotifyingHost)", BM_HostParameterWrites)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("prepareToPlay/first", BM_PrepareToPlay, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("prepareToPlay/again", BM_PrepareToPlay, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("algorithm change/256", BM_AlgorithmChange)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MIDI/factory program change", BM_FactoryProgramChange)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tail 30s/processor defaults/sound", BM_ProcessorTail, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tail 30s/processor defaults/silence after burst", BM_ProcessorTail, true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    // Parameters expect JUCE's message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
