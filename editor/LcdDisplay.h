#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The simulated status screen. Its owner writes `state` and repaints it.
class LcdDisplay : public juce::Component
{
public:
    struct State
    {
        juce::String presetNumber {"P01"};
        juce::String presetName {"Celestial Cathedral"};
        bool modified = false;
        juce::String algoA {"Spring"};
        juce::String algoB {"Cathedral"};
        bool aOn = true;
        bool bOn = true;
        bool aOct = false;
        bool bOct = false;
        bool parallel = true;
        bool spillover = true;
        bool bypass = false;
    };

    void paint(juce::Graphics&) override;

    State state;

    // How the preset name is drawn so that it fits its field: first the letter spacing
    // closes up, then the size steps down to a floor, then the end gives way to an ellipsis.
    struct FittedName
    {
        juce::String text;
        float fontSize;
        float tracking;
    };
    static FittedName fitPresetName(const juce::String& name, float width);

    static constexpr float kNameFontSize = 14.0f;
    static constexpr float kNameMinFontSize = 11.0f;
    static constexpr float kNameTracking = 1.4f;
    static constexpr float kNameMinTracking = 0.4f;
};
