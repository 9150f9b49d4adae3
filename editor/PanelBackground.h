#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws text in upper case with `tracking` extra pixels between glyphs, in g's current
// font and colour. Only the horizontal flags of the justification count; the baseline
// sits a little below the area's vertical centre.
void drawTracked(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float tracking,
                 juce::Justification justification);

// The width drawTracked gives a text in `font`, glyph spacing included.
float trackedWidth(const juce::Font& font, const juce::String& text, float tracking);

struct PanelBackground
{
    // A section heading followed by a hairline rule to the right edge of the area.
    static void groupHead(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area);
};
