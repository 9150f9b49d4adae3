#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneColours.h"

#include <memory>

// The stomp switch of an engine: an LED above a round switch, caption below.
// Component name "fs"; a click toggles it.
class Footswitch : public juce::Button
{
public:
    explicit Footswitch(Tone tone);
    ~Footswitch() override;

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    juce::String label {"REV"};
    Tone tone;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Footswitch)
};
