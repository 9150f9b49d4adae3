/*
 * Draws spaced-out text. trackedGlyphs lays a text out in upper case and shifts each glyph right
 * by its index times the tracking. trackedWidth measures that layout, and drawTracked positions
 * and draws it in the current font. groupHead draws a section heading with drawTracked, then a
 * hairline rule after it when there is room.
 */
#include "PanelBackground.h"

#include "CorvaneColours.h"
#include "CorvaneFonts.h"

namespace
{
juce::GlyphArrangement trackedGlyphs(const juce::Font& font, const juce::String& text, float tracking)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text.toUpperCase(), 0.0f, 0.0f);
    // Glyph i moves i × tracking, so n glyphs grow by (n - 1) × tracking in all: five letters at 2
    // px grow by 8 px.
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs(i, 1, (float) i * tracking, 0.0f);
    return glyphs;
}
} // namespace

float trackedWidth(const juce::Font& font, const juce::String& text, float tracking)
{
    auto glyphs = trackedGlyphs(font, text, tracking);
    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;
    // Whitespace is included in the box, so spaces in the text count toward the width.
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

void drawTracked(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float tracking,
                 juce::Justification justification)
{
    const auto font = g.getCurrentFont();
    auto glyphs = trackedGlyphs(font, text, tracking);
    if (glyphs.getNumGlyphs() == 0)
        return;

    const auto bounds = glyphs.getBoundingBox(0, -1, true);
    float left;
    if (justification.testFlags(juce::Justification::left))
        left = area.getX();
    else if (justification.testFlags(juce::Justification::right))
        left = area.getRight() - bounds.getWidth();
    else
        left = area.getX() + area.getWidth() / 2.0f - bounds.getWidth() / 2.0f;

    // The baseline sits 0.35 of the ascent below the area's centre, so capitals sit roughly
    // centred; the area's height does not clip the text.
    const float baseline = area.getY() + area.getHeight() / 2.0f + 0.35f * font.getAscent();
    // Shifting by left minus the box's x lands the box's own left edge on `left`, wherever the
    // first glyph's bounds begin.
    glyphs.moveRangeOfGlyphs(0, -1, left - bounds.getX(), baseline);
    glyphs.draw(g);
}

void PanelBackground::groupHead(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    const auto font = CorvaneFonts::sans(9.5f, true);
    g.setFont(font);
    g.setColour(CorvaneColours::textMute);

    // The rule's start is estimated as the plain width plus 2 px per character, followed by a 10
    // px gap.
    const float textWidth = font.getStringWidthFloat(text.toUpperCase());
    const float spacing = 2.0f * (float) text.length();
    drawTracked(g, text, area.toFloat(), 2.0f, juce::Justification::left);

    // A heading wider than its area leaves no room for the rule; fillRect draws nothing then.
    const float ruleWidth = (float) area.getWidth() - (textWidth + spacing) - 10.0f;
    if (ruleWidth > 0.0f)
    {
        g.setColour(CorvaneColours::hairline());
        g.fillRect(juce::Rectangle<float>((float) area.getX() + textWidth + spacing + 10.0f,
                                          (float) (area.getY() + area.getHeight() / 2), ruleWidth, 1.0f));
        // Restores the heading colour, so the caller's colour is the same with or without the
        // rule.
        g.setColour(CorvaneColours::textMute);
    }
}
