// Palette, tints, lists, fonts, text helpers and formatters.

#include "CorvaneColours.h"
#include "CorvaneFonts.h"
#include "CorvaneLists.h"
#include "CorvaneLookAndFeel.h"
#include "EditorTestSupport.h"
#include "EnginePanel.h"
#include "Fmt.h"
#include "PanelBackground.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct FormatCase
{
    const char* formatter;
    std::function<juce::String(float)> format;
    float value;
    const char* expected;
};

// The rows pin a few rules beyond plain rounding. Pan fits n = (v - 0.5) * 200, so 0.5625 gives
// 12.5 to the right. For dB, 0.0002 and 0.0009 both print the -60.0 dB floor, while 0.0001 and
// below print -inf. For hz, 999.8 rounds to 1000 but keeps the Hz unit.
TEST(Fmt, FollowsTheRoundingAndUnitRules)
{
    const FormatCase cases[] = {
        {"pct", Fmt::pct, 0.5f, "50%"},
        {"pct", Fmt::pct, 0.0f, "0%"},
        {"pct", Fmt::pct, 1.0f, "100%"},
        {"pct", Fmt::pct, 0.125f, "12%"}, // 12.5: half to even
        {"pct", Fmt::pct, 0.375f, "38%"}, // 37.5: half to even
        {"ms", Fmt::ms, 75.0f, "75 ms"},
        {"ms", Fmt::ms, 0.02f, "0 ms"},
        {"ms", Fmt::ms, 170.58f, "171 ms"},
        {"ms", Fmt::ms, 112.5f, "112 ms"}, // half to even
        {"ms", Fmt::ms, 37.5f, "38 ms"},
        {"hz", Fmt::hz, 20.0f, "20 Hz"},
        {"hz", Fmt::hz, 141.4f, "141 Hz"},
        {"hz", Fmt::hz, 20000.0f, "20.0 kHz"},
        {"hz", Fmt::hz, 999.8f, "1000 Hz"}, // the unit follows the unrounded value
        {"hz", Fmt::hz, 1000.0f, "1.0 kHz"},
        {"hz", Fmt::hz, 3162.3f, "3.2 kHz"},
        {"pan", Fmt::pan, 0.5f, "C"},
        {"pan", Fmt::pan, 0.0f, "L100"},
        {"pan", Fmt::pan, 1.0f, "R100"},
        {"pan", Fmt::pan, 0.502f, "C"},    // n rounds to 0: no side letter
        {"pan", Fmt::pan, 0.498f, "C"},
        {"pan", Fmt::pan, 0.5625f, "R12"}, // 12.5
        {"pan", Fmt::pan, 0.4375f, "L12"}, // -12.5
        {"pan", Fmt::pan, 0.6875f, "R38"}, // 37.5
        {"db", Fmt::db, 1.0f, "+0.0 dB"},
        {"db", Fmt::db, 0.5f, "-6.0 dB"},
        {"db", Fmt::db, 2.0f, "+6.0 dB"},
        {"db", Fmt::db, 0.0002f, "-60.0 dB"},
        {"db", Fmt::db, 0.0009f, "-60.0 dB"},
        {"db", Fmt::db, 0.0001f, "-inf dB"},
        {"db", Fmt::db, 0.0f, "-inf dB"},
        {"db", Fmt::db, -1.0f, "-inf dB"},
    };
    // Streaming the formatter name and input labels each failing row, since the two strings alone
    // would not say which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), juce::String(c.expected)) << c.formatter << "(" << c.value << ")";
}

TEST(Tone, TintFollowsTheToneProperty)
{
    // Tones 0, 1 and 2 each have their own tint. Any other value, above or below that range, falls
    // back to textMute.
    const std::pair<int, juce::Colour> cases[] = {
        {0, CorvaneColours::engA},     {1, CorvaneColours::engB},     {2, CorvaneColours::goldLight},
        {3, CorvaneColours::textMute}, {5, CorvaneColours::textMute}, {-1, CorvaneColours::textMute},
    };
    for (const auto& [tone, colour] : cases)
    {
        // A fresh component per case, so a property set in an earlier case cannot carry over.
        juce::Component c;
        c.getProperties().set("tone", tone);
        // toneOf must return the stored value unchanged, even out of range; the fallback to
        // textMute happens only in toneTint.
        EXPECT_EQ(CorvaneLookAndFeel::toneOf(c), tone);
        EXPECT_EQ(toneTint(CorvaneLookAndFeel::toneOf(c)), colour) << "tone " << tone;
    }

    // A component with no tone property reads as tone 0 and so gets the engA tint.
    juce::Component bare;
    EXPECT_EQ(CorvaneLookAndFeel::toneOf(bare), 0);
    EXPECT_EQ(toneTint(CorvaneLookAndFeel::toneOf(bare)), CorvaneColours::engA);
}

TEST(CorvaneLists, EqualTheProcessorsChoiceArrays)
{
    // Attachments map by index: a drift here would select the wrong algorithm.
    EXPECT_EQ(CorvaneLists::algos, CorvaneAudioProcessor::algorithmNames);
    // Each list is compared whole, so order, count and spelling must all match the processor.
    EXPECT_EQ(CorvaneLists::intervals, CorvaneAudioProcessor::octaveModes);
    EXPECT_EQ(CorvaneLists::routing, CorvaneAudioProcessor::routingModes);
    EXPECT_EQ(CorvaneLists::midiChannels(), CorvaneAudioProcessor::midiChannelNames);
    EXPECT_EQ(CorvaneLists::algos.size(), 13);
    // With 17 entries, the last one at index 16 is Channel 16.
    EXPECT_EQ(CorvaneLists::midiChannels().size(), 17);
    EXPECT_EQ(CorvaneLists::midiChannels()[16], "Channel 16");
}

TEST(PotCaptions, MatchTheProcessorForEveryAlgorithm)
{
    // Runs from -1 to 13, one past each end of indices 0..12, so the panel and processor must also
    // agree on out-of-range algorithm numbers.
    for (int i = -1; i <= 13; ++i)
    {
        EXPECT_EQ(EnginePanel::pot1Caption(i), CorvaneAudioProcessor::getPot1Label(i)) << i;
        EXPECT_EQ(EnginePanel::pot2Caption(i), CorvaneAudioProcessor::getPot2Label(i)) << i;
    }
    // The spot checks anchor actual text, because the loop alone only proves both sides agree.
    // Index 13, out of range, yields the same caption as index 0.
    EXPECT_EQ(EnginePanel::pot1Caption(0), "MOD RATE");
    EXPECT_EQ(EnginePanel::pot2Caption(2), "INPUT TONE");
    EXPECT_EQ(EnginePanel::pot1Caption(12), "LENGTH");
    EXPECT_EQ(EnginePanel::pot2Caption(12), "MOD");
    EXPECT_EQ(EnginePanel::pot1Caption(13), "MOD RATE");
}

TEST(CorvaneFonts, EmbeddedTypefacesLoadAndKeepTheirFamily)
{
    // ASSERT rather than EXPECT: without the embedded faces, none of the name, width or glyph
    // checks below mean anything.
    ASSERT_TRUE(CorvaneFonts::embeddedTypefacesLoaded());
    const auto regular = CorvaneFonts::sans(12.0f, false);
    const auto bold = CorvaneFonts::sans(12.0f, true);
    const auto display = CorvaneFonts::display(22.0f);
    EXPECT_EQ(regular.getTypefacePtr()->getName(), "Ubuntu");
    EXPECT_EQ(bold.getTypefacePtr()->getName(), "Ubuntu");
    // The display face is matched by prefix only, so any face whose family name starts with
    // Rokkitt passes.
    EXPECT_TRUE(display.getTypefacePtr()->getName().startsWith("Rokkitt"));
    EXPECT_FLOAT_EQ(regular.getHeight(), 12.0f);
    EXPECT_FLOAT_EQ(display.getHeight(), 22.0f);
    // Bold is a different face, so the same text is wider.
    EXPECT_GT(bold.getStringWidthFloat("REVERB"), regular.getStringWidthFloat("REVERB"));
    // Characters outside ASCII come from the embedded face, not a missing-glyph box.
    EXPECT_GT(regular.getStringWidthFloat(juce::String::fromUTF8(u8"Vers\u00E3o \u00B7 \u2022")), 0.0f);
    // The mono face is checked for height alone.
    EXPECT_FLOAT_EQ(CorvaneFonts::mono(10.5f).getHeight(), 10.5f);
}

// Renders one draw callback into a cleared, transparent ARGB image, 200 by 20 by default. The bold
// 12-point sans font and white colour are already set, so callers only issue the draw call.
juce::Image drawn(const std::function<void(juce::Graphics&)>& draw, int w = 200, int h = 20)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.setFont(CorvaneFonts::sans(12.0f, true));
    g.setColour(juce::Colours::white);
    draw(g);
    return image;
}

// Columns that hold any ink.
juce::Range<int> inkedColumns(const juce::Image& image)
{
    // first and last stay -1 until some column has a pixel with alpha above 40; the threshold
    // ignores faint antialiasing.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(x, y).getAlpha() > 40)
            {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel is enough to mark the column, so the scan moves to the next
                // column.
                break;
            }
    // Range's end is exclusive, hence last + 1; ink in columns 3..7 gives Range(3, 8), length 5.
    // No ink at all gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}

TEST(DrawTracked, AlignsTheTrackedWidthAndDrawsNothingForAnEmptyText)
{
    const juce::Rectangle<float> area(0.0f, 0.0f, 200.0f, 20.0f);
    // Even with tracking 2, empty text must leave no pixel above the threshold.
    EXPECT_TRUE(inkedColumns(drawn([&](auto& g) { drawTracked(g, "", area, 2.0f, juce::Justification::left); }))
                    .isEmpty());

    const auto plain = inkedColumns(drawn([&](auto& g) { drawTracked(g, "abc", area, 0.0f, juce::Justification::left); }));
    const auto tracked = inkedColumns(drawn([&](auto& g) { drawTracked(g, "abc", area, 6.0f, juce::Justification::left); }));
    // Tracking goes between letters, so "abc" gets two gaps: 2 x 6 = 12 extra columns, within one
    // column.
    EXPECT_NEAR(tracked.getLength() - plain.getLength(), 12, 1); // two gaps of 6
    EXPECT_NEAR(plain.getStart(), 0, 2);

    const auto right = inkedColumns(drawn([&](auto& g) { drawTracked(g, "abc", area, 6.0f, juce::Justification::right); }));
    // Right-justified ink must end within 2 columns of the area's right edge at 200.
    EXPECT_NEAR(right.getEnd(), 200, 2);
    const auto centred = inkedColumns(drawn([&](auto& g) { drawTracked(g, "abc", area, 6.0f, juce::Justification::centred); }));
    // For centred text, start + end near 200 puts the ink's midpoint at column 100.
    EXPECT_NEAR(centred.getStart() + centred.getEnd(), 200, 3);

    // Lower case is drawn in upper case.
    EXPECT_GT(trackedWidth(CorvaneFonts::sans(12.0f, true), "abc", 0.0f),
              CorvaneFonts::sans(12.0f, true).getStringWidthFloat("abc"));
}

TEST(GroupHead, DrawsARuleOnlyWhenThereIsRoomForIt)
{
    // Counts the lit pixels on row y from x = 150 to the image's right edge.
    const auto ruleRow = [](const juce::Image& image, int y) {
        int lit = 0;
        for (int x = 150; x < image.getWidth(); ++x)
            lit += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    };
    // In a 300-wide area, more than 100 of the 150 counted columns on the middle row (7 of 14)
    // must be lit by the rule.
    const auto wide = drawn([](auto& g) { PanelBackground::groupHead(g, "Octave / Shimmer", {0, 0, 300, 14}); }, 300, 14);
    EXPECT_GT(ruleRow(wide, 7), 100);

    // The image is still 300 wide but the area is only 60, so anything lit at x 150 or beyond
    // would be a rule drawn without room or drawn outside its area.
    const auto narrow = drawn([](auto& g) { PanelBackground::groupHead(g, "Octave / Shimmer", {0, 0, 60, 14}); }, 300, 14);
    EXPECT_EQ(ruleRow(narrow, 7), 0);
}
} // namespace
