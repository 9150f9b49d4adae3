#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneColours.h"

// Draws every control of the editor in the product's palette. Tints come from the
// integer component property "tone"; rotary sliders also read the boolean "bipolar".
class CorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CorvaneLookAndFeel();
    ~CorvaneLookAndFeel() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::Font getLabelFont(juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // How a text button's caption fits its button: on one line at the largest size that
    // fits, else on two lines, else squeezed; never cut off at the edges.
    struct FittedButtonText
    {
        juce::StringArray lines;
        float fontSize;
    };
    static FittedButtonText fitButtonText(const juce::String& text, int width, int height);
    static constexpr float kButtonFontSize = 11.0f;

    // The component's "tone" property; 0 (engine A) when it has none.
    static int toneOf(const juce::Component&);
};
