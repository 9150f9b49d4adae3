/*
 * Turns knob values into display text: percentages, milliseconds, Hz or kHz, pan positions and
 * decibels; the cut and predelay texts first pass the knob value through corvane::maps, then
 * format the result with hz or ms.
 */
#include "Fmt.h"

#include "ControlMaps.h"

#include <cmath>

namespace Fmt
{
juce::String pct(float v)
{
    return juce::String(juce::roundToInt(v * 100.0f)) + "%";
}

juce::String ms(float timeMs)
{
    return juce::String(juce::roundToInt(timeMs)) + " ms";
}

juce::String hz(float frequencyHz)
{
    // The unit follows the unrounded frequency, so 999.6 Hz reads "1000 Hz", not "1.0 kHz".
    if (frequencyHz < 1000.0f)
        return juce::String(juce::roundToInt(frequencyHz)) + " Hz";
    return juce::String(frequencyHz / 1000.0f, 1) + " kHz";
}

juce::String lowCut(float v)
{
    return hz(corvane::maps::LowCutHz(v));
}

juce::String highCut(float v)
{
    return hz(corvane::maps::HighCutHz(v));
}

juce::String predelay(float v, int algorithm, double sampleRate)
{
    return ms(corvane::maps::PredelayMs(algorithm, v, static_cast<float>(sampleRate)));
}

juce::String pan(float v)
{
    // Maps 0..1 onto -100..100: v = 0.25 gives -50 and reads "L50", while 0.5 gives 0 and reads
    // "C".
    const int n = juce::roundToInt((v - 0.5f) * 200.0f);
    if (n == 0)
        return "C";
    return n < 0 ? "L" + juce::String(-n) : "R" + juce::String(n);
}

juce::String db(float gain)
{
    // The comparison is negated so that zero, negative gains and NaN all read -inf dB.
    if (! (gain > 0.0001f))
        return "-inf dB";
    // Floored at -60, so a gain of 0.0005 (about -66 dB) reads "-60.0 dB"; unity gain reads "+0.0
    // dB".
    const float d = std::max(20.0f * std::log10(gain), -60.0f);
    return (d >= 0.0f ? "+" : "") + juce::String(d, 1) + " dB";
}
} // namespace Fmt
