/*
 * Checks three things about the processor's parameter table. Its IDs and host order match the
 * saved-state list. Each engine parameter's value reaches its own field in that engine slot's
 * params after a block. Non-finite stored values never reach the engine. Each test builds a fresh
 * CorvaneAudioProcessor, and the last two call prepareToPlay before processBlock.
 */
#include "ParameterTable.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{

namespace params = corvane::params;

// The saved-state contract: hosts and settings files hold values under these IDs, in
// this host order. Never change this list to make a test pass.
const char* const kSavedStateIds[] = {
    "a_enable", "a_algo", "a_decay", "a_pot1", "a_pot2", "a_wet", "a_dry", "a_predelay", "a_damping", "a_lowcut",
    "a_highcut", "a_pan", "a_ext_feedback", "a_ext_lowend", "a_oct_enable", "a_oct_mode", "a_oct_level", "a_oct_dry",
    "a_oct_feedback",
    "b_enable", "b_algo", "b_decay", "b_pot1", "b_pot2", "b_wet", "b_dry", "b_predelay", "b_damping", "b_lowcut",
    "b_highcut", "b_pan", "b_ext_feedback", "b_ext_lowend", "b_oct_enable", "b_oct_mode", "b_oct_level", "b_oct_dry",
    "b_oct_feedback",
    "routing", "spillover", "spill_fade_in", "spill_tail_ms", "midi_channel", "master_bypass", "master_level",
};

TEST(ParameterTable, KeepsTheSavedStateIds)
{
    // Ties the list's length to kNumParams at compile time, so adding or removing a parameter
    // without updating the list fails the build.
    static_assert(std::size(kSavedStateIds) == params::kNumParams);
    const auto& ids = params::parameterIds();
    CorvaneAudioProcessor p;
    const auto& hostParams = p.getParameters();
    ASSERT_EQ(hostParams.size(), params::kNumParams);
    for (int i = 0; i < params::kNumParams; ++i)
    {
        // Three views must agree at each index: parameterIds(), the ID of the host's parameter,
        // and parameterAt(i), which must be the very object the host holds.
        EXPECT_EQ(ids[static_cast<size_t>(i)], kSavedStateIds[i]) << i;
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(hostParams[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->paramID, kSavedStateIds[i]) << i;
        EXPECT_EQ(&p.parameterAt(i), hostParams[i]) << i;
    }
}

// Each engine parameter lands in its own SlotParams field: every parameter gets a value
// no other one has, and each field is checked by name.
TEST(ParameterTable, EveryParameterReachesItsSlotField)
{
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    for (int e = 0; e < 2; ++e)
    {
        const juce::String prefix = e == 0 ? "a_" : "b_";
        // Engine A starts at 0.1 and engine B at 0.3, and each suffix adds 0.011 first (A: 0.111,
        // 0.122, …; B: 0.311, …), so the values differ before the parameters' own ranges apply.
        float next = 0.1f + 0.2f * static_cast<float>(e);
        std::map<juce::String, float> set;
        for (const char* suffix : {"decay", "pot1", "pot2", "wet", "dry", "predelay", "damping", "lowcut", "highcut",
                 "pan", "ext_feedback", "ext_lowend", "oct_level", "oct_dry", "oct_feedback"})
        {
            auto* param = p.apvts.getParameter(prefix + suffix);
            next += 0.011f;
            param->setValueNotifyingHost(param->convertTo0to1(next));
            // Records the value as stored after conversion through 0..1, not `next`, so a range or
            // step that rounds it cannot fail the exact comparison below.
            set[suffix] = p.apvts.getRawParameterValue(prefix + suffix)->load();
        }
        auto setReal = [&](const char* suffix, float v) {
            auto* param = p.apvts.getParameter(prefix + suffix);
            param->setValueNotifyingHost(param->convertTo0to1(v));
        };
        // The values differ per engine (algo 7 against 8, oct_mode 2 against 1), so a swap between
        // slot A and slot B would show.
        setReal("enable", 0.0f);
        setReal("algo", 7.0f + static_cast<float>(e));
        setReal("oct_enable", 1.0f);
        setReal("oct_mode", 2.0f - static_cast<float>(e));

        // With zero samples no audio is processed; the test relies on processBlock still copying
        // parameter values into the slots.
        juce::AudioBuffer<float> none(2, 0);
        juce::MidiBuffer midi;
        p.processBlock(none, midi);

        const auto& s = (e == 0 ? p.engine.slotA : p.engine.slotB).params;
        EXPECT_FALSE(s.enable);
        EXPECT_EQ(s.algo, 7 + e);
        EXPECT_TRUE(s.oct_enable);
        EXPECT_EQ(s.oct_mode, 2 - e);
        EXPECT_EQ(s.decay, set["decay"]);
        EXPECT_EQ(s.pot1, set["pot1"]);
        EXPECT_EQ(s.pot2, set["pot2"]);
        EXPECT_EQ(s.wet, set["wet"]);
        EXPECT_EQ(s.dry, set["dry"]);
        EXPECT_EQ(s.predelay, set["predelay"]);
        EXPECT_EQ(s.damping, set["damping"]);
        EXPECT_EQ(s.lowcut, set["lowcut"]);
        EXPECT_EQ(s.highcut, set["highcut"]);
        EXPECT_EQ(s.pan, set["pan"]);
        EXPECT_EQ(s.ext_feedback, set["ext_feedback"]);
        EXPECT_EQ(s.ext_lowend, set["ext_lowend"]);
        EXPECT_EQ(s.oct_level, set["oct_level"]);
        EXPECT_EQ(s.oct_dry, set["oct_dry"]);
        EXPECT_EQ(s.oct_feedback, set["oct_feedback"]);
    }
}

// A non-finite value that reaches a parameter's stored value (a misbehaving host or
// automation) never reaches the engine: the last finite value stays.
TEST(ParameterTable, NonFiniteValuesNeverReachTheEngine)
{
    CorvaneAudioProcessor p;
    p.prepareToPlay(48000.0, 64);
    // Storing into the raw atomic skips the parameter's range and conversion, the way a
    // misbehaving host's value would arrive.
    auto* level = p.apvts.getRawParameterValue("master_level");
    auto* decay = p.apvts.getRawParameterValue("b_decay");
    level->store(1.25f);
    decay->store(0.3f);
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    // One finite block first, so 1.25 and 0.3 are the last finite values the engine holds.
    p.processBlock(buffer, midi);

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()})
    {
        level->store(bad);
        decay->store(bad);
        // Non-zero input (±0.25) is refilled each round, so a non-finite gain reaching the audio
        // would show in the output check.
        for (int i = 0; i < 64; ++i)
            buffer.setSample(0, i, 0.25f), buffer.setSample(1, i, -0.25f);
        p.processBlock(buffer, midi);
        EXPECT_EQ(p.engine.masterLevel, 1.25f);
        EXPECT_EQ(p.engine.slotB.params.decay, 0.3f);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(buffer.getSample(0, i)) && std::isfinite(buffer.getSample(1, i))) << i;
    }
    // A finite value after the bad ones is taken again, so the guard skips bad values rather than
    // freezing the engine at the old one.
    level->store(0.5f);
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.engine.masterLevel, 0.5f);
}

} // namespace
