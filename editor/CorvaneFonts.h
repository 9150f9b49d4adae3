#pragma once

#include <juce_graphics/juce_graphics.h>

// Font factories. The Ubuntu and Rokkitt typefaces are compiled in and parsed once,
// on first use; every font returned shares them.
namespace CorvaneFonts
{
juce::Font sans(float size, bool bold);
juce::Font mono(float size);
juce::Font display(float size);

// True when the embedded typefaces loaded (the factories fall back to family names otherwise).
bool embeddedTypefacesLoaded();
} // namespace CorvaneFonts
