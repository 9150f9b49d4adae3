/*
 * Defines the plug-in processor. The parameter layout is built from the rows of corvane::params,
 * and the constructor caches each parameter and its raw value by host position, so the audio
 * thread never looks one up by name. Each block first acts on its short MIDI messages, then copies
 * every parameter into the engine, then runs the engine in place sample by sample. State is saved
 * as the value tree's XML and restored through corvane::state's reader into a full tree that holds
 * every parameter.
 */
#include "PluginProcessor.h"

#include "CorvaneEditor.h"
#include "CorvanePresetManager.h"
#include "StateReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

namespace params = corvane::params;

// Captions of the two character knobs for the algorithms 2..12; the others use the defaults.
const char* const kPot1Captions[] = {"MOTION", "MOD RATE", "MOD RATE", "MOD RATE", "FREEZE", "MOD RATE",
    "SPIRAL", "SHIMMER", "WANDER", "TREM RATE", "LENGTH"};
const char* const kPot2Captions[] = {"INPUT TONE", "MOD DEPTH", "MOD DEPTH", "MOD DEPTH", "SHIM TONE", "MOD DEPTH",
    "TREBLE CUT", "SWELL", "MOD DEPTH", "TREM DEPTH", "MOD"};

const juce::StringArray& itemsOf(params::Items items)
{
    switch (items)
    {
        case params::Items::Algorithms: return CorvaneAudioProcessor::algorithmNames;
        case params::Items::OctaveModes: return CorvaneAudioProcessor::octaveModes;
        case params::Items::RoutingModes: return CorvaneAudioProcessor::routingModes;
        case params::Items::MidiChannels: return CorvaneAudioProcessor::midiChannelNames;
        case params::Items::None: break;
    }
    // Rows without a list get this empty static array, so the returned reference stays valid after
    // the call.
    static const juce::StringArray none;
    return none;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const juce::String& id, const juce::String& name,
    params::Kind kind, params::Items items, params::FloatRange range, float defaultValue)
{
    const juce::ParameterID parameterId {id, 0};
    switch (kind)
    {
        case params::Kind::Bool:
            return std::make_unique<juce::AudioParameterBool>(parameterId, name, defaultValue > 0.5f);
        case params::Kind::Choice:
            // A choice row's default is its item index; the cast truncates a fractional default.
            return std::make_unique<juce::AudioParameterChoice>(parameterId, name, itemsOf(items), static_cast<int>(defaultValue));
        case params::Kind::Float:
            break;
    }
    // Skew 1.0 keeps each float range linear, e.g. master level 0..2 in steps of 0.01.
    return std::make_unique<juce::AudioParameterFloat>(parameterId, name,
        juce::NormalisableRange<float>(range.start, range.end, range.interval, 1.0f), defaultValue);
}

void addEngineParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const params::EngineIdentity& engine)
{
    for (const auto& field : params::kEngineFields)
    {
        if (!field.isParameter())
            continue;
        // Only the algorithm choice has a per-engine default: engine A starts on item 0 and engine
        // B on item 3.
        const float defaultValue = field.items == params::Items::Algorithms ? static_cast<float>(engine.defaultAlgorithm)
                                                                           : field.defaultValue;
        layout.add(makeParameter(juce::String(engine.idPrefix) + field.suffix,
            juce::String(engine.namePrefix) + field.displaySuffix, field.kind, field.items, field.range, defaultValue));
    }
}

bool isOn(float value) { return value > 0.5f; }
// Rounds to the nearest index the way Field::set does: 0.49 gives 0, 0.5 gives 1.
int toIndex(float value) { return static_cast<int>(value + 0.5f); }

// Spill tail time (ms) as the engines' normalised bypass-tail control: log scale,
// 0.01 at 500 ms up to 1.0 at 10 s.
float tailFromSpillTime(bool spillover, float tailMs)
{
    // With spillover off the engines get no bypass tail at all.
    if (!spillover)
        return 0.0f;
    const float t = tailMs / 1000.0f;
    // Below 500 ms x is 1, so the log is 0 and the floor below lifts it to 0.01; above 10 s x is
    // held at 20.
    const float x = t < 0.5f ? 1.0f : 2.0f * std::min(t, 10.0f);
    // Traced: the default 800 ms gives x = 1.6 and v ≈ 0.157; 10 s gives x = 20 and v = 1.0.
    const float v = std::log(x) / 2.9957323f;
    return v < 0.01f ? 0.01f : std::min(v, 1.0f);
}

// A real state is about 3 KB and two levels deep; anything far beyond is not ours.
constexpr size_t kMaxStateBytes = 256 * 1024;
constexpr int kMaxStateDepth = 8;

// The parameter ids as the state reader compares them, in host order.
const std::vector<std::string>& stateIds()
{
    // Built once on first call; the reader takes the ids as std::string.
    static const auto ids = [] {
        std::vector<std::string> all;
        for (const auto& id : params::parameterIds())
            all.push_back(id.toStdString());
        return all;
    }();
    return ids;
}

} // namespace

const juce::StringArray CorvaneAudioProcessor::algorithmNames {"Spring", "Plate", "Ephemeral", "Cathedral", "Cloud",
    "Room", "Infinite", "Hall", "Spiral", "Expand", "Modulation", "Divided", "Bloom"};
const juce::StringArray CorvaneAudioProcessor::octaveModes {"Down (-1)", "Up (+1)", "Dual (+/-1)"};
const juce::StringArray CorvaneAudioProcessor::routingModes {"Parallel (A || B)", "Series (A -> B)"};
const juce::StringArray CorvaneAudioProcessor::midiChannelNames = [] {
    juce::StringArray names {"Omni (All Channels)"};
    for (int ch = 1; ch <= 16; ++ch)
        names.add("Channel " + juce::String(ch));
    return names;
}();

CorvaneAudioProcessor::CorvaneAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "Parameters", createParameterLayout())
{
    const auto& ids = params::parameterIds();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Host position i holds the parameter whose ID is parameterIds()[i]; the assertion fails
        // if the layout lacks one.
        parameters[i] = apvts.getParameter(ids[i]);
        rawValues[i] = apvts.getRawParameterValue(ids[i]);
        jassert(parameters[i] != nullptr && rawValues[i] != nullptr);
        // Seeds the fallback that transferValue returns if a value is non-finite before any finite
        // transfer.
        lastTransferred[i] = rawValues[i]->load();
    }

    // Built here, so a first program change does not build the factory list on the audio
    // thread; the user's files are read here for the same reason.
    corvane::PresetManager::getFactoryPresets();
    // From then on the watcher reads the user folder again every 500 ms on the message thread.
    refreshUserPresets();
    userPresetWatcher.startTimer(500);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Engine A's 19 parameters, then engine B's, then the 7 globals: the order that
    // engineParamIndex and globalIndex compute host positions from.
    for (const auto& engine : params::kEngines)
        addEngineParameters(layout, engine);
    for (const auto& global : params::kGlobalParams)
        layout.add(makeParameter(global.id, global.name, global.kind, global.items, global.range, global.defaultValue));
    return layout;
}

juce::String CorvaneAudioProcessor::getPot1Label(int algorithm)
{
    // Algorithm 2 reads caption 0, and algorithm 12 reads caption 10; algorithms 0 and 1 and any
    // out-of-range value get the default.
    return algorithm >= 2 && algorithm <= 12 ? kPot1Captions[algorithm - 2] : "MOD RATE";
}

juce::String CorvaneAudioProcessor::getPot2Label(int algorithm)
{
    return algorithm >= 2 && algorithm <= 12 ? kPot2Captions[algorithm - 2] : "MOD DEPTH";
}

const juce::String CorvaneAudioProcessor::getName() const { return "Corvane Reverb"; }

void CorvaneAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // prepared is set only after Init, so processBlock never runs an engine that has not been
    // initialised.
    engine.Init(static_cast<float>(sampleRate));
    prepared = true;
}

void CorvaneAudioProcessor::releaseResources() {}

void CorvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    // Output channels with no matching input start silent instead of carrying whatever the buffer
    // held.
    for (int ch = numIn; ch < numOut; ++ch)
        buffer.clear(ch, 0, n);

    // All of a block's MIDI acts before any of its audio. Only channel messages can act;
    // longer ones (SysEx) are skipped, since building them would allocate.
    for (const auto metadata : midi)
        if (metadata.numBytes <= 3)
            processMidiMessage(metadata.getMessage());

    // A host that renders before preparing gets its input back unchanged.
    if (!prepared)
        return;

    // Runs after the MIDI loop, so a controller or program change in this block applies to all of
    // its samples.
    updateEngineParams();

    float* left = numOut >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* right = numOut >= 2 ? buffer.getWritePointer(1) : nullptr;
    // With a mono input the left sample feeds both engine inputs; with no right output, outR is
    // dropped.
    const bool useRightInput = right != nullptr && numIn >= 2;

    for (int i = 0; i < n; ++i)
    {
        const float inL = left != nullptr ? left[i] : 0.0f;
        const float inR = useRightInput ? right[i] : inL;
        float outL = 0.0f, outR = 0.0f;
        // The engine renders one stereo frame per call, and the result is written back over the
        // input.
        engine.Process(inL, inR, outL, outR);
        if (left != nullptr)
            left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }
}

juce::RangedAudioParameter& CorvaneAudioProcessor::parameterAt(int hostIndex) const
{
    // hostIndex must lie in 0..44.
    return *parameters[static_cast<size_t>(hostIndex)];
}

float CorvaneAudioProcessor::rawValueAt(int hostIndex) const
{
    return rawValues[static_cast<size_t>(hostIndex)]->load(std::memory_order_relaxed);
}

float CorvaneAudioProcessor::transferValue(int hostIndex)
{
    const auto i = static_cast<size_t>(hostIndex);
    const float value = rawValues[i]->load(std::memory_order_relaxed);
    // A NaN or infinite value is dropped: values 0.3 then NaN hand the engine 0.3 both times.
    if (std::isfinite(value))
        lastTransferred[i] = value;
    return lastTransferred[i];
}

corvane::SlotParams CorvaneAudioProcessor::readSlotParams(int engineIndex, float tail)
{
    corvane::SlotParams s;
    for (int f = 0; f < params::kNumEngineFields; ++f)
        if (params::kEngineFields[f].isParameter())
            params::kEngineFields[f].slot.set(s, transferValue(params::engineParamIndex(engineIndex, f)));
    // The record-only tail row has no parameter, so it is filled here from the spill time.
    s.tail = tail;
    return s;
}

void CorvaneAudioProcessor::updateEngineParams()
{
    // Spillover is read first because the slots' tail is derived from it and from the tail time.
    const bool spillover = isOn(transferValue(params::kSpillover));
    const float tailMs = transferValue(params::kSpillTailMs);
    engine.SetSpillover(spillover, transferValue(params::kSpillFadeIn), tailMs);

    const float tail = tailFromSpillTime(spillover, tailMs);
    engine.slotA.UpdateParams(readSlotParams(0, tail));
    engine.slotB.UpdateParams(readSlotParams(1, tail));

    // Any index other than 1, including out-of-range ones, falls back to routing 0.
    engine.routing = toIndex(transferValue(params::kRouting)) == 1 ? 1 : 0;
    engine.masterBypass = isOn(transferValue(params::kMasterBypass));
    engine.masterLevel = transferValue(params::kMasterLevel);
}

// Matches the longest spill tail drain, 10000 ms.
double CorvaneAudioProcessor::getTailLengthSeconds() const { return 10.0; }
bool CorvaneAudioProcessor::acceptsMidi() const { return true; }
bool CorvaneAudioProcessor::producesMidi() const { return false; }
bool CorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor(*this, apvts);
}

bool CorvaneAudioProcessor::hasEditor() const { return true; }
// The host sees one empty program; presets are chosen by MIDI program changes or by the editor
// instead.
int CorvaneAudioProcessor::getNumPrograms() { return 1; }
int CorvaneAudioProcessor::getCurrentProgram() { return 0; }
void CorvaneAudioProcessor::setCurrentProgram(int) {}
const juce::String CorvaneAudioProcessor::getProgramName(int) { return {}; }
void CorvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void CorvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // Saves the value tree's XML inside JUCE's binary wrapper, the form that readParameterState is
    // given back.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void CorvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Our own reader, never JUCE's XML parser: it takes only the text getStateInformation
    // writes, so no blob can make a general parser loop, recurse or over-read.
    const auto stored = corvane::state::readParameterState(data, sizeInBytes > 0 ? static_cast<size_t>(sizeInBytes) : 0,
        stateIds(), apvts.state.getType().toString().toStdString(), {kMaxStateBytes, kMaxStateDepth});
    // A blob the reader rejects leaves the current parameters and the load record untouched.
    if (!stored)
        return;

    // A parameter the state does not name takes its default, as replaceState would give it:
    // the same state always sounds the same, whatever ran before. The children keep the
    // order of the current tree, so a loaded state saves back byte for byte.
    juce::ValueTree state(apvts.state.getType());
    const auto& ids = params::parameterIds();
    std::array<bool, params::kNumParams> added {};
    auto addParam = [&](size_t i) {
        const auto& storedValue = (*stored)[i];
        // A stored value is used as given; a missing one takes the parameter's default, converted
        // from 0..1 to its real range.
        const double value = storedValue ? *storedValue
                                         : static_cast<double>(parameters[i]->convertFrom0to1(parameters[i]->getDefaultValue()));
        juce::ValueTree param("PARAM");
        param.setProperty("id", ids[i], nullptr);
        param.setProperty("value", value, nullptr);
        state.appendChild(param, nullptr);
        added[i] = true;
    };
    for (const auto& current : apvts.state)
    {
        // An id not in the table gives ids.size() and is skipped; added keeps a repeated id from
        // being appended twice.
        const auto index = std::find(ids.begin(), ids.end(), current.getProperty("id").toString()) - ids.begin();
        if (index < static_cast<std::ptrdiff_t>(ids.size()) && !added[static_cast<size_t>(index)])
            addParam(static_cast<size_t>(index));
    }
    // Parameters absent from the current tree go last, in host order.
    for (size_t i = 0; i < ids.size(); ++i)
        if (!added[i])
            addParam(i);
    apvts.replaceState(state);
    // Called after replaceState, so the recorded load matches parameters already in place.
    noteStateRestored();
}

bool CorvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only mono or stereo, with the input matching the output, so mono in with stereo out is
    // refused.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
