#pragma once

#include <juce_graphics/juce_graphics.h>

// The few font constructions whose spelling differs between JUCE 7 and JUCE 8
// (FontOptions). JUCE 7 drops an embedded typeface when a font made from it is
// restyled, so fonts from embedded typefaces are only ever resized here.
namespace FontSpellings
{
inline juce::Font fromTypeface(const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}

inline juce::Font byName(const juce::String& family, float height, bool bold)
{
    return juce::Font(family, height, bold ? juce::Font::bold : juce::Font::plain);
}

inline juce::Font defaultMonospaced(float height, bool bold)
{
    return byName(juce::Font::getDefaultMonospacedFontName(), height, bold);
}
} // namespace FontSpellings
