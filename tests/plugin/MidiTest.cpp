#include "AllocationWatch.h"
#include "CorvanePresetManager.h"
#include "PluginProcessor.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

using corvane::PresetData;
using corvane::PresetManager;

namespace
{

float rawValue(CorvaneAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

void setParam(CorvaneAudioProcessor& p, const juce::String& id, float realValue)
{
    auto* param = p.apvts.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(realValue));
}

std::map<juce::String, float> allValues(CorvaneAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        values[id] = rawValue(p, id);
    }
    return values;
}

// The loaded user file's name, or a mark when the processor hands out no snapshot.
juce::String loadedName(const CorvaneAudioProcessor& p)
{
    const auto snapshot = p.presetLoadSnapshot();
    return snapshot ? snapshot->userPresetName : juce::String("<none>");
}

// Runs `during` once, at the last parameter a load sets: the load has begun and not finished.
struct AtLastParameter : juce::AudioProcessorParameter::Listener
{
    AtLastParameter(CorvaneAudioProcessor& p, std::function<void()> f)
        : parameter(*p.apvts.getParameter("master_level")), during(std::move(f))
    {
        parameter.addListener(this);
    }
    ~AtLastParameter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override
    {
        if (auto once = std::exchange(during, nullptr))
            once();
    }
    void parameterGestureChanged(int, bool) override {}
    juce::AudioProcessorParameter& parameter;
    std::function<void()> during;
};

// Runs one block of no samples carrying the given messages: MIDI is handled all the same.
// The processor must have been prepared, as a host does before any block.
void sendMidi(CorvaneAudioProcessor& p, std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent(m, 0);
    juce::AudioBuffer<float> buffer(2, 0);
    p.processBlock(buffer, midi);
}

// Each row: the receive channel, one message, and the one parameter it must move (none:
// nothing may change). The mapped parameters start where every row's value moves them.
TEST(Midi, ControllerMapAndChannelFilter)
{
    using M = juce::MidiMessage;
    struct Row
    {
        int channelSetting;
        juce::MidiMessage message;
        const char* parameter; // nullptr: no parameter changes
        float expected;        // real value
    };
    const Row rows[] = {
        // The continuous controllers: v / 127 of the parameter's range.
        {0, M::controllerEvent(1, 7, 127), "master_level", 2.0f},
        {0, M::controllerEvent(1, 7, 0), "master_level", 0.0f},
        {0, M::controllerEvent(3, 14, 127), "a_decay", 1.0f},
        {0, M::controllerEvent(3, 15, 0), "a_pot1", 0.0f},
        {0, M::controllerEvent(3, 16, 127), "a_pot2", 1.0f},
        {0, M::controllerEvent(3, 17, 0), "a_wet", 0.0f},
        {0, M::controllerEvent(3, 18, 127), "b_decay", 1.0f},
        {0, M::controllerEvent(3, 19, 0), "b_pot1", 0.0f},
        {0, M::controllerEvent(3, 20, 127), "b_pot2", 1.0f},
        {0, M::controllerEvent(3, 21, 0), "b_wet", 0.0f},
        {0, M::controllerEvent(3, 22, 0), "a_dry", 0.0f},
        {0, M::controllerEvent(3, 23, 0), "b_dry", 0.0f},
        {0, M::controllerEvent(3, 14, 100), "a_decay", 0.787f}, // 100 / 127 on a 0.001 grid
        // The switches: off below 64, on from 64.
        {0, M::controllerEvent(1, 102, 63), "a_enable", 0.0f},
        {0, M::controllerEvent(1, 103, 63), "b_enable", 0.0f},
        {0, M::controllerEvent(1, 104, 64), "master_bypass", 1.0f},
        {0, M::controllerEvent(1, 105, 100), "routing", 1.0f},
        {0, M::controllerEvent(1, 106, 10), "spillover", 0.0f},
        // Unmapped controllers, and messages that are neither controllers nor program changes.
        {0, M::controllerEvent(1, 64, 127), nullptr, 0},
        {0, M::controllerEvent(1, 1, 127), nullptr, 0},
        {0, M::controllerEvent(1, 6, 127), nullptr, 0},
        {0, M::controllerEvent(1, 8, 127), nullptr, 0},
        {0, M::controllerEvent(1, 13, 127), nullptr, 0},
        {0, M::controllerEvent(1, 24, 127), nullptr, 0},
        {0, M::controllerEvent(1, 101, 127), nullptr, 0},
        {0, M::controllerEvent(1, 107, 127), nullptr, 0},
        {0, M::noteOn(1, 60, 1.0f), nullptr, 0},
        {0, M::pitchWheel(1, 16383), nullptr, 0},
        {0, M::channelPressureChange(1, 127), nullptr, 0},
        // Channel filter.
        {5, M::controllerEvent(6, 7, 127), nullptr, 0},
        {5, M::controllerEvent(5, 7, 127), "master_level", 2.0f},
        {0, M::controllerEvent(6, 7, 127), "master_level", 2.0f},
        {16, M::controllerEvent(16, 104, 127), "master_bypass", 1.0f},
        {16, M::controllerEvent(1, 104, 127), nullptr, 0},
        {5, M::noteOn(5, 60, 1.0f), nullptr, 0},
        {5, M::programChange(6, 0), nullptr, 0},
    };

    for (const auto& row : rows)
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay(48000.0, 16);
        setParam(p, "midi_channel", static_cast<float>(row.channelSetting));
        for (const char* id : {"master_level", "a_decay", "a_pot1", "a_pot2", "a_wet", "b_decay", "b_pot1", "b_pot2", "b_wet",
                 "a_dry", "b_dry"})
            setParam(p, id, 0.5f);
        const auto before = allValues(p);

        sendMidi(p, {row.message});

        const auto after = allValues(p);
        const auto what = row.message.getDescription() + " on channel setting " + juce::String(row.channelSetting);
        for (const auto& [id, value] : after)
        {
            if (row.parameter != nullptr && id == row.parameter)
                EXPECT_NEAR(value, row.expected, 1e-6f) << what << " " << id;
            else
                EXPECT_EQ(value, before.at(id)) << what << " changed " << id;
        }
    }
}

TEST(Midi, SwitchThresholdsBothWays)
{
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 16);
    for (int v : {0, 63, 64, 127, 63})
    {
        sendMidi(p, {juce::MidiMessage::controllerEvent(1, 104, v)});
        EXPECT_EQ(rawValue(p, "master_bypass"), v >= 64 ? 1.0f : 0.0f) << v;
        sendMidi(p, {juce::MidiMessage::controllerEvent(1, 105, v)});
        EXPECT_EQ(rawValue(p, "routing"), v >= 64 ? 1.0f : 0.0f) << v;
    }
}

TEST(Midi, ProgramChangesLoadFactoryThenUserPresets)
{
    ScopedHome home;
    const auto& factory = PresetManager::getFactoryPresets();

    // Factory presets by number; the bypass stays as it is.
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 16);
    setParam(p, "master_bypass", 1.0f);
    sendMidi(p, {juce::MidiMessage::programChange(1, 0)});
    EXPECT_EQ(rawValue(p, "a_algo"), 3.0f);
    EXPECT_EQ(rawValue(p, "b_algo"), 4.0f);
    EXPECT_EQ(rawValue(p, "routing"), 1.0f);
    EXPECT_EQ(rawValue(p, "master_bypass"), 1.0f);
    sendMidi(p, {juce::MidiMessage::programChange(1, 11)});
    EXPECT_EQ(rawValue(p, "a_algo"), 12.0f);
    EXPECT_NEAR(rawValue(p, "a_ext_lowend"), factory[11].engineA.ext_lowend, 1e-6f);
    EXPECT_EQ(rawValue(p, "b_oct_enable"), 1.0f);

    // Program 12 with an empty folder, and any number past the files, do nothing.
    auto unchanged = allValues(p);
    for (int program : {12, 13, 127})
    {
        sendMidi(p, {juce::MidiMessage::programChange(1, program)});
        EXPECT_EQ(allValues(p), unchanged) << program;
    }

    // One user file: program 12 loads it once the folder has been read (a name-only file
    // carries the record defaults, engine B on Spring); program 13 is past the end.
    const auto folder = PresetManager::getPresetsDirectory();
    const auto mine = folder.getChildFile("Mine.corvane");
    ASSERT_TRUE(mine.replaceWithText(R"({"name":"Mine","engineA":{"algo":9}})"));
    p.refreshUserPresets();
    EXPECT_EQ(p.userPresetName(0), "Mine");
    sendMidi(p, {juce::MidiMessage::programChange(1, 13)});
    EXPECT_EQ(allValues(p), unchanged);
    // The audio thread applies what was read: the file itself is not needed any more.
    ASSERT_TRUE(mine.moveFileTo(home.home.getChildFile("elsewhere.corvane")));
    sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    EXPECT_EQ(rawValue(p, "a_algo"), 9.0f);
    EXPECT_EQ(rawValue(p, "b_algo"), 0.0f);
    EXPECT_EQ(rawValue(p, "b_oct_enable"), 0.0f);
    EXPECT_EQ(rawValue(p, "master_bypass"), 1.0f);
    EXPECT_EQ(p.lastPresetLoad(), 12);

    // Read again, the folder has no file left.
    p.refreshUserPresets();
    sendMidi(p, {juce::MidiMessage::programChange(1, 0)});
    unchanged = allValues(p);
    sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    EXPECT_EQ(allValues(p), unchanged);

    // A user file that does not load leaves the sound alone but keeps its number; files of
    // other extensions are not counted.
    ASSERT_TRUE(folder.getChildFile("Mine.corvane").replaceWithText("[1, 2]"));
    ASSERT_TRUE(folder.getChildFile("Next.corvane").replaceWithText(R"({"name":"Next","engineA":{"algo":7}})"));
    ASSERT_TRUE(folder.getChildFile("notes.txt").replaceWithText(R"({"name":"text"})"));
    p.refreshUserPresets();
    sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    EXPECT_EQ(allValues(p), unchanged);
    sendMidi(p, {juce::MidiMessage::programChange(1, 14)});
    EXPECT_EQ(allValues(p), unchanged);
    sendMidi(p, {juce::MidiMessage::programChange(1, 13)});
    EXPECT_EQ(rawValue(p, "a_algo"), 7.0f);
}

// Messages act in the order they came, a user file's program change included: a
// controller after it moves the loaded sound, one before it is overwritten.
TEST(Midi, ProgramChangesAndControllersActInTheirOrder)
{
    ScopedHome home;
    auto file = PresetManager::getFactoryPresets()[1];
    file.name = "Quiet";
    file.engineA.wet = 0.2f;
    ASSERT_TRUE(PresetManager::saveToFile(file, PresetManager::getPresetsDirectory().getChildFile("Quiet.corvane")));

    using M = juce::MidiMessage;
    const struct
    {
        std::vector<juce::MidiMessage> block;
        float wet;
    } rows[] = {
        {{M::programChange(1, 12), M::controllerEvent(1, 17, 127)}, 1.0f},
        {{M::controllerEvent(1, 17, 127), M::programChange(1, 12)}, 0.2f},
        {{M::programChange(1, 1), M::controllerEvent(1, 17, 0), M::programChange(1, 12)}, 0.2f},
        {{M::programChange(1, 12), M::programChange(1, 1)}, PresetManager::getFactoryPresets()[1].engineA.wet},
    };
    for (const auto& row : rows)
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay(48000.0, 16);
        juce::MidiBuffer midi;
        for (const auto& m : row.block)
            midi.addEvent(m, 0);
        juce::AudioBuffer<float> buffer(2, 16);
        buffer.clear();
        p.processBlock(buffer, midi);
        // The loader's timer gets its turn too; it must not load anything late.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
        EXPECT_NEAR(rawValue(p, "a_wet"), row.wet, 1e-6f) << row.block.size() << " messages, first "
                                                           << row.block.front().getDescription();
        EXPECT_EQ(rawValue(p, "a_algo"), static_cast<float>(file.engineA.algo));
    }
}

// A program change applies a user file as it applies a factory preset: on the audio
// thread, with nothing allocated there (the file was read beforehand).
TEST(Midi, ProgramChangesAllocateNothing)
{
    ScopedHome home;
    auto file = PresetManager::getFactoryPresets()[3];
    file.name = "Mine";
    ASSERT_TRUE(PresetManager::saveToFile(file, PresetManager::getPresetsDirectory().getChildFile("Mine.corvane")));
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 64);

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::programChange(1, 0), 0);
    midi.addEvent(juce::MidiMessage::programChange(1, 12), 1);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 17, 127), 2);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();

    allocationwatch::start();
    p.processBlock(buffer, midi);
    EXPECT_EQ(allocationwatch::stop(), 0);
    EXPECT_EQ(rawValue(p, "a_algo"), static_cast<float>(file.engineA.algo));
    EXPECT_EQ(rawValue(p, "a_wet"), 1.0f);
}

// Program changes 12 onwards take the user's files by name: letters without case, the same
// order whatever the locale, hidden files left out.
TEST(Midi, UserFilesAreNumberedByName)
{
    ScopedHome home;
    const auto folder = PresetManager::getPresetsDirectory();
    // Created in an order that is neither the sorted one nor its reverse.
    const char* const names[] = {"b", "A", ".hidden", "a2", "C", "a10"};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(folder.getChildFile(juce::String(names[i]) + ".corvane")
                        .replaceWithText("{\"name\":\"" + juce::String(names[i]) + "\"}"));

    const char* const expected[] = {"A", "a10", "a2", "b", "C"};
    const auto files = PresetManager::getUserPresetFiles();
    ASSERT_EQ(files.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(files[i].getFileNameWithoutExtension(), expected[i]) << i;

    CorvaneAudioProcessor p; // reads the folder as it is built
    p.prepareToPlay(48000.0, 16);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(p.userPresetName(i), expected[i]) << i;
        sendMidi(p, {juce::MidiMessage::programChange(1, 12 + i)});
        EXPECT_EQ(p.lastPresetLoad(), 12 + i);
    }
    // Past the last visible file nothing loads.
    const auto loads = p.presetLoadsDone();
    sendMidi(p, {juce::MidiMessage::programChange(1, 17)});
    EXPECT_EQ(p.presetLoadsDone(), loads);
}

// A user file's program change carries the loaded preset's name with it: reading the folder
// again afterwards renumbers the files but does not rename what was loaded. A name longer
// than the carried bytes is cut before a whole character.
TEST(Midi, AUserFilesNameGoesWithItsLoad)
{
    ScopedHome home;
    const auto folder = PresetManager::getPresetsDirectory();
    auto write = [&folder](const char* file, const juce::String& name) {
        PresetData preset;
        preset.name = name;
        return PresetManager::saveToFile(preset, folder.getChildFile(file));
    };
    ASSERT_TRUE(write("b.corvane", "Bravo"));
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 16);
    EXPECT_EQ(loadedName(p), "");
    sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    EXPECT_EQ(loadedName(p), "Bravo");

    ASSERT_TRUE(write("a.corvane", "Alpha"));
    p.refreshUserPresets();
    EXPECT_EQ(p.userPresetName(0), "Alpha");
    EXPECT_EQ(p.lastPresetLoad(), 12);
    EXPECT_EQ(loadedName(p), "Bravo");

    // 'x' and two-byte letters: the last whole letter ends at byte 255.
    juce::String accented;
    for (int i = 0; i < 200; ++i)
        accented += juce::String::fromUTF8(u8"\u00E9");
    ASSERT_TRUE(write("c.corvane", "x" + accented));
    p.refreshUserPresets();
    sendMidi(p, {juce::MidiMessage::programChange(1, 14)});
    EXPECT_EQ(loadedName(p), "x" + accented.substring(0, 127));
}

// The snapshot of the last load is whole or nothing: while a load is under way it hands out
// neither the name the load is about to write nor its half-applied settings.
TEST(Midi, TheLoadSnapshotIsNothingWhileALoadIsUnderWay)
{
    ScopedHome home;
    PresetData bravo;
    bravo.name = "Bravo";
    bravo.masterLevel = 0.25f;
    ASSERT_TRUE(PresetManager::saveToFile(bravo, PresetManager::getPresetsDirectory().getChildFile("b.corvane")));
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 16);

    const auto before = p.presetLoadSnapshot();
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->what, CorvaneAudioProcessor::kLoadedNothing);
    EXPECT_EQ(before->userPresetName, "");

    bool snapshotDuringLoad = true;
    {
        AtLastParameter during(p, [&] { snapshotDuringLoad = p.presetLoadSnapshot().has_value(); });
        sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    }
    EXPECT_FALSE(snapshotDuringLoad);

    const auto after = p.presetLoadSnapshot();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->loadsDone, before->loadsDone + 1);
    EXPECT_EQ(after->what, 12);
    EXPECT_EQ(after->userPresetName, "Bravo");
    EXPECT_EQ(after->presetValues[corvane::params::kMasterLevel], 0.25f);
}

// Save as's record of its file as the loaded preset stands only if no load has begun since
// the settings were read: a program change since then stays the loaded preset.
TEST(Midi, ASavedFileIsRecordedOnlyIfNoLoadBeganSince)
{
    ScopedHome home;
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 16);
    const auto file = home.home.getChildFile("Mine.corvane");

    const struct
    {
        const char* when;
        std::function<void(std::uint32_t& loadsSeen)> between;
        bool recorded;
        int what;
    } rows[] = {
        {"nothing in between", [](std::uint32_t&) {}, true, CorvaneAudioProcessor::kLoadedFile},
        {"a program change in between", [&p](std::uint32_t&) { sendMidi(p, {juce::MidiMessage::programChange(1, 4)}); },
         false, 4},
        {"a program change under way at the capture",
         [&p](std::uint32_t& loadsSeen) {
             AtLastParameter during(p, [&] { loadsSeen = p.presetLoadsDone(); });
             sendMidi(p, {juce::MidiMessage::programChange(1, 7)});
         },
         false, 7},
    };
    for (const auto& row : rows)
    {
        sendMidi(p, {juce::MidiMessage::programChange(1, 0)});
        p.importedPresetName = "Earlier";
        p.savedPresetFile = juce::File();
        auto loadsSeen = p.presetLoadsDone();
        row.between(loadsSeen);
        const auto loads = p.presetLoadsDone();

        EXPECT_EQ(p.noteFileSaved("Mine", file, loadsSeen), row.recorded) << row.when;
        EXPECT_EQ(p.lastPresetLoad(), row.what) << row.when;
        EXPECT_EQ(p.presetLoadsDone(), loads + (row.recorded ? 1u : 0u)) << row.when;
        EXPECT_EQ(p.presetLoadsBegun(), p.presetLoadsDone()) << row.when;
        EXPECT_EQ(p.importedPresetName, row.recorded ? "Mine" : "Earlier") << row.when;
        EXPECT_EQ(p.savedPresetFile, row.recorded ? file : juce::File()) << row.when;
    }
}

TEST(Midi, MessagesActFromTheStartOfTheirBlock)
{
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 104, 127), 200);
    juce::AudioBuffer<float> buffer(2, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample(0, i, 0.5f), buffer.setSample(1, i, -0.25f);
    p.processBlock(buffer, midi);
    EXPECT_TRUE(p.engine.masterBypass);
    // Bypassed from sample 0, not only from the message's position.
    EXPECT_EQ(buffer.getSample(0, 0), 0.5f);
    EXPECT_EQ(buffer.getSample(1, 0), -0.25f);
    EXPECT_EQ(midi.getNumEvents(), 1);
}

} // namespace
