// The engine panel, its knobs and footswitch against a real processor.

#include "CorvaneColours.h"
#include "CorvaneLookAndFeel.h"
#include "EditorTestSupport.h"
#include "EnginePanel.h"
#include "Fmt.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;

// Builds each panel against the fixture's real processor and counts how often the panel reports a
// change, so tests can check which parameter moves reach `onChange`.
class EnginePanelTest : public EditorFixture
{
protected:
    // Sizes the panel to the 398 by 624 reference used by the layout and snapshot tests. The
    // handler is set after `show`, so anything the panel reports while its first attachment
    // messages are pumped is not counted.
    std::unique_ptr<EnginePanel> makePanel(char id)
    {
        auto panel = std::make_unique<EnginePanel>(processor->apvts, id);
        show(*panel, 398, 624);
        panel->onChange = [this] { ++changes; };
        return panel;
    }

    // Lists all fourteen `LabeledKnob` members so a test can check each knob in one loop.
    std::vector<LabeledKnob*> knobs(EnginePanel& p)
    {
        return {&p.decayKnob, &p.pot1Knob,  &p.pot2Knob,     &p.dryKnob,      &p.wetKnob,
                &p.predelayKnob, &p.dampingKnob, &p.lowcutKnob, &p.highcutKnob, &p.panKnob,
                &p.feedbackKnob, &p.lowEndKnob, &p.octLevelKnob, &p.octFeedbackKnob};
    }

    // Number of `onChange` calls since `makePanel` set the handler; tests that build the panel
    // directly leave it at zero.
    int changes = 0;
};

// The panel here has no bounds, look and feel or message pumping. The labels must therefore be
// filled at construction, when the attachments bind.
TEST_F(EnginePanelTest, ValueLabelsShowTheBoundValuesRightAfterBinding)
{
    EnginePanel panel(processor->apvts, 'a');
    for (auto* knob : knobs(panel))
    {
        ASSERT_NE(knob->attachment, nullptr);
        EXPECT_TRUE(knob->valueLabel.getText().isNotEmpty()) << knob->nameLabel.getText();
        // Compares against the knob's own `format`, so this check holds whatever formatter each
        // knob uses.
        EXPECT_EQ(knob->valueLabel.getText(), knob->format((float) knob->slider.getValue()));
    }
    EXPECT_EQ(panel.panKnob.valueLabel.getText(), "C");
    EXPECT_EQ(panel.decayKnob.valueLabel.getText(), Fmt::pct(rawValue(*processor, "a_decay")));
    EXPECT_EQ(panel.lowcutKnob.valueLabel.getText(), Fmt::lowCut(rawValue(*processor, "a_lowcut")));

    // A parameter change reaches the label through the attachment.
    processor->apvts.getParameter("a_pan")->setValueNotifyingHost(0.0f);
    // A normalised 0 is hard left; the pump delivers the attachment's update to the slider and
    // then to the label.
    pumpMessages();
    EXPECT_EQ(panel.panKnob.valueLabel.getText(), "L100");
}

TEST_F(EnginePanelTest, KnobsAreDrawnAndReturnToTheMiddleOnDoubleClick)
{
    EnginePanel panel(processor->apvts, 'b');
    for (auto* knob : knobs(panel))
    {
        EXPECT_EQ(knob->slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        // The octave knobs are left out because their tone follows the octave switch: 3 when
        // dimmed, 0 when on (see the octave test below).
        if (knob != &panel.octLevelKnob && knob != &panel.octFeedbackKnob)
        {
            EXPECT_EQ(CorvaneLookAndFeel::toneOf(knob->slider), 1) << knob->nameLabel.getText();
        }
        EXPECT_TRUE(knob->slider.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ(knob->slider.getDoubleClickReturnValue(), 0.5);
        // The rotary sweep runs from 1.25π to 2.75π, which is 1.5π or 270 degrees, with the gap at
        // the bottom.
        EXPECT_FLOAT_EQ(knob->slider.getRotaryParameters().startAngleRadians, 1.25f * juce::MathConstants<float>::pi);
        EXPECT_FLOAT_EQ(knob->slider.getRotaryParameters().endAngleRadians, 2.75f * juce::MathConstants<float>::pi);
    }
    // Pan is marked bipolar and decay is not.
    EXPECT_TRUE((bool) panel.panKnob.slider.getProperties()["bipolar"]);
    EXPECT_FALSE((bool) panel.decayKnob.slider.getProperties()["bipolar"]);

    // A real double-click on Pan, turned hard left, centres it.
    processor->apvts.getParameter("b_pan")->setValueNotifyingHost(0.0f);
    pumpMessages();
    ASSERT_EQ(panel.panKnob.valueLabel.getText(), "L100");
    // Calls `mouseDoubleClick` directly with a synthetic event at the slider's centre, so no
    // window or display is needed.
    doubleClick(panel.panKnob.slider);
    pumpMessages();
    EXPECT_EQ(panel.panKnob.valueLabel.getText(), "C");
    // The raw parameter value follows the slider back to 0.5, the centre shown as "C".
    EXPECT_FLOAT_EQ(rawValue(*processor, "b_pan"), 0.5f);
}

TEST_F(EnginePanelTest, BloomRenamesThePotsAndShowsFiveKnobsHallRestoresThree)
{
    auto panel = makePanel('a');
    // Whatever algorithm is selected at first, the caption must match `pot1Caption` for its index.
    EXPECT_EQ(panel->pot1Knob.nameLabel.getText(), EnginePanel::pot1Caption(panel->algoBox.getSelectedItemIndex()));

    // Index 12 is the one the combo shows as "Bloom".
    setChoice(*processor, "a_algo", 12);
    pumpMessages();
    EXPECT_EQ(panel->algoBox.getText(), "Bloom");
    EXPECT_EQ(panel->pot1Knob.nameLabel.getText(), "LENGTH");
    EXPECT_EQ(panel->pot2Knob.nameLabel.getText(), "MOD");
    EXPECT_TRUE(panel->feedbackKnob.isVisible());
    EXPECT_TRUE(panel->lowEndKnob.isVisible());
    // The third row spans x 18 to 378, which is 360 pixels. With five knobs each cell is 72 wide
    // (18, 90, 162, 234, 306); with three it is 120 wide (18, 138, 258).
    EXPECT_EQ(panel->lowcutKnob.getBounds(), juce::Rectangle<int>(18, 264, 72, 76));
    EXPECT_EQ(panel->panKnob.getBounds(), juce::Rectangle<int>(162, 264, 72, 76));
    EXPECT_EQ(panel->lowEndKnob.getBounds(), juce::Rectangle<int>(306, 264, 72, 76));
    // One algorithm change gives exactly one report; the second change below brings the count to
    // 2.
    EXPECT_EQ(changes, 1);
    writeSnapshot(snapshot(*panel), "engine-panel-a-bloom");

    setChoice(*processor, "a_algo", 7);
    pumpMessages();
    EXPECT_EQ(panel->algoBox.getText(), "Hall");
    EXPECT_EQ(panel->pot1Knob.nameLabel.getText(), "MOD RATE");
    EXPECT_EQ(panel->pot2Knob.nameLabel.getText(), "MOD DEPTH");
    EXPECT_FALSE(panel->feedbackKnob.isVisible());
    EXPECT_FALSE(panel->lowEndKnob.isVisible());
    EXPECT_EQ(panel->lowcutKnob.getBounds(), juce::Rectangle<int>(18, 264, 120, 76));
    EXPECT_EQ(panel->highcutKnob.getBounds(), juce::Rectangle<int>(138, 264, 120, 76));
    EXPECT_EQ(panel->panKnob.getBounds(), juce::Rectangle<int>(258, 264, 120, 76));
    EXPECT_EQ(changes, 2);
}

TEST_F(EnginePanelTest, OctaveOffDimsOnlyTheOctaveKnobs)
{
    // Set before the panel is built, so the panel starts out in the Off state rather than reaching
    // it through an update.
    setSwitch(*processor, "a_oct_enable", false);
    auto panel = makePanel('a');
    // Dimmed means the slider and both labels are under half opacity and the slider uses tone 3.
    const auto isDimmed = [](LabeledKnob& k) {
        return k.slider.getAlpha() < 0.5f && k.nameLabel.getAlpha() < 0.5f && k.valueLabel.getAlpha() < 0.5f
               && CorvaneLookAndFeel::toneOf(k.slider) == 3;
    };

    EXPECT_EQ(panel->octToggle.getButtonText(), "Off");
    EXPECT_TRUE(isDimmed(panel->octLevelKnob));
    EXPECT_TRUE(isDimmed(panel->octFeedbackKnob));
    // The knob component itself stays fully opaque; only its children are faded.
    EXPECT_FLOAT_EQ(panel->octLevelKnob.getAlpha(), 1.0f);
    for (auto* knob : knobs(*panel))
        if (knob != &panel->octLevelKnob && knob != &panel->octFeedbackKnob)
        {
            EXPECT_FALSE(isDimmed(*knob)) << knob->nameLabel.getText();
        }
    // The interval box stays opaque and enabled while the octave is off.
    EXPECT_FLOAT_EQ(panel->intervalBox.getAlpha(), 1.0f);
    EXPECT_TRUE(panel->intervalBox.isEnabled());

    setSwitch(*processor, "a_oct_enable", true);
    pumpMessages();
    EXPECT_TRUE(panel->octToggle.getToggleState());
    EXPECT_EQ(panel->octToggle.getButtonText(), "On");
    EXPECT_FALSE(isDimmed(panel->octLevelKnob));
    EXPECT_EQ(CorvaneLookAndFeel::toneOf(panel->octLevelKnob.slider), 0);
    EXPECT_FLOAT_EQ(panel->octFeedbackKnob.slider.getAlpha(), 1.0f);
    // The test only requires at least one report after the switch turns on, not an exact count.
    EXPECT_GE(changes, 1);
}

// Neither an interval change nor a knob move raises `changes`, unlike the algorithm and enable
// switches.
TEST_F(EnginePanelTest, AnIntervalChangeIsNotReported)
{
    auto panel = makePanel('a');
    setChoice(*processor, "a_oct_mode", 2);
    pumpMessages();
    EXPECT_EQ(panel->intervalBox.getSelectedItemIndex(), 2);
    EXPECT_EQ(changes, 0);

    // Knob moves are not reported either.
    processor->apvts.getParameter("a_decay")->setValueNotifyingHost(0.9f);
    pumpMessages();
    EXPECT_EQ(changes, 0);
}

TEST_F(EnginePanelTest, LayoutMatchesTheReferenceAtTheDefaultSize)
{
    auto panel = makePanel('a');
    // Algorithm 0 gives the three-knob third row, as the 120-wide low-cut bounds below show.
    setChoice(*processor, "a_algo", 0);
    pumpMessages();
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        {&panel->algoBox, {199, 14, 181, 30}},        {&panel->decayKnob, {18, 70, 120, 86}},
        {&panel->pot1Knob, {138, 70, 120, 86}},       {&panel->pot2Knob, {258, 70, 120, 86}},
        {&panel->dryKnob, {18, 166, 90, 86}},         {&panel->wetKnob, {108, 166, 90, 86}},
        {&panel->predelayKnob, {198, 166, 90, 86}},   {&panel->dampingKnob, {288, 166, 90, 86}},
        {&panel->lowcutKnob, {18, 264, 120, 76}},     {&panel->octToggle, {18, 374, 96, 28}},
        {&panel->intervalBox, {122, 374, 258, 28}},   {&panel->octLevelKnob, {18, 410, 181, 76}},
        {&panel->octFeedbackKnob, {199, 410, 181, 76}}, {&panel->footswitch, {109, 510, 180, 100}},
    };
    // Each failure prints the component's name so the wrong entry can be found.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
    // The octave header strip lies between the third row's bottom (264 + 76 = 340) and the toggle
    // at y 374.
    EXPECT_EQ(panel->octHeadArea, juce::Rectangle<int>(18, 352, 362, 14));

    // Inside a knob: name on top, value at the bottom, the largest square between.
    EXPECT_EQ(panel->decayKnob.nameLabel.getBounds(), juce::Rectangle<int>(0, 0, 120, 13));
    EXPECT_EQ(panel->decayKnob.valueLabel.getBounds(), juce::Rectangle<int>(0, 72, 120, 14));
    // The knob is 86 tall. That leaves 86 − 13 − 14 = 59 for the slider, and it is centred
    // horizontally: (120 − 59) / 2 gives 30.
    EXPECT_EQ(panel->decayKnob.slider.getBounds(), juce::Rectangle<int>(30, 13, 59, 59));
}

TEST_F(EnginePanelTest, EngineBFootswitchCaptionLedAndVeil)
{
    setSwitch(*processor, "b_enable", true);
    auto panel = makePanel('b');
    EXPECT_EQ(panel->footswitch.getName(), "fs");
    EXPECT_EQ(panel->footswitch.label, "REV B");
    EXPECT_TRUE(panel->footswitch.getToggleState());

    const auto fs = panel->footswitch.getBounds();
    // The LED is sampled 13 pixels below the footswitch's top, at its horizontal centre.
    const juce::Point<int> led(fs.getCentreX(), fs.getY() + 13);
    const juce::Point<int> badgeCorner(18 + 3, 14 + 3); // inside the badge, clear of the letter
    auto on = snapshot(*panel);
    writeSnapshot(on, "engine-panel-b");
    // While engine B is enabled, the LED is lit in the engine B colour.
    EXPECT_TRUE(closeTo(on.getPixelAt(led.x, led.y), CorvaneColours::engB)) << on.getPixelAt(led.x, led.y).toString();
    EXPECT_TRUE(closeTo(on.getPixelAt(badgeCorner.x, badgeCorner.y), CorvaneColours::engB));

    setSwitch(*processor, "b_enable", false);
    pumpMessages();
    EXPECT_FALSE(panel->footswitch.getToggleState());
    EXPECT_EQ(changes, 1);
    auto off = snapshot(*panel);
    writeSnapshot(off, "engine-panel-b-bypassed");
    // When bypassed, the LED shows a fixed dark colour.
    EXPECT_TRUE(closeTo(off.getPixelAt(led.x, led.y), juce::Colour(0xFF101A26)));
    // The veil darkens the badge but not the knobs.
    const auto veiled = CorvaneColours::engB.interpolatedWith(CorvaneColours::ink3, 0.45f);
    EXPECT_TRUE(closeTo(off.getPixelAt(badgeCorner.x, badgeCorner.y), veiled))
        << off.getPixelAt(badgeCorner.x, badgeCorner.y).toString();
    // Adds the slider's centre to the knob's top-left to get a point in panel coordinates.
    const auto knobCentre = panel->decayKnob.getBounds().getTopLeft() + panel->decayKnob.slider.getBounds().getCentre();
    // Identical pixels before and after bypass show that the veil stops short of the knobs.
    EXPECT_EQ(on.getPixelAt(knobCentre.x, knobCentre.y), off.getPixelAt(knobCentre.x, knobCentre.y));
}

TEST_F(EnginePanelTest, SnapshotOfEngineAAtTheReferenceSize)
{
    // The algorithm and octave switch are set before the panel exists, so the snapshot shows the
    // state it was built with.
    setChoice(*processor, "a_algo", 3);
    setSwitch(*processor, "a_oct_enable", true);
    auto panel = makePanel('a');
    const auto image = snapshot(*panel);
    const auto file = writeSnapshot(image, "engine-panel-a");
    EXPECT_TRUE(file.existsAsFile());
    // The snapshot is taken at scale 1, so its size equals the panel's bounds.
    EXPECT_EQ(image.getWidth(), 398);
    EXPECT_EQ(image.getHeight(), 624);
    // The panel background is ink3 between the controls.
    EXPECT_TRUE(closeTo(image.getPixelAt(8, 300), CorvaneColours::ink3));
}
} // namespace
