#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneColours.h"

#include <functional>
#include <memory>

// A rotary knob with its name above and its formatted value below. The owner binds it:
// it creates the slider attachment, stores it in `attachment` and calls
// slider.onValueChange() once so the value label shows the bound value.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob(const juce::String& name, Tone tone, std::function<juce::String(float)> format, bool bipolar);
    ~LabeledKnob() override;

    void resized() override;

    void setTone(Tone tone);

    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    std::function<juce::String(float)> format;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabeledKnob)
};
