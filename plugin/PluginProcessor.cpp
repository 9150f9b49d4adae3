#include "PluginProcessor.h"

#include "CorvaneEditor.h"
#include "CorvanePresetManager.h"

#include <cmath>

namespace
{

enum class Kind
{
    Bool,
    Choice,
    Float
};

struct EngineParamInfo
{
    const char* suffix;
    const char* displaySuffix;
    Kind kind;
    float defaultValue; // for the algorithm choice: engine A's default
};

// Host order of each engine's 19 parameters.
constexpr EngineParamInfo kEngineParamInfo[] = {
    {"enable", " Enable", Kind::Bool, 1.0f},
    {"algo", " Algorithm", Kind::Choice, 0.0f},
    {"decay", " Decay", Kind::Float, 0.5f},
    {"pot1", " Pot 1", Kind::Float, 0.5f},
    {"pot2", " Pot 2", Kind::Float, 0.5f},
    {"wet", " Wet", Kind::Float, 0.5f},
    {"dry", " Dry", Kind::Float, 1.0f},
    {"predelay", " Pre-Delay", Kind::Float, 0.0f},
    {"damping", " Damping", Kind::Float, 0.5f},
    {"lowcut", " Low Cut", Kind::Float, 0.0f},
    {"highcut", " High Cut", Kind::Float, 0.0f},
    {"pan", " Pan", Kind::Float, 0.5f},
    {"ext_feedback", " Feedback", Kind::Float, 0.45f},
    {"ext_lowend", " Low End", Kind::Float, 0.8f},
    {"oct_enable", " Octave Enable", Kind::Bool, 0.0f},
    {"oct_mode", " Octave Mode", Kind::Choice, 1.0f},
    {"oct_level", " Octave Level", Kind::Float, 0.5f},
    {"oct_dry", " Octave Dry", Kind::Float, 1.0f},
    {"oct_feedback", " Octave Feedback", Kind::Float, 0.0f},
};

constexpr const char* kGlobalIds[] = {
    "routing", "spillover", "spill_fade_in", "spill_tail_ms", "midi_channel", "master_bypass", "master_level",
};

struct EngineIdentity
{
    const char* idPrefix;
    const char* namePrefix;
    int defaultAlgorithm;
};

constexpr EngineIdentity kEngines[] = {{"a_", "Rev A", 0}, {"b_", "Rev B", 3}};

// Captions of the two character knobs for the algorithms 2..12; the others use the defaults.
const char* const kPot1Captions[] = {"MOTION", "MOD RATE", "MOD RATE", "MOD RATE", "FREEZE", "MOD RATE",
    "SPIRAL", "SHIMMER", "WANDER", "TREM RATE", "LENGTH"};
const char* const kPot2Captions[] = {"INPUT TONE", "MOD DEPTH", "MOD DEPTH", "MOD DEPTH", "SHIM TONE", "MOD DEPTH",
    "TREBLE CUT", "SWELL", "MOD DEPTH", "TREM DEPTH", "MOD"};

juce::String engineParamId(int engine, int param)
{
    return juce::String(kEngines[engine].idPrefix) + kEngineParamInfo[param].suffix;
}

void addEngineParameters(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const EngineIdentity& engine)
{
    for (const auto& info : kEngineParamInfo)
    {
        const juce::ParameterID id {juce::String(engine.idPrefix) + info.suffix, 0};
        const juce::String name = juce::String(engine.namePrefix) + info.displaySuffix;
        switch (info.kind)
        {
            case Kind::Bool:
                layout.add(std::make_unique<juce::AudioParameterBool>(id, name, info.defaultValue > 0.5f));
                break;
            case Kind::Choice:
            {
                const bool isAlgorithm = juce::String(info.suffix) == "algo";
                const auto& items = isAlgorithm ? CorvaneAudioProcessor::algorithmNames : CorvaneAudioProcessor::octaveModes;
                const int defaultIndex = isAlgorithm ? engine.defaultAlgorithm : static_cast<int>(info.defaultValue);
                layout.add(std::make_unique<juce::AudioParameterChoice>(id, name, items, defaultIndex));
                break;
            }
            case Kind::Float:
                layout.add(std::make_unique<juce::AudioParameterFloat>(
                    id, name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.001f, 1.0f), info.defaultValue));
                break;
        }
    }
}

bool isOn(float value) { return value > 0.5f; }
int toIndex(float value) { return static_cast<int>(value + 0.5f); }

// Spill tail time (ms) as the engines' normalised bypass-tail control: log scale,
// 0.01 at 500 ms up to 1.0 at 10 s.
float tailFromSpillTime(bool spillover, float tailMs)
{
    if (!spillover)
        return 0.0f;
    const float t = tailMs / 1000.0f;
    const float x = t < 0.5f ? 1.0f : 2.0f * std::min(t, 10.0f);
    const float v = std::log(x) / 2.9957323f;
    return v < 0.01f ? 0.01f : std::min(v, 1.0f);
}

// A stored value that is not a finite number would otherwise reach the engine as 0 or NaN:
// such entries are dropped so their parameters keep the values they have.
void dropUnreadableValues(juce::XmlElement& state)
{
    for (auto* child = state.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        const auto text = child->getStringAttribute("value").trim();
        const bool numeric = text.isNotEmpty() && text.containsOnly("0123456789+-.eE")
                             && std::isfinite(text.getDoubleValue());
        if (child->hasTagName("PARAM") && !numeric)
            state.removeChildElement(child, true);
        child = next;
    }
}

// A parameter the stored state does not name keeps its current value rather than
// falling back to its default.
void keepMissingValues(juce::XmlElement& state, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* param : apvts.processor.getParameters())
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*>(param);
        if (withId == nullptr || state.getChildByAttribute("id", withId->paramID) != nullptr)
            continue;
        auto* child = state.createNewChildElement("PARAM");
        child->setAttribute("id", withId->paramID);
        child->setAttribute("value", static_cast<double>(apvts.getRawParameterValue(withId->paramID)->load()));
    }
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
    for (int e = 0; e < 2; ++e)
        for (int p = 0; p < kNumEngineParams; ++p)
            engineParams[static_cast<size_t>(e)][static_cast<size_t>(p)] = apvts.getRawParameterValue(engineParamId(e, p));
    for (int g = 0; g < kNumGlobalParams; ++g)
        globalParams[static_cast<size_t>(g)] = apvts.getRawParameterValue(kGlobalIds[g]);

    // Built here, so a first program change does not build the factory list on the audio thread.
    corvane::PresetManager::getFactoryPresets();
    userPresetLoader.startTimer(20);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& engine : kEngines)
        addEngineParameters(layout, engine);

    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID {"routing", 0}, "Routing", routingModes, 0));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID {"spillover", 0}, "Spillover", true));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"spill_fade_in", 0}, "Spillover Fade-In",
        juce::NormalisableRange<float>(5.0f, 1000.0f, 1.0f, 1.0f), 80.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"spill_tail_ms", 0}, "Spillover Tail Drain",
        juce::NormalisableRange<float>(500.0f, 10000.0f, 10.0f, 1.0f), 800.0f));
    layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID {"midi_channel", 0}, "MIDI Channel",
        midiChannelNames, 0));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID {"master_bypass", 0}, "Master Bypass", false));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID {"master_level", 0}, "Master Level",
        juce::NormalisableRange<float>(0.0f, 2.0f, 0.01f, 1.0f), 1.0f));
    return layout;
}

juce::String CorvaneAudioProcessor::getPot1Label(int algorithm)
{
    return algorithm >= 2 && algorithm <= 12 ? kPot1Captions[algorithm - 2] : "MOD RATE";
}

juce::String CorvaneAudioProcessor::getPot2Label(int algorithm)
{
    return algorithm >= 2 && algorithm <= 12 ? kPot2Captions[algorithm - 2] : "MOD DEPTH";
}

const juce::String CorvaneAudioProcessor::getName() const { return "Corvane Reverb"; }

void CorvaneAudioProcessor::prepareToPlay(double sampleRate, int)
{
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

    updateEngineParams();

    float* left = numOut >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* right = numOut >= 2 ? buffer.getWritePointer(1) : nullptr;
    const bool useRightInput = right != nullptr && numIn >= 2;

    for (int i = 0; i < n; ++i)
    {
        const float inL = left != nullptr ? left[i] : 0.0f;
        const float inR = useRightInput ? right[i] : inL;
        float outL = 0.0f, outR = 0.0f;
        engine.Process(inL, inR, outL, outR);
        if (left != nullptr)
            left[i] = outL;
        if (right != nullptr)
            right[i] = outR;
    }
}

corvane::SlotParams CorvaneAudioProcessor::readSlotParams(const std::array<RawValue, kNumEngineParams>& p, float tail) const
{
    auto value = [&p](EngineParam param) { return p[static_cast<size_t>(param)]->load(std::memory_order_relaxed); };

    corvane::SlotParams s;
    s.enable = isOn(value(kEnable));
    s.algo = toIndex(value(kAlgo));
    s.decay = value(kDecay);
    s.pot1 = value(kPot1);
    s.pot2 = value(kPot2);
    s.wet = value(kWet);
    s.dry = value(kDry);
    s.predelay = value(kPredelay);
    s.damping = value(kDamping);
    s.lowcut = value(kLowCut);
    s.highcut = value(kHighCut);
    s.tail = tail;
    s.pan = value(kPan);
    s.ext_feedback = value(kExtFeedback);
    s.ext_lowend = value(kExtLowEnd);
    s.oct_enable = isOn(value(kOctEnable));
    s.oct_mode = toIndex(value(kOctMode));
    s.oct_level = value(kOctLevel);
    s.oct_dry = value(kOctDry);
    s.oct_feedback = value(kOctFeedback);
    return s;
}

void CorvaneAudioProcessor::updateEngineParams()
{
    auto global = [this](GlobalParam param) {
        return globalParams[static_cast<size_t>(param)]->load(std::memory_order_relaxed);
    };

    const bool spillover = isOn(global(kSpillover));
    const float tailMs = global(kSpillTailMs);
    engine.SetSpillover(spillover, global(kSpillFadeIn), tailMs);

    const float tail = tailFromSpillTime(spillover, tailMs);
    engine.slotA.UpdateParams(readSlotParams(engineParams[0], tail));
    engine.slotB.UpdateParams(readSlotParams(engineParams[1], tail));

    engine.routing = toIndex(global(kRouting)) == 1 ? 1 : 0;
    engine.masterBypass = isOn(global(kMasterBypass));
    engine.masterLevel = global(kMasterLevel);
}

double CorvaneAudioProcessor::getTailLengthSeconds() const { return 10.0; }
bool CorvaneAudioProcessor::acceptsMidi() const { return true; }
bool CorvaneAudioProcessor::producesMidi() const { return false; }
bool CorvaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor(*this, apvts);
}

bool CorvaneAudioProcessor::hasEditor() const { return true; }
int CorvaneAudioProcessor::getNumPrograms() { return 1; }
int CorvaneAudioProcessor::getCurrentProgram() { return 0; }
void CorvaneAudioProcessor::setCurrentProgram(int) {}
const juce::String CorvaneAudioProcessor::getProgramName(int) { return {}; }
void CorvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void CorvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void CorvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return;
    dropUnreadableValues(*xml);
    keepMissingValues(*xml, apvts);
    apvts.replaceState(juce::ValueTree::fromXml(*xml));
}

bool CorvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
