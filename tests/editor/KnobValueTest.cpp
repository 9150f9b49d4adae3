// What the knobs show and do against what the engine runs.

#include "CenterPanel.h"
#include "EditorTestSupport.h"
#include "EnginePanel.h"
#include "Fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{
using namespace editortest;

// Whether a knob text names a filter corner: "30 Hz" stands for 29.5 to 30.5 Hz, "1.2 kHz"
// for 1150 to 1250 Hz. The slack is what a float coefficient keeps of its corner (least
// at 20 Hz and 192 kHz), so a corner on a rounding edge, as 1 kHz is, reads either way.
bool namesCorner(const juce::String& text, double hz)
{
    const bool kilo = text.endsWith(" kHz");
    if (! kilo && ! text.endsWith(" Hz"))
        return false;
    const double named = text.getDoubleValue() * (kilo ? 1000.0 : 1.0);
    const double halfStep = kilo ? 50.0 : 0.5;
    return std::abs(hz - named) <= halfStep + 1.0e-4 * hz;
}

// The corner a one-pole coefficient stands for: its pole sits at exp(-2 pi f / rate). Worked
// out here in double rather than by the product's own inverse, which would share any fault
// of the formula that made the coefficient.
double cornerOf(float coef, float rate)
{
    return -std::log(static_cast<double>(coef)) * rate / (2.0 * 3.14159265358979323846);
}

class KnobValueTest : public EditorFixture
{
protected:
    // Two short blocks, so the processor hands the engine the current parameters. (A switch
    // back to an algorithm still fading out resets it to its start state after the first
    // block's settings; the next block gives them again.)
    void letTheEngineRun()
    {
        juce::AudioBuffer<float> buffer(2, 16);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
        }
    }

    // As a host starts the processor at a rate.
    void prepare(double rate)
    {
        processor->setRateAndBufferSizeDetails(rate, 16);
        processor->prepareToPlay(rate, 16);
    }

    void setKnob(const juce::String& id, float value)
    {
        processor->apvts.getParameter(id)->setValueNotifyingHost(value);
    }
};

// Low cut, High cut and Pre-delay name the cut-offs and the delay that engine B actually
// runs, read back from it (a cut-off from the coefficient its wet filter is driven to),
// for several algorithms, knob positions and sample rates. The Pre-delay text follows a
// change of algorithm or rate with no knob moving.
TEST_F(KnobValueTest, FilterAndPredelayTextsNameWhatTheEngineRuns)
{
    EnginePanel panel(processor->apvts, 'b');
    show(panel, 398, 624);
    const auto& slot = processor->engine.slotB;

    const auto expectTextsMatchEngine = [&](const juce::String& where) {
        letTheEngineRun();
        const float ms = slot.PredelaySamples() * 1000.0f / slot.sampleRate;
        EXPECT_EQ(panel.predelayKnob.valueLabel.getText(), Fmt::ms(ms)) << where;
        const auto& pm = slot.presetManager;
        for (const auto& [knob, coef] : {std::pair {&panel.lowcutKnob, pm.lowCutTarget},
                                         std::pair {&panel.highcutKnob, pm.highCutTarget}})
        {
            const auto text = knob->valueLabel.getText();
            const double hz = cornerOf(coef, slot.sampleRate);
            EXPECT_TRUE(namesCorner(text, hz)) << where << ": \"" << text << "\", filter at " << hz << " Hz";
        }
    };

    // Before the host prepares anything the text is the one for the engine's 48 kHz.
    setKnob("b_predelay", 1.0f);
    setChoice(*processor, "b_algo", 1);
    pumpMessages();
    const auto unprepared = panel.predelayKnob.valueLabel.getText();
    prepare(48000.0);
    panel.checkRunningRate(); // the editor's timer asks this of both panels
    pumpMessages();
    EXPECT_EQ(panel.predelayKnob.valueLabel.getText(), unprepared);
    expectTextsMatchEngine("prepared at 48 kHz");

    // Spring, Plate, Cloud (its own predelay member), Cathedral, Bloom (its own curve).
    const int algorithms[] = {0, 1, 4, 3, 12};
    const float values[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.5663f, 0.75f, 0.9f, 1.0f};
    for (const double rate : {44100.0, 96000.0, 192000.0, 48000.0})
    {
        prepare(rate);
        panel.checkRunningRate();
        pumpMessages();
        expectTextsMatchEngine("rate " + juce::String(rate) + " only");

        for (const int algorithm : algorithms)
        {
            setChoice(*processor, "b_algo", algorithm);
            pumpMessages(5);
            const auto where = "rate " + juce::String(rate) + ", algorithm " + juce::String(algorithm);
            expectTextsMatchEngine(where);
            for (const float v : values)
            {
                for (const auto* id : {"b_predelay", "b_lowcut", "b_highcut"})
                    setKnob(id, v);
                expectTextsMatchEngine(where + ", knobs at " + juce::String(v));
            }
        }
    }

    // The fixed points the recordings measured, as the user reads them.
    setKnob("b_highcut", 0.0f);
    setKnob("b_lowcut", 1.0f);
    EXPECT_EQ(panel.highcutKnob.valueLabel.getText(), "20.0 kHz");
    EXPECT_EQ(panel.lowcutKnob.valueLabel.getText(), "1.0 kHz");
    expectTextsMatchEngine("low cut 1.0 kHz, high cut 20.0 kHz");
    setKnob("b_highcut", 1.0f);
    EXPECT_EQ(panel.highcutKnob.valueLabel.getText(), "500 Hz");
    expectTextsMatchEngine("high cut 500 Hz");
    prepare(192000.0);
    setChoice(*processor, "b_algo", 1);
    panel.checkRunningRate();
    pumpMessages();
    EXPECT_EQ(panel.predelayKnob.valueLabel.getText(), "171 ms"); // the ring's 32752 samples
}

// A double-click (or alt-click) returns a knob to the middle of its parameter's range:
// 0.5 for the engine knobs, unity gain for Output.
TEST_F(KnobValueTest, DoubleClickReturnsToTheMiddleOfTheRange)
{
    EnginePanel enginePanel(processor->apvts, 'a');
    CenterPanel centerPanel(processor->apvts);
    show(enginePanel, 398, 624);
    show(centerPanel, 312, 624);

    const struct
    {
        LabeledKnob& knob;
        const char* id;
        float away;
        float middle;
        const char* text;
    } cases[] = {
        {centerPanel.outputKnob, "master_level", 0.2f, 1.0f, "+0.0 dB"},
        {enginePanel.panKnob, "a_pan", 1.0f, 0.5f, "C"},
        {enginePanel.decayKnob, "a_decay", 0.9f, 0.5f, "50%"},
        {enginePanel.predelayKnob, "a_predelay", 0.0f, 0.5f, nullptr},
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor->apvts.getParameter(c.id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(c.away));
        pumpMessages(5);
        ASSERT_FLOAT_EQ(rawValue(*processor, c.id), c.away) << c.id;

        doubleClick(c.knob.slider);
        pumpMessages(5);
        EXPECT_FLOAT_EQ(rawValue(*processor, c.id), c.middle) << c.id;
        EXPECT_DOUBLE_EQ(c.knob.slider.getDoubleClickReturnValue(), c.middle) << c.id;
        if (c.text != nullptr)
        {
            EXPECT_EQ(c.knob.valueLabel.getText(), c.text) << c.id;
        }
    }
}
} // namespace
