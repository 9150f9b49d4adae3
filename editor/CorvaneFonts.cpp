/*
 * Makes the editor's fonts from three typefaces parsed from compiled-in font data by a single
 * shared holder. sans and display use the embedded typeface when it parsed, and otherwise ask for
 * the family by name, so a failed load still gives a usable font. mono always asks for the default
 * monospaced face. embeddedTypefacesLoaded lets callers check whether any fallback is in use.
 */
#include "CorvaneFonts.h"

#include "BinaryData.h"
#include "FontSpellings.h"

namespace
{
struct EmbeddedTypefaces
{
    // A null pointer here is what the factories and embeddedTypefacesLoaded read as a failed
    // parse.
    juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor(BinaryData::UbuntuRegular_ttf,
                                                                          (size_t) BinaryData::UbuntuRegular_ttfSize);
    juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor(BinaryData::UbuntuBold_ttf,
                                                                       (size_t) BinaryData::UbuntuBold_ttfSize);
    juce::Typeface::Ptr display = juce::Typeface::createSystemTypefaceFor(BinaryData::RokkittBlack_ttf,
                                                                          (size_t) BinaryData::RokkittBlack_ttfSize);
};

// A function-local static: made once, safely against concurrent first calls, and kept
// until the program ends.
const EmbeddedTypefaces& typefaces()
{
    static const EmbeddedTypefaces instance;
    return instance;
}
} // namespace

namespace CorvaneFonts
{
juce::Font sans(float size, bool bold)
{
    const auto& typeface = bold ? typefaces().bold : typefaces().regular;
    if (typeface != nullptr)
        return FontSpellings::fromTypeface(typeface, size);
    return FontSpellings::byName("Ubuntu", size, bold);
}

juce::Font mono(float size)
{
    return FontSpellings::defaultMonospaced(size, false);
}

juce::Font display(float size)
{
    if (typefaces().display != nullptr)
        return FontSpellings::fromTypeface(typefaces().display, size);
    return FontSpellings::byName("Rokkitt", size, true);
}

bool embeddedTypefacesLoaded()
{
    const auto& t = typefaces();
    // False if any one of the three failed, even when the other two loaded.
    return t.regular != nullptr && t.bold != nullptr && t.display != nullptr;
}
} // namespace CorvaneFonts
