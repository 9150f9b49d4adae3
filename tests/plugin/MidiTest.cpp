#include "CorvanePresetManager.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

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

// A program change for a user file is picked up on the message thread; this is the
// timer's tick, run at once.
void sendProgramAndLoad(CorvaneAudioProcessor& p, int program)
{
    sendMidi(p, {juce::MidiMessage::programChange(1, program)});
    p.applyPendingUserPreset();
}

// Points the user's home, and with it the presets folder, at a fresh folder for one test,
// so a real user's presets are never touched.
struct ScopedHome
{
    juce::TemporaryFile holder;
    juce::File home = holder.getFile();
    juce::String previous = juce::String::fromUTF8(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "");

    ScopedHome()
    {
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }
};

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
        sendProgramAndLoad(p, program);
        EXPECT_EQ(allValues(p), unchanged) << program;
    }

    // One user file: program 12 loads it (a name-only file carries the record defaults,
    // engine B on Spring); program 13 is past the end.
    const auto folder = PresetManager::getPresetsDirectory();
    ASSERT_TRUE(folder.getChildFile("Mine.corvane").replaceWithText(R"({"name":"Mine","engineA":{"algo":9}})"));
    sendProgramAndLoad(p, 13);
    EXPECT_EQ(allValues(p), unchanged);
    sendMidi(p, {juce::MidiMessage::programChange(1, 12)});
    EXPECT_EQ(allValues(p), unchanged); // nothing is read on the audio thread
    p.applyPendingUserPreset();
    EXPECT_EQ(rawValue(p, "a_algo"), 9.0f);
    EXPECT_EQ(rawValue(p, "b_algo"), 0.0f);
    EXPECT_EQ(rawValue(p, "b_oct_enable"), 0.0f);
    EXPECT_EQ(rawValue(p, "master_bypass"), 1.0f);

    // A factory program after a user one in the same block wins: the file is not applied later.
    sendMidi(p, {juce::MidiMessage::programChange(1, 12), juce::MidiMessage::programChange(1, 0)});
    p.applyPendingUserPreset();
    EXPECT_EQ(rawValue(p, "a_algo"), 3.0f);

    // A user file that does not load leaves the sound alone; files of other extensions
    // are not counted.
    ASSERT_TRUE(folder.getChildFile("Mine.corvane").replaceWithText("[1, 2]"));
    ASSERT_TRUE(folder.getChildFile("notes.txt").replaceWithText(R"({"name":"text"})"));
    unchanged = allValues(p);
    sendProgramAndLoad(p, 12);
    sendProgramAndLoad(p, 13);
    EXPECT_EQ(allValues(p), unchanged);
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
