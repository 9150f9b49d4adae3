#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneColours.h"

#include <functional>
#include <memory>

// A rotary knob with its name above and its formatted value below. The owner binds it
// with bind(), which keeps the slider attachment in `attachment`.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob(const juce::String& name, Tone tone, std::function<juce::String(float)> format, bool bipolar);
    ~LabeledKnob() override;

    void resized() override;

    void setTone(Tone tone);

    // Attaches the slider to a parameter and shows its value at once, even when binding
    // leaves the slider's value where it was. A double-click (or alt-click) returns the
    // knob to the middle of the parameter's range: JUCE's attachment would otherwise make
    // it the parameter's default.
    void bind(juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId);

    static constexpr double kDoubleClickValue = 0.5;

    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    std::function<juce::String(float)> format;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabeledKnob)
};
