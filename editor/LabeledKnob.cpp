/*
 * Builds a rotary knob with a name label above and a value label below. The slider's onValueChange
 * keeps the value label in step by running the format function. bind() ties the slider to a
 * parameter, moves the double-click value to the middle of the parameter's range and runs that
 * callback once. Tone and bipolar are stored as slider properties, and setTone rewrites tone and
 * repaints.
 */
#include "LabeledKnob.h"

#include "CorvaneFonts.h"

LabeledKnob::LabeledKnob(const juce::String& name, Tone tone, std::function<juce::String(float)> formatter,
                         bool bipolar)
    : format(std::move(formatter))
{
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // The arc runs from 1.25 pi to 2.75 pi, a 270-degree sweep centred on the top; true stops the
    // knob at its ends instead of wrapping round.
    slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                               true);
    slider.getProperties().set("tone", static_cast<int>(tone));
    slider.getProperties().set("bipolar", bipolar);
    // bind() later overwrites this with the middle of the range the attachment gives the slider.
    slider.setDoubleClickReturnValue(true, kDoubleClickValue, juce::ModifierKeys::altModifier);
    // Until the value changes or bind() runs this callback, the value label stays empty.
    slider.onValueChange = [this] {
        valueLabel.setText(format((float) slider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible(slider);

    nameLabel.setText(name, juce::dontSendNotification);
    nameLabel.setFont(CorvaneFonts::sans(9.5f, true));
    nameLabel.setColour(juce::Label::textColourId, CorvaneColours::textDim);
    nameLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(nameLabel);

    valueLabel.setFont(CorvaneFonts::mono(10.5f));
    valueLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(valueLabel);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    // The name strip takes up to 13 px at the top and the value strip up to 14 px at the bottom,
    // and the knob gets the largest centred square of what is left: 60x90 leaves 60x63, giving a
    // 60x60 knob 1 px down.
    nameLabel.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), 13)));
    valueLabel.setBounds(area.removeFromBottom(juce::jmin(area.getHeight(), 14)));
    const int side = juce::jmin(area.getWidth(), area.getHeight());
    slider.setBounds(area.getX() + (area.getWidth() - side) / 2, area.getY() + (area.getHeight() - side) / 2, side,
                     side);
}

void LabeledKnob::setTone(Tone tone)
{
    slider.getProperties().set("tone", static_cast<int>(tone));
    repaint();
}

void LabeledKnob::bind(juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterId)
{
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, parameterId, slider);
    // The attachment has given the slider the parameter's range: 0.5 for the 0..1 knobs,
    // unity gain (1.0) for Output's 0..2.
    const double middle = (slider.getMinimum() + slider.getMaximum()) / 2.0;
    slider.setDoubleClickReturnValue(true, middle, juce::ModifierKeys::altModifier);
    // This calls the lambda the constructor installed, so every knob already has one when bind
    // runs.
    slider.onValueChange();
}
