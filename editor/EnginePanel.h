#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneColours.h"
#include "Footswitch.h"
#include "LabeledKnob.h"

#include <functional>
#include <memory>

// The controls of one reverb engine ('a' or 'b'), every one bound to that engine's
// parameters. onChange tells the owner of algorithm, octave-switch and footswitch changes.
class EnginePanel : public juce::Component, public juce::ComboBox::Listener, public juce::Button::Listener
{
public:
    EnginePanel(juce::AudioProcessorValueTreeState& apvts, char id);
    ~EnginePanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox*) override;
    void buttonClicked(juce::Button*) override;

    void updatePotLabels();
    void updateOctaveState();

    // Captions of the two algorithm-dependent knobs for an algorithm index.
    static juce::String pot1Caption(int algorithm);
    static juce::String pot2Caption(int algorithm);

    std::function<void()> onChange;

    juce::AudioProcessorValueTreeState& apvts;
    const char id;
    const Tone tone;

    LabeledKnob decayKnob;
    LabeledKnob pot1Knob;
    LabeledKnob pot2Knob;
    LabeledKnob dryKnob;
    LabeledKnob wetKnob;
    LabeledKnob predelayKnob;
    LabeledKnob dampingKnob;
    LabeledKnob lowcutKnob;
    LabeledKnob highcutKnob;
    LabeledKnob panKnob;
    LabeledKnob feedbackKnob;
    LabeledKnob lowEndKnob;
    LabeledKnob octLevelKnob;
    LabeledKnob octFeedbackKnob;

    juce::ComboBox algoBox;
    juce::ComboBox intervalBox;
    juce::ToggleButton octToggle;
    Footswitch footswitch;

    juce::Rectangle<int> octHeadArea;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> algoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> octModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> octEnableAttachment;

    static constexpr int kBloomIndex = 12;

    // Vertical budget of the layout: the footswitch strip, the rows that never shrink
    // (header, octave heading, octave row), the gaps and the knob rows.
    static constexpr int kFootswitchHeight = 100;
    static constexpr int kFixedRowsHeight = 30 + 14 + 28;
    static constexpr int kGapsHeight = 26 + 10 + 12 + 12 + 8 + 8;
    static constexpr int kKnobRowsHeight = 86 + 86 + 76 + 76;

    // The algorithm the engine runs (list index) and its sample rate, which the Pre-delay
    // text depends on. Nothing announces a change of rate: the editor's timer asks the
    // panels to look (checkRunningRate).
    int currentAlgorithm() const;
    double runningRate() const;
    void updatePredelayText();
    void checkRunningRate();

private:
    juce::String paramId(const char* suffix) const;

    double shownRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnginePanel)
};
