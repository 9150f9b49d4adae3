#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's palette.
namespace CorvaneColours
{
inline const juce::Colour ink {0xFF04121F};
inline const juce::Colour ink2 {0xFF071A2B};
inline const juce::Colour ink3 {0xFF0A1C2D};
inline const juce::Colour ink4 {0xFF0E2236};
inline const juce::Colour lcd {0xFF050A12};
inline const juce::Colour lineNavy {0xFF1C2F44};
inline const juce::Colour track {0xFF1A2738};
inline const juce::Colour lcdLine {0xFF1C2A39};
inline const juce::Colour gold {0xFFBDB133};
inline const juce::Colour goldDeep {0xFF80772F};
inline const juce::Colour goldLight {0xFFE0D462};
inline const juce::Colour goldPale {0xFFF1EBAD};
inline const juce::Colour text {0xFFF1EBAD};
inline const juce::Colour textDim {0xFF8D9AAC};
inline const juce::Colour textMute {0xFF5E6D80};
inline const juce::Colour lcdText {0xFFF4F1D8};
inline const juce::Colour engA {0xFFE6D74A};
inline const juce::Colour engB {0xFF5DC3D1};
inline const juce::Colour ok {0xFF5DD39E};
inline const juce::Colour warn {0xFFE0A040};

// The faint gold rule under headings and around panels.
inline juce::Colour hairline() { return juce::Colour(0xFFC7BA45).withAlpha(0.08f); }
} // namespace CorvaneColours

// Control tints; a control carries its tone as the integer component property "tone".
enum class Tone : int
{
    engineA = 0,
    engineB = 1,
    gold = 2,
    muted = 3
};

// engineA, engineB and gold have their own tint; every other value (muted, anything
// out of range) draws muted.
inline juce::Colour toneTint(int tone)
{
    switch (tone)
    {
        case 0: return CorvaneColours::engA;
        case 1: return CorvaneColours::engB;
        case 2: return CorvaneColours::goldLight;
        default: return CorvaneColours::textMute;
    }
}

inline juce::Colour toneTint(Tone tone) { return toneTint(static_cast<int>(tone)); }
