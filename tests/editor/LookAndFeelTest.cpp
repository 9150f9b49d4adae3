// Pixel probes where colour is the behaviour: knob glow, toggle outline, text buttons.

#include "CorvaneColours.h"
#include "CorvaneLookAndFeel.h"
#include "EditorTestSupport.h"
#include "LabeledKnob.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;
using namespace CorvaneColours;

// Fixture that draws controls offscreen with one look-and-feel and probes single pixels against
// the palette colours, so a change of colour or geometry shows up as a failed probe.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // A 100 x 100 knob on a transparent image: track radius 46 about (50, 50).
    juce::Image knobImage(int tone, bool bipolar, double value)
    {
        juce::Slider slider;
        slider.setLookAndFeel(&lookAndFeel);
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        // The sweep runs from 1.25 pi to 2.75 pi, so on the 0 to 1 range a value of 0.5 lands at 2
        // pi, straight up; 0.75 lands at 2.375 pi, right of 12 o'clock.
        slider.setRotaryParameters(1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi,
                                   true);
        slider.setRange(0.0, 1.0);
        slider.setValue(value, juce::dontSendNotification);
        // The look-and-feel reads these two properties when it paints; tone picks the arc and glow
        // colour, and bipolar makes the arc start from the centre.
        slider.getProperties().set("tone", tone);
        slider.getProperties().set("bipolar", bipolar);
        slider.setBounds(0, 0, 100, 100);
        auto image = snapshot(slider);
        // The image is already taken, so the slider drops its look-and-feel before the local goes
        // out of scope.
        slider.setLookAndFeel(nullptr);
        return image;
    }

    juce::Image drawInto(int w, int h, const std::function<void(juce::Graphics&)>& draw)
    {
        // Cleared to transparent, so any pixel the draw call never touches reads alpha 0.
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics g(image);
        draw(g);
        return image;
    }

    // Shared by every test and declared after the helpers; it outlives each slider those helpers
    // create.
    CorvaneLookAndFeel lookAndFeel;
};

TEST_F(LookAndFeelTest, MutedKnobHasNoGlowOtherTonesDo)
{
    // At 12 o'clock, 3 px outside the 3-px value arc: only the 7-px glow reaches there.
    const juce::Point<int> glow(50, 1);
    // The track's top is at y = 50 - 46 = 4, so (50, 4) is on the arc at full value and (50, 1)
    // sits beyond it.
    const juce::Point<int> arc(50, 4);

    const auto muted = knobImage(3, false, 1.0);
    EXPECT_EQ(muted.getPixelAt(glow.x, glow.y).getAlpha(), 0);
    EXPECT_TRUE(closeTo(muted.getPixelAt(arc.x, arc.y), textMute));

    // Tone 5 keeps the muted arc colour but still glows, so the glow depends on tone 3 alone, not
    // on the arc colour.
    const auto five = knobImage(5, false, 1.0);
    EXPECT_GT(five.getPixelAt(glow.x, glow.y).getAlpha(), 60);
    EXPECT_TRUE(closeTo(five.getPixelAt(arc.x, arc.y), textMute));

    const auto engineB = knobImage(1, false, 1.0);
    EXPECT_GT(engineB.getPixelAt(glow.x, glow.y).getAlpha(), 60);
    EXPECT_TRUE(closeTo(engineB.getPixelAt(arc.x, arc.y), engB));
    writeSnapshot(engineB, "knob-engine-b");
}

TEST_F(LookAndFeelTest, CentredBipolarKnobAndUnipolarKnobAtMinimumDrawNoArc)
{
    // With 0.5 at 12 o'clock a centred bipolar arc has no length, so the probe sees the bare
    // track.
    const auto centred = knobImage(0, true, 0.5);
    EXPECT_TRUE(closeTo(centred.getPixelAt(50, 4), track)) << centred.getPixelAt(50, 4).toString();

    const auto minimum = knobImage(0, false, 0.0);
    EXPECT_TRUE(closeTo(minimum.getPixelAt(50, 4), track));

    // A bipolar knob turned right grows its arc from 12 o'clock.
    const auto right = knobImage(0, true, 0.75);
    EXPECT_TRUE(closeTo(right.getPixelAt(50, 4), engA));
}

TEST_F(LookAndFeelTest, ToggleOnAndHighlightedIsOutlinedInItsTint)
{
    juce::ToggleButton toggle("On");
    toggle.getProperties().set("tone", 1);
    toggle.setToggleState(true, juce::dontSendNotification);
    toggle.setBounds(0, 0, 96, 28);
    // The draw method is called directly with highlighted set and not pressed, so the toggle needs
    // no look-and-feel of its own.
    const auto image = drawInto(96, 28, [&](auto& g) { lookAndFeel.drawToggleButton(g, toggle, true, false); });
    EXPECT_TRUE(closeTo(image.getPixelAt(0, 14), engB)) << image.getPixelAt(0, 14).toString();
    // Thumb to the right of the track when on.
    EXPECT_TRUE(closeTo(image.getPixelAt(8 + 19, 14), engB));

    toggle.setToggleState(false, juce::dontSendNotification);
    const auto off = drawInto(96, 28, [&](auto& g) { lookAndFeel.drawToggleButton(g, toggle, true, false); });
    // When off and highlighted, the outline turns gold instead of the tint, and the thumb sits at
    // the left.
    EXPECT_TRUE(closeTo(off.getPixelAt(0, 14), gold));
    EXPECT_TRUE(closeTo(off.getPixelAt(8 + 7, 14), textDim));
}

TEST_F(LookAndFeelTest, TextButtonsDrawFromTheirColourIds)
{
    juce::TextButton button("Setup");
    button.setLookAndFeel(&lookAndFeel);
    button.setBounds(0, 0, 150, 30);
    button.setColour(juce::TextButton::buttonColourId, ink3);
    button.setColour(juce::TextButton::textColourOffId, textDim);

    const auto background = [&](bool highlighted, bool down) {
        return drawInto(150, 30, [&](auto& g) {
            // The colour is chosen as a text button chooses it for its own paint: the on colour
            // while toggled, otherwise the plain one.
            lookAndFeel.drawButtonBackground(g, button, button.findColour(button.getToggleState()
                                                                              ? juce::TextButton::buttonOnColourId
                                                                              : juce::TextButton::buttonColourId),
                                             highlighted, down);
        });
    };

    auto plain = background(false, false);
    EXPECT_TRUE(closeTo(plain.getPixelAt(75, 15), ink3));
    auto hover = background(true, false);
    EXPECT_TRUE(closeTo(hover.getPixelAt(0, 15), gold));
    auto down = background(true, true);
    EXPECT_TRUE(closeTo(down.getPixelAt(75, 15), ink4));

    button.setToggleState(true, juce::dontSendNotification);
    // With the plain colour transparent, any alpha in the centre must come from the on colour.
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    auto on = background(false, false);
    EXPECT_TRUE(closeTo(on.getPixelAt(0, 15), gold));
    // 0.12 * 255 = 30.6, which rounds to 31, and a slack of 2 allows for blending.
    EXPECT_NEAR(on.getPixelAt(75, 15).getAlpha(), juce::roundToInt(0.12f * 255.0f), 2);
    EXPECT_EQ(lookAndFeel.findColour(juce::TextButton::buttonOnColourId), gold.withAlpha(0.12f));
    EXPECT_EQ(lookAndFeel.findColour(juce::ComboBox::outlineColourId), gold.withAlpha(0.16f));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::highlightedBackgroundColourId), ink4);
    button.setLookAndFeel(nullptr);
}
} // namespace
