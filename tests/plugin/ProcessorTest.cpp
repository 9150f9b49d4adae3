#include "CorvanePresetManager.h"
#include "PluginProcessor.h"
#include "ScopedHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

void setParam(CorvaneAudioProcessor& p, const juce::String& id, float realValue)
{
    auto* param = p.apvts.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(realValue));
}

float rawValue(CorvaneAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

TEST(Processor, ParameterLayoutInHostOrder)
{
    CorvaneAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ(params.size(), 45);

    const char* suffixes[] = {"enable", "algo", "decay", "pot1", "pot2", "wet", "dry", "predelay", "damping", "lowcut",
        "highcut", "pan", "ext_feedback", "ext_lowend", "oct_enable", "oct_mode", "oct_level", "oct_dry", "oct_feedback"};
    const char* globals[] = {"routing", "spillover", "spill_fade_in", "spill_tail_ms", "midi_channel", "master_bypass",
        "master_level"};
    int index = 0;
    for (const char* prefix : {"a_", "b_"})
        for (const char* suffix : suffixes)
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[index++]);
            ASSERT_NE(withId, nullptr);
            EXPECT_EQ(withId->paramID, juce::String(prefix) + suffix);
        }
    for (const char* id : globals)
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(params[index++])->paramID, juce::String(id));

    EXPECT_EQ(p.apvts.getParameter("a_pot1")->getName(100), "Rev A Pot 1");
    EXPECT_EQ(p.apvts.getParameter("b_predelay")->getName(100), "Rev B Pre-Delay");
    EXPECT_EQ(p.apvts.getParameter("spill_tail_ms")->getName(100), "Spillover Tail Drain");

    // Defaults: Spring on A, Cathedral on B, both on, parallel.
    EXPECT_EQ(rawValue(p, "a_algo"), 0.0f);
    EXPECT_EQ(rawValue(p, "b_algo"), 3.0f);
    EXPECT_EQ(rawValue(p, "a_enable"), 1.0f);
    EXPECT_EQ(rawValue(p, "routing"), 0.0f);
    EXPECT_FLOAT_EQ(rawValue(p, "a_ext_feedback"), 0.45f);
    EXPECT_EQ(rawValue(p, "spill_fade_in"), 80.0f);
    EXPECT_EQ(rawValue(p, "spill_tail_ms"), 800.0f);
    EXPECT_EQ(rawValue(p, "master_level"), 1.0f);
    EXPECT_EQ(rawValue(p, "b_oct_mode"), 1.0f);
    EXPECT_EQ(CorvaneAudioProcessor::midiChannelNames.size(), 17);
    EXPECT_EQ(CorvaneAudioProcessor::midiChannelNames[16], "Channel 16");
}

TEST(Processor, FixedAnswers)
{
    CorvaneAudioProcessor p;
    EXPECT_EQ(p.getName(), "Corvane Reverb");
    EXPECT_EQ(p.getTailLengthSeconds(), 10.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), juce::String());
    EXPECT_EQ(CorvaneAudioProcessor::getPot1Label(6), "FREEZE");
    EXPECT_EQ(CorvaneAudioProcessor::getPot2Label(12), "MOD");
    EXPECT_EQ(CorvaneAudioProcessor::getPot1Label(0), "MOD RATE");
    EXPECT_EQ(CorvaneAudioProcessor::getPot2Label(-1), "MOD DEPTH");
    EXPECT_EQ(CorvaneAudioProcessor::getPot2Label(13), "MOD DEPTH");
}

TEST(Processor, BusLayouts)
{
    CorvaneAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Row { Set in, out; bool ok; };
    const Row rows[] = {
        {Set::stereo(), Set::stereo(), true}, {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), false}, {Set::stereo(), Set::mono(), false},
        {Set::disabled(), Set::stereo(), false}, {Set::create5point1(), Set::create5point1(), false},
    };
    for (const auto& r : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(r.in);
        layout.outputBuses.add(r.out);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), r.ok) << r.in.getDescription() << " -> " << r.out.getDescription();
    }
}

// A host may hand the processor channel counts its own layout check would refuse
// (a mono device feeding a stereo output): this one accepts any layout.
struct AnyLayoutProcessor : CorvaneAudioProcessor
{
    bool isBusesLayoutSupported(const BusesLayout&) const override { return true; }
};

class RenderFixture : public ::testing::Test
{
protected:
    void prepare(int ins, int outs)
    {
        processor.setPlayConfigDetails(ins, outs, 48000.0, 256);
        ASSERT_EQ(processor.getTotalNumInputChannels(), ins);
        ASSERT_EQ(processor.getTotalNumOutputChannels(), outs);
        processor.prepareToPlay(48000.0, 256);
    }

    AnyLayoutProcessor processor;
    juce::MidiBuffer midi;
};

TEST_F(RenderFixture, MasterBypassPassesInputExactly)
{
    prepare(2, 2);
    setParam(processor, "master_bypass", 1.0f);
    setParam(processor, "master_level", 0.3f);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample(0, i, std::sin(0.01f * i));
        buffer.setSample(1, i, std::cos(0.02f * i));
    }
    juce::AudioBuffer<float> copy(buffer);
    processor.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), copy.getSample(ch, i));
}

TEST_F(RenderFixture, MonoInputFeedsBothEngines)
{
    prepare(1, 2);
    // Dry only on both engines: the input reaches both outputs unchanged.
    for (const char* prefix : {"a_", "b_"})
        setParam(processor, juce::String(prefix) + "wet", 0.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    for (int i = 0; i < 256; ++i)
        buffer.setSample(0, i, 0.25f);
    buffer.setSample(1, 10, 99.0f); // an output-only channel starts cleared
    processor.processBlock(buffer, midi);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_NEAR(buffer.getSample(0, i), 0.25f, 1e-6f) << i;
        ASSERT_NEAR(buffer.getSample(1, i), 0.25f, 1e-6f) << i;
    }
}

TEST_F(RenderFixture, MonoOutputGetsTheLeftResult)
{
    prepare(1, 1);
    setParam(processor, "master_level", 0.5f);
    for (const char* prefix : {"a_", "b_"})
        setParam(processor, juce::String(prefix) + "wet", 0.0f);
    juce::AudioBuffer<float> buffer(1, 128);
    for (int i = 0; i < 128; ++i)
        buffer.setSample(0, i, 0.5f);
    processor.processBlock(buffer, midi);
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR(buffer.getSample(0, i), 0.25f, 1e-6f);
}

TEST_F(RenderFixture, BlockTransfersParametersEvenWhenEmpty)
{
    prepare(2, 2);
    juce::AudioBuffer<float> empty(2, 0);
    setParam(processor, "routing", 1.0f);
    setParam(processor, "master_level", 1.5f);
    setParam(processor, "master_bypass", 1.0f);
    processor.processBlock(empty, midi);
    EXPECT_EQ(processor.engine.routing, 1);
    EXPECT_EQ(processor.engine.masterLevel, 1.5f);
    EXPECT_TRUE(processor.engine.masterBypass);
    setParam(processor, "routing", 0.0f);
    processor.processBlock(empty, midi);
    EXPECT_EQ(processor.engine.routing, 0);

    // The spill tail time becomes the engines' normalised bypass tail.
    struct Row { bool spill; float ms; float tail; };
    const Row rows[] = {{true, 500, 0.01f}, {true, 800, 0.15689f}, {true, 10000, 1.0f}, {false, 800, 0.0f}, {false, 10000, 0.0f}};
    for (const auto& r : rows)
    {
        setParam(processor, "spillover", r.spill ? 1.0f : 0.0f);
        setParam(processor, "spill_tail_ms", r.ms);
        processor.processBlock(empty, midi);
        EXPECT_NEAR(processor.engine.slotA.params.tail, r.tail, 1e-4f) << r.ms;
        EXPECT_NEAR(processor.engine.slotB.params.tail, r.tail, 1e-4f) << r.ms;
    }
}

TEST_F(RenderFixture, NoOutputChannelsStillRuns)
{
    prepare(0, 0);
    juce::AudioBuffer<float> none(0, 64);
    processor.processBlock(none, midi);
    SUCCEED();
}

TEST(Processor, BlockBeforePrepareLeavesAudioAlone)
{
    CorvaneAudioProcessor p;
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 0);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.5f), buffer.setSample(1, i, -0.5f);
    p.processBlock(buffer, midi);
    EXPECT_EQ(buffer.getSample(0, 63), 0.5f);
    EXPECT_EQ(buffer.getSample(1, 63), -0.5f);
    EXPECT_EQ(rawValue(p, "master_level"), 0.0f); // MIDI still acts
}

// A real saved state (JUCE's own output, declaration included) with every parameter away
// from its default loads back to the same values and saves to the same bytes.
TEST(ProcessorState, RoundTrip)
{
    CorvaneAudioProcessor source;
    juce::Random random(7);
    for (auto* param : source.getParameters())
        param->setValueNotifyingHost(random.nextFloat());
    juce::MemoryBlock blob;
    source.getStateInformation(blob);
    ASSERT_GT(blob.getSize(), 8u);
    EXPECT_TRUE(juce::String::fromUTF8(static_cast<const char*>(blob.getData()) + 8, 5) == "<?xml");

    CorvaneAudioProcessor target, defaults;
    target.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    int differing = 0;
    for (auto* param : source.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        EXPECT_EQ(rawValue(target, id), rawValue(source, id)) << id;
        differing += rawValue(target, id) != rawValue(defaults, id) ? 1 : 0;
    }
    EXPECT_GE(differing, 40);
    juce::MemoryBlock again;
    target.getStateInformation(again);
    EXPECT_TRUE(again == blob);
}

TEST(ProcessorState, BadBlobsChangeNothingUnsafe)
{
    auto blobFromXml = [](const juce::String& xmlText) {
        juce::MemoryBlock mb;
        if (auto xml = juce::parseXML(xmlText))
            juce::AudioProcessor::copyXmlToBinary(*xml, mb);
        return mb;
    };

    juce::MemoryBlock truncated;
    {
        CorvaneAudioProcessor p;
        p.getStateInformation(truncated);
        truncated.setSize(truncated.getSize() / 2);
    }
    juce::MemoryBlock garbage;
    for (int i = 0; i < 1000; ++i)
        garbage.append("\x13\x37\xff\x00", 4);

    const juce::MemoryBlock blobs[] = {
        juce::MemoryBlock(),
        garbage,
        truncated,
        blobFromXml("<Other><PARAM id=\"a_decay\" value=\"0.9\"/></Other>"),
    };
    for (const auto& blob : blobs)
    {
        CorvaneAudioProcessor p;
        setParam(p, "a_decay", 0.25f);
        setParam(p, "master_level", 1.5f);
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_FLOAT_EQ(rawValue(p, "a_decay"), 0.25f);
        EXPECT_FLOAT_EQ(rawValue(p, "master_level"), 1.5f);
        EXPECT_FLOAT_EQ(rawValue(p, "a_wet"), 0.5f);
    }

    // Valid values in an otherwise odd blob are taken; out-of-range ones are clamped.
    CorvaneAudioProcessor p;
    const auto blob = blobFromXml(
        "<Parameters><PARAM id=\"a_decay\" value=\"0.75\"/><PARAM id=\"master_level\" value=\"7\"/>"
        "<PARAM id=\"bogus\" value=\"1\"/></Parameters>");
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(rawValue(p, "a_decay"), 0.75f);
    EXPECT_EQ(rawValue(p, "master_level"), 2.0f);
}

// A blob laid out as copyXmlToBinary lays it out, around any bytes at all.
juce::MemoryBlock rawBlob(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

std::string repeated(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Blobs found by fuzzing and their neighbours. Each row: what the current a_decay (0.25)
// and master_level (1.5) become. A refused blob changes nothing; an accepted one sets
// every parameter it does not name to its default (0.5 and 1.0 here). Whatever a blob
// does, the state saved afterwards must load back to exactly the values that run.
TEST(ProcessorState, FuzzFoundBlobsAreSafe)
{
    struct Row
    {
        const char* what;
        std::string text;
        float decay, level;
    };
    const std::string ok = "<PARAM id=\"a_decay\" value=\"0.75\"/>";
    const Row rows[] = {
        {"nested 100000 deep (stack overflow)", "<Parameters>" + repeated("<a>", 100000) + repeated("</a>", 100000) + "</Parameters>", 0.25f, 1.5f},
        {"nested 30000 deep, under the size cap", "<Parameters>" + repeated("<a>", 30000) + repeated("</a>", 30000) + "</Parameters>", 0.25f, 1.5f},
        {"nested a little too deep", "<Parameters>" + ok + repeated("<a>", 8) + repeated("</a>", 8) + "</Parameters>", 0.25f, 1.5f},
        {"instruction then text (endless loop)", "<Parameters><?a?>x</Parameters>", 0.25f, 1.5f},
        {"instruction inside", "<Parameters>" + ok + "<?a?></Parameters>", 0.25f, 1.5f},
        {"instruction after a stray quote (endless loop)", "<a><b\"<?x?>\"/></a>", 0.25f, 1.5f},
        {"instruction after a spaced stray quote (endless loop)", "<a><b \"<?x?>\"/></a>", 0.25f, 1.5f},
        {"instruction after an unquoted value (endless loop)", "<a><b c=d\"<?x?>\"/></a>", 0.25f, 1.5f},
        {"instruction after an unquoted value in our root (endless loop)", "<Parameters><P a=b\"<?x?>\"/></Parameters>", 0.25f, 1.5f},
        {"comment inside", "<Parameters>" + ok + "<!-- c --></Parameters>", 0.25f, 1.5f},
        {"CDATA inside", "<Parameters>" + ok + "<![CDATA[x]]></Parameters>", 0.25f, 1.5f},
        {"text inside", "<Parameters>" + ok + "x</Parameters>", 0.25f, 1.5f},
        {"DOCTYPE", "<!DOCTYPE Parameters [<!ENTITY e \"x\">]><Parameters>" + ok + "</Parameters>", 0.25f, 1.5f},
        {"unknown entity", "<Parameters><PARAM id=\"a_decay\" value=\"&e;\"/></Parameters>", 0.25f, 1.5f},
        {"end tag of another element", "<Parameters>" + ok + "<a></b></Parameters>", 0.25f, 1.5f},
        {"something after the root", "<Parameters>" + ok + "</Parameters><Parameters/>", 0.25f, 1.5f},
        {"lead byte at the end (over-read)", "<a>\xff", 0.25f, 1.5f},
        {"lead byte at the end of a state", "<Parameters>" + ok + "</Parameters>\xc3", 0.25f, 1.5f},
        {"overlong UTF-8", "<Parameters>" + ok + "<PARAM id=\"x\xc0\xafy\" value=\"1\"/></Parameters>", 0.25f, 1.5f},
        {"unterminated tag", "<Parameters>" + ok + "<PARAM id=", 0.25f, 1.5f},
        {"more closing than opening tags", "<Parameters>" + ok + "</Parameters></Parameters>", 0.25f, 1.5f},
        {"too large", "<Parameters>" + ok + std::string(300 * 1024, ' ') + "</Parameters>", 0.25f, 1.5f},
        {"unknown id only", "<Parameters><PARAM id=\"no_such\" value=\"0.9\"/></Parameters>", 0.5f, 1.0f},
        {"values not finite", "<Parameters><PARAM id=\"master_level\" value=\"nan\"/><PARAM id=\"a_decay\" value=\"inf\"/></Parameters>", 0.5f, 1.0f},
        {"value a word", "<Parameters><PARAM id=\"master_level\" value=\"banana\"/></Parameters>", 0.5f, 1.0f},
        {"other tag with a NaN", "<Parameters><X id=\"master_level\" value=\"nan\"/>" + ok + "</Parameters>", 0.75f, 1.0f},
        {"other tag with a number", "<Parameters><X id=\"master_level\" value=\"0.5\"/></Parameters>", 0.5f, 1.0f},
        {"id twice", "<Parameters><PARAM id=\"a_decay\" id=\"master_level\" value=\"0.9\"/></Parameters>", 0.5f, 1.0f},
        {"value twice", "<Parameters><PARAM id=\"master_level\" value=\"0.5\" value=\"1.9\"/></Parameters>", 0.5f, 1.0f},
        {"the same id twice", "<Parameters><PARAM id=\"master_level\" value=\"0.5\"/><PARAM id=\"master_level\" value=\"1.9\"/></Parameters>", 0.5f, 0.5f},
        {"nested PARAM", "<Parameters><G><PARAM id=\"master_level\" value=\"0.5\"/></G></Parameters>", 0.5f, 1.0f},
        {"leading declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters>" + ok + "</Parameters>", 0.75f, 1.0f},
        {"quoted > in a value", "<Parameters><PARAM id=\"master_level\" value=\"0.5\" note=\"a>b\"/>" + ok + "</Parameters>", 0.75f, 0.5f},
        {"single quotes, entities, spaces", "<Parameters >\n <PARAM id = 'master&#95;level' value='&#x31;.25'/>\t<PARAM value=\"0.75\" id=\"a_decay\" ></PARAM></Parameters >", 0.75f, 1.25f},
    };

    for (const auto& row : rows)
    {
        CorvaneAudioProcessor p;
        setParam(p, "a_decay", 0.25f);
        setParam(p, "master_level", 1.5f);
        const auto blob = rawBlob(row.text);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_FLOAT_EQ(rawValue(p, "a_decay"), row.decay) << row.what;
        EXPECT_FLOAT_EQ(rawValue(p, "master_level"), row.level) << row.what;
        std::cout << "  " << row.what << ": " << juce::String(ms, 3) << " ms\n";

        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_NE(savedXml, nullptr) << row.what;
        EXPECT_EQ(savedXml->getNumChildElements(), 45) << row.what;
        CorvaneAudioProcessor reloaded;
        reloaded.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
        for (const auto* param : p.getParameters())
        {
            const auto id = dynamic_cast<const juce::AudioProcessorParameterWithID*>(param)->paramID;
            ASSERT_TRUE(std::isfinite(rawValue(p, id))) << row.what << " " << id;
            EXPECT_EQ(rawValue(reloaded, id), rawValue(p, id)) << row.what << " " << id;
        }
    }
}

juce::AudioBuffer<float> noise(int numSamples, juce::uint32 seed, float amplitude)
{
    juce::Random random(static_cast<juce::int64>(seed));
    juce::AudioBuffer<float> buffer(2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// A saved state that names only some parameters sounds the same whatever ran before it:
// the others take their defaults, not the values the processor happened to hold.
TEST(ProcessorState, PartialStateSoundsTheSameWhateverRanBefore)
{
    const std::string text = "<Parameters><PARAM id=\"a_algo\" value=\"7\"/><PARAM id=\"a_decay\" value=\"0.8\"/>"
                             "<PARAM id=\"b_wet\" value=\"0.3\"/></Parameters>";
    const auto blob = rawBlob(text);
    const auto input = noise(4096, 3, 0.5f);

    juce::AudioBuffer<float> outputs[2];
    juce::MemoryBlock saved[2];
    for (int run = 0; run < 2; ++run)
    {
        CorvaneAudioProcessor p;
        if (run == 1)
        {
            // Something else entirely ran first.
            juce::Random random(11);
            for (auto* param : p.getParameters())
                param->setValueNotifyingHost(random.nextFloat());
            p.prepareToPlay(44100.0, 512);
            auto before = input;
            juce::MidiBuffer midi;
            p.processBlock(before, midi);
        }
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        p.prepareToPlay(48000.0, 512);
        outputs[run] = input;
        juce::MidiBuffer midi;
        p.processBlock(outputs[run], midi);
        p.getStateInformation(saved[run]);
        EXPECT_EQ(rawValue(p, "a_decay"), 0.8f);
    }
    EXPECT_TRUE(saved[0] == saved[1]);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(outputs[0].getSample(ch, i), outputs[1].getSample(ch, i)) << "channel " << ch << " sample " << i;
}

// A prepare (every start of the audio device) starts the engine afresh: the same settings and
// input sound the same, bit for bit, whatever ran before. Here engine A was switched off
// without a tail before, and the settings start it off with one; it is switched on later.
TEST(ProcessorRender, APrepareSoundsTheSameWhateverRanBefore)
{
    const auto input = noise(48128, 5, 0.3f); // 94 blocks
    juce::AudioBuffer<float> outputs[2];
    for (int run = 0; run < 2; ++run)
    {
        CorvaneAudioProcessor p;
        juce::MidiBuffer midi;
        if (run == 1)
        {
            p.prepareToPlay(48000.0, 512);
            setParam(p, "routing", 1.0f);
            setParam(p, "spillover", 0.0f);
            auto played = input;
            p.processBlock(played, midi);
            setParam(p, "a_enable", 0.0f);
            p.processBlock(played, midi);
            for (auto* param : p.getParameters())
                param->setValueNotifyingHost(param->getDefaultValue());
        }
        p.prepareToPlay(48000.0, 512);
        setParam(p, "routing", 1.0f);
        setParam(p, "a_oct_enable", 1.0f);
        setParam(p, "a_enable", 0.0f);
        outputs[run] = input;
        for (int start = 0; start < input.getNumSamples(); start += 512)
        {
            if (start == 24064)
                setParam(p, "a_enable", 1.0f);
            juce::AudioBuffer<float> block(outputs[run].getArrayOfWritePointers(), 2, start, 512);
            p.processBlock(block, midi);
        }
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ(outputs[0].getSample(ch, i), outputs[1].getSample(ch, i)) << "channel " << ch << " sample " << i;
}

void loadFactory(CorvaneAudioProcessor& p, int index)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::programChange(1, index), 0);
    juce::AudioBuffer<float> none(2, 0);
    p.processBlock(none, midi);
}

// The block size a host picks must not change the sound: the same input in random block
// sizes gives the same output, bit for bit, as one large block.
TEST(ProcessorRender, BlockSizeDoesNotChangeTheOutput)
{
    constexpr int kLength = 48000;
    for (int preset : {-1, 0, 2, 10})
    {
        const auto input = noise(kLength, 7u + static_cast<juce::uint32>(preset + 1), 0.5f);

        CorvaneAudioProcessor whole;
        whole.prepareToPlay(48000.0, kLength);
        if (preset >= 0)
            loadFactory(whole, preset);
        auto wholeOut = input;
        juce::MidiBuffer midi;
        whole.processBlock(wholeOut, midi);

        CorvaneAudioProcessor pieces;
        pieces.prepareToPlay(48000.0, 1024);
        if (preset >= 0)
            loadFactory(pieces, preset);
        juce::Random random(99);
        for (int start = 0; start < kLength;)
        {
            const int n = std::min(kLength - start, 1 + random.nextInt(1024));
            juce::AudioBuffer<float> block(2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, input, ch, start, n);
            pieces.processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(block.getSample(ch, i), wholeOut.getSample(ch, start + i))
                        << "preset " << preset << " channel " << ch << " sample " << start + i;
            start += n;
        }
    }
}

// A change taken through processBlock (a parameter, or a program change in the block's
// MIDI) on a steady 440 Hz tone, as one row of a click table.
struct ChangeRow
{
    std::string name;
    std::function<void(CorvaneAudioProcessor&)> setup;
    std::function<void(CorvaneAudioProcessor&, juce::MidiBuffer&)> act;
    // Earlier changes, each taken `samples` before `act`; a block one falls inside is
    // processed in parts, as a host with shorter blocks would.
    struct Earlier
    {
        long samples;
        std::function<void(CorvaneAudioProcessor&)> change;
    };
    std::vector<Earlier> earlier = {};
    // Into an algorithm whose modulation takes seconds: its own steady second difference
    // swings over the cycle, so the steady sound after the change is taken over 1 to 7 s.
    bool slowModulation = false;
    // Above 48 kHz the echoes are held too (a change of what a reverb hears).
    bool echoesAtHighRate = false;
    // Changes in quick succession: when above 0, everything is measured from the first change
    // (the earliest earlier one) against the steady sound before it and well after the act,
    // the largest step and second difference over this many samples from it as well as in the
    // 256 samples after each change, and no twin is run (ending the ramps would end fades that
    // a later change waits for).
    long span = 0;
};

struct ChangeOutcome
{
    // Per channel: the largest sample step in the 50 blocks from the change, over the larger
    // largest step of the steady sound before the change and in the 24 blocks after those.
    float ratio[2] = {};
    // The same for the second difference y[n] - 2y[n-1] + y[n-2], over the 256 samples from
    // the change: a sample that leaves the path and comes back hides among the tone's own steps.
    float bendRatio[2] = {};
    // The second difference again, from 256 samples to 400 ms after the change: a cut in what
    // a reverb hears comes back in its echoes, tens of milliseconds later.
    float echoBendRatio[2] = {};
    // The first sample, from 512 after the change, where the output differs from a twin
    // processor whose engine ended its ramps as soon as the change reached it (-1: none).
    long firstDifference = -1;
    // A routing ramp feeds engine B a blend of both paths, so its reverb state differs from
    // the twin's for good (the twin ends one still running or pending at the change too):
    // there, every ramp must be over 512 samples after the change.
    bool routingChanged = false;
    bool rampsOver = false;
    // For a row with a span (where ratio and bendRatio are those of the 256 samples after each
    // change): the largest step and second difference over the span.
    float spanRatio[2] = {};
    float spanBendRatio[2] = {};
};

// At 48 kHz; at a higher rate every length in samples or blocks scales with it.
constexpr int kChangeBlock = 256;
constexpr int kChangeActionBlock = 226;
// From the change: the window of its echoes, and the steady sound a second later.
constexpr long kEchoWindowStart = 256;
constexpr long kEchoWindowEnd = 19200;
constexpr long kSteadyAgainStart = 48000;
constexpr long kSteadyAgainEnd = 60000;
constexpr long kSlowSteadyAgainEnd = 336000;
// A row with a span: the steady sound well after the last change (the act), past any span
// of up to 1.25 s, which starts at or before it.
constexpr long kSpanSteadyAgainStart = 60000;
constexpr long kSpanSteadyAgainEnd = 72000;

// Renders the click-table rows. Two processors are made once and prepared afresh for each
// row (a prepare starts the engine from scratch), with every parameter at its default:
// making them anew for each row would spend most of the time mapping their memory (a prepare
// leaves nothing of the row before). At a higher rate, with every length scaled, only the step
// is measured (and the echoes, for a row that asks) and the twin is not run: fades the engine
// keeps in samples (the spill's 256) read high against a tone whose own second difference is
// 16 times smaller at 192 kHz.
class ChangeRenderer
{
public:
    explicit ChangeRenderer(double rate = 48000.0) : rate(rate), scale(static_cast<int>(rate / 48000.0)) {}

    bool stepOnly() const { return scale > 1; }

    ChangeOutcome measure(const ChangeRow& row)
    {
        const int kChangeBlocks = 50 * scale;
        const int kSteadyBlocks = 75 * scale;
        // A span starts at the first change: the act moves later by as many whole blocks as the
        // earliest change comes before it, so the sound before that has built up as long.
        const bool span = row.span > 0;
        long firstBefore = 0;
        for (const auto& earlier : row.earlier)
            firstBefore = std::max(firstBefore, earlier.samples * scale);
        const int actionBlock = kChangeActionBlock * scale + (span ? static_cast<int>((firstBefore + kChangeBlock - 1) / kChangeBlock) : 0);
        const long changeStart = static_cast<long>(actionBlock) * kChangeBlock;
        const long firstChange = changeStart - (span ? firstBefore : 0);
        const long settled = changeStart + 512 * scale;
        const long steadyAgainEnd = (row.slowModulation ? kSlowSteadyAgainEnd : (span ? kSpanSteadyAgainEnd : kSteadyAgainEnd)) * scale;
        const bool echoes = !stepOnly() || row.echoesAtHighRate;
        const int totalBlocks = echoes || span ? actionBlock + static_cast<int>(steadyAgainEnd / kChangeBlock) + 1
                                               : actionBlock + kChangeBlocks + 24 * scale;
        // At block 226 the tone is at a third of its period: a step in any gain shows.
        const double sampleRate = rate;
        const auto tone = [sampleRate](long n) { return 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 440.0 * n / sampleRate)); };

        juce::AudioBuffer<float> empty(2, 0);
        for (auto* q : {p.get(), twin.get()})
        {
            for (auto* param : q->getParameters())
                param->setValueNotifyingHost(param->getDefaultValue());
            q->prepareToPlay(rate, kChangeBlock);
            row.setup(*q);
            juce::MidiBuffer noMidi;
            q->processBlock(empty, noMidi);
        }
        float prev[2] = {}, prevStep[2] = {}, steady[2] = {}, atChange[2] = {};
        float steadyBend[2] = {}, steadyBendAgain[2] = {}, bendAtChange[2] = {}, bendInEchoes[2] = {};
        float spanSteady[2] = {}, spanSteadyBend[2] = {}, spanStep[2] = {}, spanBend[2] = {}, atChanges[2] = {}, bendAtChanges[2] = {};
        ChangeOutcome outcome;
        for (int b = 0; b < totalBlocks; ++b)
        {
            juce::AudioBuffer<float> out(2, kChangeBlock), twinOut(2, kChangeBlock);
            for (int i = 0; i < kChangeBlock; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    out.setSample(ch, i, tone(static_cast<long>(b) * kChangeBlock + i));
            twinOut.makeCopyOf(out);
            juce::MidiBuffer midi, twinMidi;
            const int routingBefore = p->engine.routing;
            const bool routingGlided = p->engine.routingFade > 0.0f || p->engine.routing != p->engine.routingNow;
            // The earlier changes falling inside this block, by their offset in it.
            std::vector<std::pair<int, const ChangeRow::Earlier*>> splits;
            for (const auto& earlier : row.earlier)
            {
                const long at = changeStart - earlier.samples * scale - static_cast<long>(b) * kChangeBlock;
                if (at >= 0 && at < kChangeBlock)
                    splits.emplace_back(static_cast<int>(at), &earlier);
            }
            std::stable_sort(splits.begin(), splits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            const bool beforeHere = !splits.empty();
            if (beforeHere)
            {
                for (auto [q, buffer] : {std::pair {p.get(), &out}, std::pair {twin.get(), &twinOut}})
                {
                    if (span && q == twin.get())
                        continue;
                    juce::MidiBuffer noMidi;
                    int from = 0;
                    for (const auto& [at, earlier] : splits)
                    {
                        juce::AudioBuffer<float> part(buffer->getArrayOfWritePointers(), 2, from, at - from);
                        q->processBlock(part, noMidi);
                        earlier->change(*q);
                        from = at;
                    }
                    juce::AudioBuffer<float> rest(buffer->getArrayOfWritePointers(), 2, from, kChangeBlock - from);
                    q->processBlock(rest, noMidi);
                }
            }
            if (b == actionBlock)
            {
                row.act(*p, midi);
            }
            if (b == actionBlock && !span)
            {
                row.act(*twin, twinMidi);
                // The twin takes the change before its first sample, with no ramp.
                twin->processBlock(empty, twinMidi);
                twin->engine.FinishRamps();
                twinMidi.clear();
            }
            if (!beforeHere)
                p->processBlock(out, midi);
            if (b == actionBlock)
                outcome.routingChanged = p->engine.routing != routingBefore || routingGlided;
            // After a routing change the twin has nothing more to show.
            const bool twinRuns = !outcome.routingChanged && !stepOnly() && !span;
            if (twinRuns && !beforeHere)
                twin->processBlock(twinOut, twinMidi);
            if (b == actionBlock + scale)
            {
                const auto& e = p->engine;
                outcome.rampsOver = e.routingFade == 0.0f && !e.MixGlides() && e.levelSamplesLeft == 0
                    && e.slotA.glideFade == 0.0f && e.slotB.glideFade == 0.0f;
            }
            for (int i = 0; i < kChangeBlock; ++i)
            {
                const long n = static_cast<long>(b) * kChangeBlock + i;
                const long fromChange = n - changeStart;
                const bool steadyBefore = b >= actionBlock - kSteadyBlocks && b < actionBlock;
                const bool steadyAfterChange = b >= actionBlock + kChangeBlocks && b < actionBlock + kChangeBlocks + 24 * scale;
                const bool steadyAgain = fromChange >= kSteadyAgainStart * scale && fromChange < steadyAgainEnd;
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float v = out.getSample(ch, i);
                    const float signedStep = v - prev[ch];
                    const float step = std::fabs(signedStep);
                    const float bend = std::fabs(signedStep - prevStep[ch]);
                    prev[ch] = v;
                    prevStep[ch] = signedStep;
                    if (fromChange >= 0 && fromChange < 256 * scale)
                        bendAtChange[ch] = std::max(bendAtChange[ch], bend);
                    if (fromChange >= kEchoWindowStart * scale && fromChange < kEchoWindowEnd * scale)
                        bendInEchoes[ch] = std::max(bendInEchoes[ch], bend);
                    if (b >= actionBlock && b < actionBlock + kChangeBlocks)
                        atChange[ch] = std::max(atChange[ch], step);
                    if (steadyBefore || steadyAfterChange)
                    {
                        steady[ch] = std::max(steady[ch], step);
                        steadyBend[ch] = std::max(steadyBend[ch], bend);
                    }
                    if (steadyBefore || steadyAgain)
                        steadyBendAgain[ch] = std::max(steadyBendAgain[ch], bend);
                    if (twinRuns && n >= settled && v != twinOut.getSample(ch, i) && outcome.firstDifference < 0)
                        outcome.firstDifference = n;
                    if (!span)
                        continue;
                    if ((n >= firstChange - kSteadyBlocks * kChangeBlock && n < firstChange)
                        || (fromChange >= kSpanSteadyAgainStart * scale && fromChange < steadyAgainEnd))
                    {
                        spanSteady[ch] = std::max(spanSteady[ch], step);
                        spanSteadyBend[ch] = std::max(spanSteadyBend[ch], bend);
                    }
                    if (n >= firstChange && n < firstChange + row.span * scale)
                    {
                        spanStep[ch] = std::max(spanStep[ch], step);
                        spanBend[ch] = std::max(spanBend[ch], bend);
                    }
                    bool atAChange = fromChange >= 0 && fromChange < 256 * scale;
                    for (const auto& earlier : row.earlier)
                    {
                        const long since = fromChange + earlier.samples * scale;
                        atAChange = atAChange || (since >= 0 && since < 256 * scale);
                    }
                    if (atAChange)
                    {
                        atChanges[ch] = std::max(atChanges[ch], step);
                        bendAtChanges[ch] = std::max(bendAtChanges[ch], bend);
                    }
                }
            }
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            outcome.ratio[ch] = atChange[ch] / steady[ch];
            outcome.bendRatio[ch] = stepOnly() ? 0.0f : bendAtChange[ch] / steadyBend[ch];
            outcome.echoBendRatio[ch] = echoes ? bendInEchoes[ch] / steadyBendAgain[ch] : 0.0f;
            if (!span)
                continue;
            outcome.ratio[ch] = atChanges[ch] / spanSteady[ch];
            outcome.bendRatio[ch] = stepOnly() ? 0.0f : bendAtChanges[ch] / spanSteadyBend[ch];
            outcome.echoBendRatio[ch] = echoes ? bendInEchoes[ch] / spanSteadyBend[ch] : 0.0f;
            outcome.spanRatio[ch] = spanStep[ch] / spanSteady[ch];
            outcome.spanBendRatio[ch] = stepOnly() ? 0.0f : spanBend[ch] / spanSteadyBend[ch];
        }
        return outcome;
    }

private:
    double rate;
    int scale;
    std::unique_ptr<CorvaneAudioProcessor> p = std::make_unique<CorvaneAudioProcessor>();
    std::unique_ptr<CorvaneAudioProcessor> twin = std::make_unique<CorvaneAudioProcessor>();
};

constexpr float kStepLimit = 2.0f;
constexpr float kBendLimit = 3.0f;
// Over a span of changes in quick succession: a new algorithm's swell raises the step as much
// as the second difference, where a click raises the second difference far more.
constexpr float kSpanStepLimit = 3.0f;

void expectNoStepAndExactSettling(const ChangeRow& row, const ChangeOutcome& outcome, bool stepOnly)
{
    const char* channels[] = {"left", "right"};
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_LE(outcome.ratio[ch], kStepLimit) << row.name << ": " << channels[ch] << " " << outcome.ratio[ch] << " times the steady step";
        EXPECT_LE(outcome.bendRatio[ch], kBendLimit)
            << row.name << ": " << channels[ch] << " " << outcome.bendRatio[ch] << " times the steady second difference";
        EXPECT_LE(outcome.echoBendRatio[ch], kBendLimit)
            << row.name << ": " << channels[ch] << " " << outcome.echoBendRatio[ch] << " times the steady second difference in the echoes";
        EXPECT_LE(outcome.spanRatio[ch], kSpanStepLimit)
            << row.name << ": " << channels[ch] << " " << outcome.spanRatio[ch] << " times the steady step over the span";
        EXPECT_LE(outcome.spanBendRatio[ch], kBendLimit)
            << row.name << ": " << channels[ch] << " " << outcome.spanBendRatio[ch] << " times the steady second difference over the span";
    }
    if (row.span > 0)
        return;
    if (outcome.routingChanged)
    {
        EXPECT_TRUE(outcome.rampsOver) << row.name;
    }
    else if (!stepOnly)
    {
        EXPECT_EQ(outcome.firstDifference, -1) << row.name;
    }
}

// Checks every row of a click table and prints, for each measure, the rows over its limit
// and the worst row per channel.
void checkChangeTable(const std::vector<ChangeRow>& rows, double rate = 48000.0)
{
    struct Measure
    {
        const char* name;
        float limit;
        int over = 0;
        float worst[2] = {};
        std::string worstRow[2];
    };
    Measure measures[] = {{"step", kStepLimit, 0, {}, {}}, {"second difference", kBendLimit, 0, {}, {}},
        {"second difference in the echoes", kBendLimit, 0, {}, {}}, {"step over the span", kSpanStepLimit, 0, {}, {}},
        {"second difference over the span", kBendLimit, 0, {}, {}}};
    const bool spans = std::any_of(rows.begin(), rows.end(), [](const ChangeRow& row) { return row.span > 0; });
    const int numMeasures = spans ? 5 : 3;
    ChangeRenderer renderer(rate);
    for (const auto& row : rows)
    {
        const auto outcome = renderer.measure(row);
        expectNoStepAndExactSettling(row, outcome, renderer.stepOnly());
        const float* ratios[] = {outcome.ratio, outcome.bendRatio, outcome.echoBendRatio, outcome.spanRatio, outcome.spanBendRatio};
        for (int m = 0; m < numMeasures; ++m)
        {
            auto& measure = measures[m];
            for (int ch = 0; ch < 2; ++ch)
                if (ratios[m][ch] > measure.worst[ch])
                {
                    measure.worst[ch] = ratios[m][ch];
                    measure.worstRow[ch] = row.name;
                }
            measure.over += ratios[m][0] > measure.limit || ratios[m][1] > measure.limit;
        }
    }
    for (int m = 0; m < numMeasures; ++m)
    {
        const auto& measure = measures[m];
        std::cout << rate << " Hz, " << measure.name << ": " << measure.over << " of " << rows.size() << " changes over "
                  << measure.limit << "x; worst left " << measure.worst[0] << " (" << measure.worstRow[0]
                  << "), worst right " << measure.worst[1] << " (" << measure.worstRow[1] << ")\n";
    }
}

std::function<void(CorvaneAudioProcessor&, juce::MidiBuffer&)> programChange(int index)
{
    return [index](CorvaneAudioProcessor&, juce::MidiBuffer& midi) { midi.addEvent(juce::MidiMessage::programChange(1, index), 0); };
}

// Both engines loud in the wet and quiet in the dry, so that a cut in either path shows, in
// the routing and spillover mode given, with `more` set after.
std::function<void(CorvaneAudioProcessor&)> loudSetup(int routing, int spill, std::vector<std::pair<juce::String, float>> more = {})
{
    return [=](CorvaneAudioProcessor& p) {
        setParam(p, "routing", static_cast<float>(routing));
        setParam(p, "spillover", static_cast<float>(spill));
        for (const char* engine : {"a_", "b_"})
        {
            setParam(p, juce::String(engine) + "wet", 1.0f);
            setParam(p, juce::String(engine) + "dry", 0.5f);
        }
        for (const auto& [id, value] : more)
            setParam(p, id, value);
    };
}

std::string placeName(int routing, int spill)
{
    return std::string(routing == 1 ? ", series" : ", parallel") + (spill == 1 ? "" : ", no spillover");
}

std::string gapName(long gap)
{
    return gap == 128 ? "one block" : (gap == 4800 ? "0.1 s" : "0.4 s");
}

// The largest sample step stays within twice the steady one, the largest second difference
// within three times, and 512 samples later the output equals, bit for bit, the twin's.
TEST(ProcessorRender, ChangesMidToneMakeNoStepAndSettleExactly)
{
    const auto series = [](CorvaneAudioProcessor& p) { setParam(p, "routing", 1.0f); };
    const auto parallel = [](CorvaneAudioProcessor&) {};
    // The series programs start from series routing, so the change is the octave and the
    // engine settings, not a routing ramp (which leaves engine B's tail its own for good).
    std::vector<ChangeRow> rows = {
        {"program 0", series, programChange(0)},
        {"program 2", series, programChange(2)},
        {"program 3", parallel, programChange(3)},
        {"program 11", parallel, programChange(11)},
        {"a_oct_enable on", parallel, [](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, "a_oct_enable", 1.0f); }},
        {"b_oct_enable on, down", parallel,
            [](CorvaneAudioProcessor& p, juce::MidiBuffer&) {
                setParam(p, "b_oct_mode", 0.0f);
                setParam(p, "b_oct_enable", 1.0f);
            }},
        {"a_enable off in series, dry 0.5",
            [](CorvaneAudioProcessor& p) {
                setParam(p, "routing", 1.0f);
                setParam(p, "a_dry", 0.5f);
                setParam(p, "a_wet", 1.0f);
            },
            [](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, "a_enable", 0.0f); }},
    };

    // An engine switched on or off, and its octave stage, with loud wet and quiet dry in both
    // engines so that a cut in either path shows: in parallel and in series, with a bypass tail
    // (spillover on) and without one.
    for (int routing = 0; routing < 2; ++routing)
        for (int spill = 0; spill < 2; ++spill)
        {
            const auto loud = [=](std::vector<std::pair<juce::String, float>> more) { return loudSetup(routing, spill, more); };
            const auto set = [](const char* id, float value) {
                return [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, id, value); };
            };
            const std::string where = placeName(routing, spill);
            rows.push_back({"a_enable on with its octave on" + where, loud({{"a_oct_enable", 1.0f}, {"a_enable", 0.0f}}), set("a_enable", 1.0f)});
            rows.push_back({"a_enable off with its octave on" + where, loud({{"a_oct_enable", 1.0f}}), set("a_enable", 0.0f)});
            rows.push_back({"b_enable off" + where, loud({}), set("b_enable", 0.0f)});
            rows.push_back({"a_oct_enable off" + where, loud({{"a_oct_enable", 1.0f}}), set("a_oct_enable", 0.0f)});
            rows.push_back({"a_dry 0.5 to 0" + where, loud({}), set("a_dry", 0.0f)});
            rows.push_back({"a_enable off" + where, loud({}), set("a_enable", 0.0f)});
        }

    // The octave stage switched on again after it has run (on, play, off, play, on), in
    // every mode, in either engine, in parallel and in series.
    for (const char* routing : {"0", "1"})
        for (const char* engine : {"a", "b"})
            for (int mode = 0; mode < 3; ++mode)
            {
                const juce::String id = juce::String(engine) + "_oct_enable";
                const juce::String modeId = juce::String(engine) + "_oct_mode";
                rows.push_back({(id + " on again, mode " + juce::String(mode) + ", routing " + routing).toStdString(),
                    [=](CorvaneAudioProcessor& p) {
                        setParam(p, "routing", juce::String(routing).getFloatValue());
                        setParam(p, modeId, static_cast<float>(mode));
                        setParam(p, id, 1.0f);
                        // Switched off after 0.2 s of a loud 1.2 kHz tone: much for the stage to hold.
                        juce::MidiBuffer noMidi;
                        for (int b = 0; b < 38; ++b)
                        {
                            juce::AudioBuffer<float> buffer(2, kChangeBlock);
                            for (int i = 0; i < kChangeBlock; ++i)
                                for (int ch = 0; ch < 2; ++ch)
                                    buffer.setSample(ch, i,
                                        0.9f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1200.0 * (b * kChangeBlock + i) / 48000.0)));
                            p.processBlock(buffer, noMidi);
                        }
                        setParam(p, id, 0.0f);
                    },
                    [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, id, 1.0f); }});
            }

    checkChangeTable(rows);
}

// An engine switched on again after it ran: with its bypass tail still ringing or its wet
// faded out without one, with its cut filters at rest or engaged, 0.4 s after it was switched
// off or one short block (128 samples) after, so that its fades turn back halfway.
// A setting of both engines' wet cut filters (none when id is null), and it as loudSetup takes it.
struct Cut
{
    const char* name;
    const char* id;
    float value;

    std::vector<std::pair<juce::String, float>> inBothEngines() const
    {
        if (id == nullptr)
            return {};
        return {{juce::String("a_") + id, value}, {juce::String("b_") + id, value}};
    }
};

constexpr Cut kCutsAtRest {"cuts at rest", nullptr, 0.0f};
constexpr Cut kHighCut1 {"high cut 1", "highcut", 1.0f};
constexpr Cut kLowCut1 {"low cut 1", "lowcut", 1.0f};

std::vector<ChangeRow> engineOnAgainRows()
{
    const Cut cuts[] = {kCutsAtRest, {"high cut 0.5", "highcut", 0.5f}, kHighCut1, kLowCut1};
    std::vector<ChangeRow> rows;
    for (const char* engine : {"a_", "b_"})
        for (int routing = 0; routing < 2; ++routing)
            for (int spill = 0; spill < 2; ++spill)
                for (const auto& cut : cuts)
                    for (long gap : {19200L, 128L})
                    {
                        const juce::String enable = juce::String(engine) + "enable";
                        ChangeRow row {(enable + " on again" + placeName(routing, spill) + ", " + cut.name + ", off " + gapName(gap)
                                           + " before")
                                           .toStdString(),
                            loudSetup(routing, spill, cut.inBothEngines()),
                            [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, enable, 1.0f); }};
                        row.earlier = {{gap, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 0.0f); }}};
                        rows.push_back(std::move(row));
                    }
    // Without spillover (no bypass tail) an engine switched on fades its wet in over the tail
    // time: switched off 0.2 s later, while it still fades in, and on again one block after
    // that, it takes over from where its 5 ms fade-out stands. The other engine is off, so its
    // wet does not hide the step.
    for (const char* engine : {"a_", "b_"})
        for (int routing = 0; routing < 2; ++routing)
        {
            const juce::String enable = juce::String(engine) + "enable";
            const juce::String other = juce::String(*engine == 'a' ? "b_" : "a_") + "enable";
            ChangeRow row {(enable + " on, off 0.2 s later while it fades in, on again one block later" + placeName(routing, 0))
                               .toStdString(),
                loudSetup(routing, 0, {{enable, 0.0f}, {other, 0.0f}}), [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, enable, 1.0f); }};
            row.earlier = {{9600 + 128, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 1.0f); }},
                {128, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 0.0f); }}};
            rows.push_back(std::move(row));
        }
    return rows;
}

TEST(ProcessorRender, EngineSwitchedOnAgainMakesNoStepAndSettlesExactly)
{
    checkChangeTable(engineOnAgainRows());
}

// At 192 kHz a stale sample in the wet filters lasts four times as many samples.
TEST(ProcessorRender, EngineSwitchedOnAgainMakesNoStepAt192kHz)
{
    checkChangeTable(engineOnAgainRows(), 192000.0);
}

constexpr float kHall = 7.0f; // list index; neither engine's default

// An engine switched off while it sounds and on again while its tail or its 5 ms fade still
// plays, with Hall chosen with the enable or as it went off: at the enable a switch to it is
// still pending, which takes over what the tail played.
std::vector<ChangeRow> engineOnWithANewAlgorithmRows(const char* engine)
{
    const Cut cuts[] = {kCutsAtRest, kHighCut1, kLowCut1};
    const juce::String enable = juce::String(engine) + "enable";
    const juce::String algo = juce::String(engine) + "algo";
    std::vector<ChangeRow> rows;
    for (int routing = 0; routing < 2; ++routing)
        for (int spill = 0; spill < 2; ++spill)
            for (const auto& cut : cuts)
                for (long gap : {19200L, 4800L, 128L})
                    for (bool withEnable : {true, false})
                    {
                        ChangeRow row {(enable + " on again with Hall chosen " + (withEnable ? "with it" : "as it went off")
                                           + placeName(routing, spill) + ", " + cut.name + ", off " + gapName(gap) + " before")
                                           .toStdString(),
                            loudSetup(routing, spill, cut.inBothEngines()), [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) {
                                if (withEnable)
                                    setParam(p, algo, kHall);
                                setParam(p, enable, 1.0f);
                            }};
                        row.earlier = {{gap, [=](CorvaneAudioProcessor& p) {
                                            if (!withEnable)
                                                setParam(p, algo, kHall);
                                            setParam(p, enable, 0.0f);
                                        }}};
                        rows.push_back(std::move(row));
                    }
    // The spill loop of an earlier switch (set to 5 s) still plays through the tail when the
    // engine is switched on again.
    ChangeRow loop {enable.toStdString() + " on again while the spill loop of a switch 0.8 s before plays, high cut 1",
        loudSetup(0, 1, {{"spill_tail_ms", 5000.0f}, {"a_highcut", 1.0f}, {"b_highcut", 1.0f}}),
        [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, enable, 1.0f); }};
    loop.earlier = {{38400, [=](CorvaneAudioProcessor& p) { setParam(p, algo, kHall); }},
        {24000, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 0.0f); }}};
    rows.push_back(std::move(loop));
    // The outgoing algorithm of a spillover switch still fades out (over 256 samples) when the
    // engine is switched off and on again within it.
    for (const auto& cut : cuts)
    {
        ChangeRow fading {enable.toStdString() + " on again 64 samples after it went off, 192 after a switch to Hall, " + cut.name,
            loudSetup(0, 1, cut.inBothEngines()), [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, enable, 1.0f); }};
        fading.earlier = {{192, [=](CorvaneAudioProcessor& p) { setParam(p, algo, kHall); }},
            {64, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 0.0f); }}};
        rows.push_back(std::move(fading));
    }
    return rows;
}

TEST(ProcessorRender, EngineASwitchedOnWithANewAlgorithmMakesNoStep)
{
    checkChangeTable(engineOnWithANewAlgorithmRows("a_"));
}

TEST(ProcessorRender, EngineBSwitchedOnWithANewAlgorithmMakesNoStep)
{
    checkChangeTable(engineOnWithANewAlgorithmRows("b_"));
}

TEST(ProcessorRender, EngineASwitchedOnWithANewAlgorithmMakesNoStepAt192kHz)
{
    checkChangeTable(engineOnWithANewAlgorithmRows("a_"), 192000.0);
}

TEST(ProcessorRender, EngineBSwitchedOnWithANewAlgorithmMakesNoStepAt192kHz)
{
    checkChangeTable(engineOnWithANewAlgorithmRows("b_"), 192000.0);
}

// One engine switched on or off, then the other, one block or 0.4 s later: every ordered pair.
// MIDI sends the two enables as separate messages, so they can fall in consecutive blocks,
// and the second then comes while the first one's mix glide runs.
std::vector<ChangeRow> oneEngineAfterTheOtherRows()
{
    std::vector<ChangeRow> rows;
    for (const char* first : {"a_", "b_"})
        for (bool firstOn : {true, false})
            for (bool secondOn : {true, false})
                for (long gap : {128L, 19200L})
                    for (int routing = 0; routing < 2; ++routing)
                        for (int spill = 0; spill < 2; ++spill)
                        {
                            const juce::String firstId = juce::String(first) + "enable";
                            const juce::String secondId = juce::String(*first == 'a' ? "b_" : "a_") + "enable";
                            ChangeRow row {(firstId + (firstOn ? " on" : " off") + ", then " + secondId + (secondOn ? " on " : " off ")
                                               + gapName(gap) + " later" + placeName(routing, spill))
                                               .toStdString(),
                                loudSetup(routing, spill, {{firstId, firstOn ? 0.0f : 1.0f}, {secondId, secondOn ? 0.0f : 1.0f}}),
                                [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, secondId, secondOn ? 1.0f : 0.0f); }};
                            row.earlier = {{gap, [=](CorvaneAudioProcessor& p) { setParam(p, firstId, firstOn ? 1.0f : 0.0f); }}};
                            rows.push_back(std::move(row));
                        }
    return rows;
}

TEST(ProcessorRender, OneEngineSwitchedAfterTheOtherMakesNoStep)
{
    checkChangeTable(oneEngineAfterTheOtherRows());
}

TEST(ProcessorRender, OneEngineSwitchedAfterTheOtherMakesNoStepAt192kHz)
{
    checkChangeTable(oneEngineAfterTheOtherRows(), 192000.0);
}

// An octave stage's level or dry jumping up or down while the stage plays (as a program change
// or a restored state makes it): what the reverb hears glides, so the echoes repeat no step.
std::vector<ChangeRow> octaveLevelRows()
{
    std::vector<ChangeRow> rows;
    for (const char* engine : {"a_", "b_"})
        for (int routing = 0; routing < 2; ++routing)
            for (const char* level : {"oct_level", "oct_dry"})
                for (float from : {0.0f, 1.0f})
                {
                    const juce::String id = juce::String(engine) + level;
                    ChangeRow row {(id + (from == 0.0f ? " 0 to 1" : " 1 to 0") + placeName(routing, 1)).toStdString(),
                        loudSetup(routing, 1, {{juce::String(engine) + "oct_enable", 1.0f}, {id, from}}),
                        [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, id, 1.0f - from); }};
                    row.echoesAtHighRate = true;
                    rows.push_back(std::move(row));
                }
    // The level jumps one block or 0.1 s after another change: the stage switched on, its
    // engine switched on, or the stage's dry jumping too. On Hall: a spring answers new content
    // arriving while it builds up or dies away with chirps whose second difference reads up to
    // four times its steady one in the echoes, glided in over 5 ms or over 80.
    for (const char* engine : {"a_", "b_"})
        for (const char* earlier : {"oct_enable", "enable", "oct_dry"})
            for (long gap : {128L, 4800L})
            {
                const juce::String e(engine), id = e + "oct_level", earlierId = e + earlier;
                const bool dry = juce::String(earlier) == "oct_dry";
                ChangeRow row {(id + " 0 to 1, " + gapName(gap) + " after " + earlierId + (dry ? " 1 to 0" : " on")).toStdString(),
                    loudSetup(0, 1, {{e + "algo", kHall}, {e + "oct_enable", 1.0f}, {id, 0.0f}, {earlierId, dry ? 1.0f : 0.0f}}),
                    [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, id, 1.0f); }};
                row.earlier = {{gap, [=](CorvaneAudioProcessor& p) { setParam(p, earlierId, dry ? 0.0f : 1.0f); }}};
                row.echoesAtHighRate = true;
                rows.push_back(std::move(row));
            }
    return rows;
}

TEST(ProcessorRender, OctaveLevelJumpsMakeNoStepOrEcho)
{
    checkChangeTable(octaveLevelRows());
}

TEST(ProcessorRender, OctaveLevelJumpsMakeNoStepOrEchoAt96And192kHz)
{
    checkChangeTable(octaveLevelRows(), 96000.0);
    checkChangeTable(octaveLevelRows(), 192000.0);
}

// An algorithm switch in either engine, with spillover and without: the new algorithm hears its
// input glide in from where it takes over, so at 192 kHz its echoes hold no cut either.
TEST(ProcessorRender, AlgorithmSwitchesMakeNoStepOrEchoAt192kHz)
{
    std::vector<ChangeRow> rows;
    for (const char* engine : {"a_", "b_"})
        for (int spill = 0; spill < 2; ++spill)
        {
            const juce::String algo = juce::String(engine) + "algo";
            ChangeRow row {(algo + " to Hall" + placeName(0, spill)).toStdString(), loudSetup(0, spill),
                [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, algo, kHall); }};
            row.echoesAtHighRate = true;
            rows.push_back(std::move(row));
        }
    checkChangeTable(rows, 192000.0);
}

// Algorithm switches in quick succession, as turning the selector through several algorithms
// makes them: two one block, 0.1 s and 0.4 s apart, four 20, 50 and 150 ms apart, and two and
// four with a 5 s spill tail, where a cut that a later spill loop replays would be loud; in
// either engine, parallel and series, with spillover and without. Each is measured from the
// first switch over 1.2 s.
constexpr long kSuccessionSpan = 57600;

std::vector<ChangeRow> algorithmSuccessionRows()
{
    constexpr float kPlate = 1.0f, kCloud = 4.0f, kRoom = 5.0f; // list indices
    struct Pattern
    {
        const char* name;
        std::vector<float> algos; // the last one is the act
        long apart;
        float tailMs;
    };
    const std::vector<float> sweep = {kPlate, kHall, kRoom, kCloud};
    const Pattern patterns[] = {
        {"Hall, then Room one block later", {kHall, kRoom}, 128, 800.0f},
        {"Hall, then Room 0.1 s later", {kHall, kRoom}, 4800, 800.0f},
        {"Hall, then Room 0.4 s later", {kHall, kRoom}, 19200, 800.0f},
        {"Plate, Hall, Room, Cloud 20 ms apart", sweep, 960, 800.0f},
        {"Plate, Hall, Room, Cloud 50 ms apart", sweep, 2400, 800.0f},
        {"Plate, Hall, Room, Cloud 150 ms apart", sweep, 7200, 800.0f},
        {"Hall, then Room 0.1 s later, spill tail 5 s", {kHall, kRoom}, 4800, 5000.0f},
        {"Plate, Hall, Room, Cloud 50 ms apart, spill tail 5 s", sweep, 2400, 5000.0f},
    };
    std::vector<ChangeRow> rows;
    for (const char* engine : {"a_", "b_"})
        for (int routing = 0; routing < 2; ++routing)
            for (int spill : {1, 0})
                for (const auto& pattern : patterns)
                {
                    const juce::String algo = juce::String(engine) + "algo";
                    const float last = pattern.algos.back();
                    ChangeRow row {(algo + ": " + pattern.name + placeName(routing, spill)).toStdString(),
                        loudSetup(routing, spill, {{"spill_tail_ms", pattern.tailMs}}),
                        [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, algo, last); }};
                    const long count = static_cast<long>(pattern.algos.size());
                    for (long i = 0; i + 1 < count; ++i)
                    {
                        const float value = pattern.algos[static_cast<size_t>(i)];
                        row.earlier.push_back({(count - 1 - i) * pattern.apart, [=](CorvaneAudioProcessor& p) { setParam(p, algo, value); }});
                    }
                    row.span = kSuccessionSpan;
                    rows.push_back(std::move(row));
                }
    return rows;
}

TEST(ProcessorRender, AlgorithmSwitchesInQuickSuccessionMakeNoStepOrEcho)
{
    checkChangeTable(algorithmSuccessionRows());
}

TEST(ProcessorRender, AlgorithmSwitchesInQuickSuccessionMakeNoStepAt192kHz)
{
    checkChangeTable(algorithmSuccessionRows(), 192000.0);
}

// Stepping through the factory presets: the first four 50 ms apart, and each program change
// k to k + 1 one block, 0.1 s and 0.4 s after k (each from k - 1), measured from the first
// program change over 1.2 s.
std::vector<ChangeRow> programSuccessionRows()
{
    const int numFactory = static_cast<int>(corvane::PresetManager::getFactoryPresets().size());
    const auto program = [](int index) { return [index](CorvaneAudioProcessor& p) { loadFactory(p, index); }; };
    std::vector<ChangeRow> rows;
    ChangeRow firstFour {"programs 0, 1, 2 and 3, 50 ms apart", loudSetup(0, 1), programChange(3)};
    firstFour.earlier = {{7200, program(0)}, {4800, program(1)}, {2400, program(2)}};
    firstFour.span = kSuccessionSpan;
    rows.push_back(std::move(firstFour));
    for (int k = 0; k < numFactory; ++k)
        for (long gap : {128L, 4800L, 19200L})
        {
            const int next = (k + 1) % numFactory;
            ChangeRow row {"program " + std::to_string(k) + ", then " + std::to_string(next) + " " + gapName(gap) + " later",
                program((k + numFactory - 1) % numFactory), programChange(next)};
            row.earlier = {{gap, program(k)}};
            row.span = kSuccessionSpan;
            rows.push_back(std::move(row));
        }
    return rows;
}

TEST(ProcessorRender, ProgramChangesInQuickSuccessionMakeNoStepOrEcho)
{
    checkChangeTable(programSuccessionRows());
}

TEST(ProcessorRender, ProgramChangesInQuickSuccessionMakeNoStepAt192kHz)
{
    checkChangeTable(programSuccessionRows(), 192000.0);
}

// An algorithm switch one block or 0.1 s after each other change: an engine switched on (after
// it ran) or off, a routing change, master bypass released, spillover switched either way, a
// program change. Measured from the other change over 1.2 s, as the switches in quick succession.
std::vector<ChangeRow> algorithmSwitchAfterAnotherChangeRows()
{
    struct Other
    {
        const char* name;
        int routing;
        int spill;
        std::vector<ChangeRow::Earlier> changes; // samples before the other change
        std::function<void(CorvaneAudioProcessor&)> change;
    };
    const auto set = [](const char* id, float value) { return [=](CorvaneAudioProcessor& p) { setParam(p, id, value); }; };
    const Other others[] = {
        {"a_enable on", 0, 1, {{19200, set("a_enable", 0.0f)}}, set("a_enable", 1.0f)},
        {"b_enable off", 0, 1, {}, set("b_enable", 0.0f)},
        {"a_enable off, series", 1, 1, {}, set("a_enable", 0.0f)},
        {"parallel to series", 0, 1, {}, set("routing", 1.0f)},
        {"series to parallel", 1, 1, {}, set("routing", 0.0f)},
        {"master bypass released after 0.1 s", 0, 1, {{4800, set("master_bypass", 1.0f)}}, set("master_bypass", 0.0f)},
        {"spillover on", 0, 0, {}, set("spillover", 1.0f)},
        {"spillover off", 0, 1, {}, set("spillover", 0.0f)},
        {"program 1", 0, 1, {}, [](CorvaneAudioProcessor& p) { loadFactory(p, 1); }},
    };
    std::vector<ChangeRow> rows;
    for (const char* engine : {"a_", "b_"})
        for (const auto& other : others)
            for (long gap : {128L, 4800L})
            {
                const juce::String algo = juce::String(engine) + "algo";
                ChangeRow row {(algo + " to Hall " + gapName(gap) + " after " + other.name).toStdString(),
                    loudSetup(other.routing, other.spill), [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, algo, kHall); }};
                for (const auto& earlier : other.changes)
                    row.earlier.push_back({earlier.samples + gap, earlier.change});
                row.earlier.push_back({gap, other.change});
                row.span = kSuccessionSpan;
                rows.push_back(std::move(row));
            }
    return rows;
}

TEST(ProcessorRender, AlgorithmSwitchAfterAnotherChangeMakesNoStepOrEcho)
{
    checkChangeTable(algorithmSwitchAfterAnotherChangeRows());
}

TEST(ProcessorRender, AlgorithmSwitchAfterAnotherChangeMakesNoStepAt192kHz)
{
    checkChangeTable(algorithmSwitchAfterAnotherChangeRows(), 192000.0);
}

// Every program change from every factory preset to every factory preset (the same one
// included), and to user files, makes no step or tick and settles exactly.
TEST(ProcessorRender, ProgramChangesMakeNoStepAndSettleExactly)
{
    ScopedHome home;
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    const int numFactory = static_cast<int>(factory.size());

    // User files, in program-change order by name. Starting from the defaults, both engines
    // play loud wet and quiet dry, so a wet or dry jump is not hidden under the dry tone.
    auto octaveOn = corvane::PresetData();
    octaveOn.name = "A octave on";
    octaveOn.engineA.octave.enabled = true;
    // Every level at 0: the record defaults, and program 0 (its octave stays on).
    auto silent = corvane::PresetData();
    silent.name = "B silent";
    auto silentOctave = factory[0];
    silentOctave.name = "C silent octave";
    for (auto* engine : {&silent.engineA, &silent.engineB, &silentOctave.engineA, &silentOctave.engineB})
    {
        engine->wet = engine->dry = 0.0f;
        engine->octave.level = engine->octave.dry = 0.0f;
    }
    // Program 10 saved as a user file: from the defaults both end several 5 ms ramps together.
    auto copyOf11 = factory[10];
    copyOf11.name = "D copy of 11";
    const auto folder = corvane::PresetManager::getPresetsDirectory();
    for (const auto* file : {&octaveOn, &silent, &silentOctave, &copyOf11})
        ASSERT_TRUE(corvane::PresetManager::saveToFile(*file, folder.getChildFile(file->name.substring(0, 1) + ".corvane")));
    const auto fromDefaults = [](CorvaneAudioProcessor& p) {
        p.refreshUserPresets();
        for (const char* engine : {"a_", "b_"})
        {
            setParam(p, juce::String(engine) + "wet", 1.0f);
            setParam(p, juce::String(engine) + "dry", 0.5f);
        }
    };
    const auto fromProgram = [](int index) {
        return [index](CorvaneAudioProcessor& p) {
            p.refreshUserPresets();
            juce::MidiBuffer midi;
            programChange(index)(p, midi);
            juce::AudioBuffer<float> none(2, 0);
            p.processBlock(none, midi);
        };
    };

    // Ephemeral (list index 2) modulates over about 5 s.
    const auto slowlyModulated = [](const corvane::PresetData& preset) {
        return (preset.engineA.enabled && preset.engineA.algo == 2) || (preset.engineB.enabled && preset.engineB.algo == 2);
    };
    std::vector<ChangeRow> rows;
    for (int from = 0; from < numFactory; ++from)
        for (int to = 0; to < numFactory; ++to)
        {
            ChangeRow row {"program " + std::to_string(from) + " -> " + std::to_string(to), fromProgram(from), programChange(to)};
            row.slowModulation = slowlyModulated(factory[static_cast<size_t>(to)]);
            rows.push_back(std::move(row));
        }
    rows.push_back({"defaults -> program 3", fromDefaults, programChange(3)});
    rows.push_back({"defaults -> program 10", fromDefaults, programChange(10)});
    rows.push_back({"defaults -> user copy of program 10", fromDefaults, programChange(numFactory + 3)});
    rows.push_back({"defaults -> user file with octave A on", fromDefaults, programChange(numFactory)});
    rows.push_back({"program 0 -> user file with every level at 0", fromProgram(0), programChange(numFactory + 1)});
    rows.push_back({"program 0 -> user file of program 0 with every level at 0", fromProgram(0), programChange(numFactory + 2)});

    checkChangeTable(rows);
}

// Every factory preset fed loud noise stays finite and within a sane level. The presets
// with feedback and octave loops are the ones that could run away.
TEST(ProcessorRender, FactoryPresetsStayBoundedOnNoise)
{
    constexpr float kInputPeak = 0.9f;
    constexpr float kMaxPeak = 8.0f; // about +18 dBFS: far above any preset, far below a runaway loop
    const int numPresets = static_cast<int>(corvane::PresetManager::getFactoryPresets().size());
    for (int preset = 0; preset < numPresets; ++preset)
    {
        CorvaneAudioProcessor p;
        p.prepareToPlay(48000.0, 512);
        loadFactory(p, preset);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        // Four seconds of noise, then two of silence for the tails.
        for (int block = 0; block < 6 * 48000 / 512; ++block)
        {
            auto buffer = noise(512, static_cast<juce::uint32>(preset * 1000 + block), block < 4 * 48000 / 512 ? kInputPeak : 0.0f);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float v = buffer.getSample(ch, i);
                    ASSERT_TRUE(std::isfinite(v)) << "preset " << preset << " block " << block;
                    peak = std::max(peak, std::abs(v));
                }
        }
        EXPECT_LT(peak, kMaxPeak) << "preset " << preset;
        EXPECT_GT(peak, 0.01f) << "preset " << preset; // it did make sound
    }
}


// The other changes a change is tried after, one block and 0.1 s before it: an engine switched,
// the routing, master bypass, spillover and a program.
struct OtherChange
{
    const char* name;
    std::function<void(CorvaneAudioProcessor&)> change;
};

std::vector<OtherChange> otherChanges(bool withBypass)
{
    const auto set = [](const char* id, float value) { return [=](CorvaneAudioProcessor& p) { setParam(p, id, value); }; };
    std::vector<OtherChange> changes = {{"a_enable off", set("a_enable", 0.0f)}, {"b_enable off", set("b_enable", 0.0f)},
        {"routing flipped",
            [](CorvaneAudioProcessor& p) { setParam(p, "routing", p.engine.routing == 1 ? 0.0f : 1.0f); }},
        {"spillover flipped", [](CorvaneAudioProcessor& p) { setParam(p, "spillover", p.engine.spillover ? 0.0f : 1.0f); }},
        {"program 1", [](CorvaneAudioProcessor& p) {
             juce::MidiBuffer midi;
             programChange(1)(p, midi);
             juce::AudioBuffer<float> none(2, 0);
             p.processBlock(none, midi);
         }}};
    if (withBypass)
        changes.push_back({"master bypass on", set("master_bypass", 1.0f)});
    return changes;
}

// Parallel <-> series and an engine switched on or off, one block or 0.1 s apart in either
// order (a program change followed by a controller, or two controllers): engine B hears, and
// the output takes, each glide as it would with either change alone.
std::vector<ChangeRow> routingBesideAnEngineSwitchRows()
{
    std::vector<ChangeRow> rows;
    for (bool routingFirst : {true, false})
        for (const char* engine : {"a_", "b_"})
            for (bool on : {true, false})
                for (int from = 0; from < 2; ++from)
                    for (long gap : {128L, 4800L})
                        for (int spill = 0; spill < 2; ++spill)
                        {
                            const juce::String enable = juce::String(engine) + "enable";
                            const std::function<void(CorvaneAudioProcessor&)> route
                                = [=](CorvaneAudioProcessor& p) { setParam(p, "routing", static_cast<float>(1 - from)); };
                            const std::function<void(CorvaneAudioProcessor&)> toggle
                                = [=](CorvaneAudioProcessor& p) { setParam(p, enable, on ? 1.0f : 0.0f); };
                            const std::string routeName = from == 0 ? "parallel to series" : "series to parallel";
                            const std::string toggleName = (enable + (on ? " on" : " off")).toStdString();
                            const auto& first = routingFirst ? route : toggle;
                            const auto& second = routingFirst ? toggle : route;
                            ChangeRow row {(routingFirst ? routeName + ", then " + toggleName : toggleName + ", then " + routeName) + " "
                                    + gapName(gap) + " later" + (spill == 1 ? "" : ", no spillover"),
                                loudSetup(from, spill), [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) { second(p); }};
                            row.earlier = {{gap, first}};
                            // An engine switched on has run before (its reverb does not build up from nothing).
                            if (on)
                                row.earlier.push_back({19200, [=](CorvaneAudioProcessor& p) { setParam(p, enable, 0.0f); }});
                            rows.push_back(std::move(row));
                        }
    return rows;
}

TEST(ProcessorRender, RoutingBesideAnEngineSwitchMakesNoStep)
{
    checkChangeTable(routingBesideAnEngineSwitchRows());
}

TEST(ProcessorRender, RoutingBesideAnEngineSwitchMakesNoStepAt192kHz)
{
    checkChangeTable(routingBesideAnEngineSwitchRows(), 192000.0);
}

// Master bypass held longer than its 5 ms fade, then released: the engines stand still while
// it holds, so what their reverbs hear glides out with the fade and back in with the release,
// or the echoes would repeat the cut. Also released after each other change made during the
// hold, and turned back 64 samples or one block after it was switched, either way.
// The tails the engines resume with beat against the new sound: the output swells to up to
// about twice its steady step for a tenth of a second, more or less with the hold's length
// against the tone's period (as much with a cut as with the glide). The holds here, 0.1 s and
// 0.2 s, leave that below the limits and the cut far above them.
std::vector<ChangeRow> masterBypassReleasedRows()
{
    const auto bypass = [](float value) { return [=](CorvaneAudioProcessor& p) { setParam(p, "master_bypass", value); }; };
    const auto release = [](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, "master_bypass", 0.0f); };
    constexpr long kHold = 9600;
    std::vector<ChangeRow> rows;
    for (int routing = 0; routing < 2; ++routing)
        for (int spill = 0; spill < 2; ++spill)
            for (long hold : {4800L, kHold})
            {
                ChangeRow row {"master bypass released after " + std::string(hold == kHold ? "0.2 s" : "0.1 s") + placeName(routing, spill),
                    loudSetup(routing, spill), release};
                row.earlier = {{hold, bypass(1.0f)}};
                rows.push_back(std::move(row));
            }
    for (int routing = 0; routing < 2; ++routing)
        for (const auto& other : otherChanges(false))
            for (long gap : {128L, 4800L})
            {
                ChangeRow row {"master bypass released 0.2 s after, " + gapName(gap) + " after " + other.name + placeName(routing, 1),
                    loudSetup(routing, 1), release};
                row.earlier = {{kHold, bypass(1.0f)}, {gap, other.change}};
                rows.push_back(std::move(row));
            }
    for (int routing = 0; routing < 2; ++routing)
        for (long gap : {64L, 128L})
        {
            const std::string after = (gap == 64 ? "64 samples" : "one block") + std::string(" after it was switched");
            ChangeRow off {"master bypass turned back off " + after + placeName(routing, 1), loudSetup(routing, 1), release};
            off.earlier = {{gap, bypass(1.0f)}};
            rows.push_back(std::move(off));
            ChangeRow on {"master bypass turned back on " + after + ", held 0.2 s before" + placeName(routing, 1), loudSetup(routing, 1),
                [](CorvaneAudioProcessor& p, juce::MidiBuffer&) { setParam(p, "master_bypass", 1.0f); }};
            on.earlier = {{kHold + gap, bypass(1.0f)}, {gap, bypass(0.0f)}};
            rows.push_back(std::move(on));
        }
    for (auto& row : rows)
        row.echoesAtHighRate = true;
    return rows;
}

TEST(ProcessorRender, MasterBypassReleasedMakesNoStepOrEcho)
{
    checkChangeTable(masterBypassReleasedRows());
}

TEST(ProcessorRender, MasterBypassReleasedMakesNoStepOrEchoAt192kHz)
{
    checkChangeTable(masterBypassReleasedRows(), 192000.0);
}

// Both engines switched in the same block (a program change from an engine A set-up to an
// engine B one, and the reverse; both on, both off), in parallel and series, and after each
// other change one block and 0.1 s before.
struct EnginePair
{
    const char* name;
    float aFrom, bFrom;
};

constexpr EnginePair kEnginePairs[] = {{"a_enable off and b_enable on", 1.0f, 0.0f}, {"a_enable on and b_enable off", 0.0f, 1.0f},
    {"both engines on", 0.0f, 0.0f}, {"both engines off", 1.0f, 1.0f}};

std::function<void(CorvaneAudioProcessor&, juce::MidiBuffer&)> flipBothEngines(const EnginePair& pair)
{
    return [=](CorvaneAudioProcessor& p, juce::MidiBuffer&) {
        setParam(p, "a_enable", 1.0f - pair.aFrom);
        setParam(p, "b_enable", 1.0f - pair.bFrom);
    };
}

std::vector<ChangeRow> bothEnginesInOneBlockRows()
{
    std::vector<ChangeRow> rows;
    for (const auto& pair : kEnginePairs)
        for (int routing = 0; routing < 2; ++routing)
            for (int spill = 0; spill < 2; ++spill)
                rows.push_back({pair.name + placeName(routing, spill),
                    loudSetup(routing, spill, {{"a_enable", pair.aFrom}, {"b_enable", pair.bFrom}}), flipBothEngines(pair)});
    for (const auto& pair : {kEnginePairs[0], kEnginePairs[2]})
        for (const auto& other : otherChanges(true))
            for (long gap : {128L, 4800L})
            {
                ChangeRow row {std::string(pair.name) + ", " + gapName(gap) + " after " + other.name,
                    loudSetup(0, 1, {{"a_enable", pair.aFrom}, {"b_enable", pair.bFrom}}), flipBothEngines(pair)};
                row.earlier = {{gap, other.change}};
                rows.push_back(std::move(row));
            }
    return rows;
}

TEST(ProcessorRender, BothEnginesSwitchedInOneBlockMakeNoStep)
{
    checkChangeTable(bothEnginesInOneBlockRows());
}

TEST(ProcessorRender, BothEnginesSwitchedInOneBlockMakeNoStepAt192kHz)
{
    checkChangeTable(bothEnginesInOneBlockRows(), 192000.0);
}

// With both engines at dry 0 and wet 0 the output is silence whichever engine is on: switched
// from one to the other in one block, the input may not pass on the way (in parallel through the
// mix of neither engine on, in series through A's dry path rising as B's falls). Bound: the silence of either engine alone, before and after,
// plus -80 dB of the input. Both engines play first; the one going on is switched off 0.1 s
// before, so that its algorithm has not yet been reset to its first levels, whose glide back
// would leak on its own.
TEST(ProcessorRender, EnginesSwappedInOneBlockLetNoDryThrough)
{
    constexpr int kBlock = 256;
    constexpr float kInputPeak = 0.5f;
    for (int routing = 0; routing < 2; ++routing)
        for (const auto& pair : {kEnginePairs[0], kEnginePairs[1]})
        {
            CorvaneAudioProcessor p;
            p.prepareToPlay(48000.0, kBlock);
            setParam(p, "routing", static_cast<float>(routing));
            for (const char* engine : {"a_", "b_"})
            {
                setParam(p, juce::String(engine) + "wet", 0.0f);
                setParam(p, juce::String(engine) + "dry", 0.0f);
            }
            juce::MidiBuffer midi;
            float peak[3] = {}; // alone before, through the swap, alone after
            for (int b = 0; b < 500; ++b)
            {
                if (b == 380)
                    setParam(p, pair.aFrom == 0.0f ? "a_enable" : "b_enable", 0.0f);
                if (b == 400)
                    flipBothEngines(pair)(p, midi);
                juce::AudioBuffer<float> buffer(2, kBlock);
                for (int i = 0; i < kBlock; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, kInputPeak * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 440.0 * (b * kBlock + i) / 48000.0)));
                p.processBlock(buffer, midi);
                const int part = b < 400 ? 0 : (b < 450 ? 1 : 2);
                for (int ch = 0; ch < 2 && b >= 390; ++ch)
                    peak[part] = std::max(peak[part], buffer.getMagnitude(ch, 0, kBlock));
            }
            const std::string name = pair.name + placeName(routing, 1);
            std::cout << name << ": peak " << peak[0] << " alone before, " << peak[1] << " through the swap, " << peak[2] << " alone after\n";
            EXPECT_LE(peak[1], std::max(peak[0], peak[2]) + 1e-4f * kInputPeak) << name;
        }
}
} // namespace
