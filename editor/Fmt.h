#pragma once

#include <juce_core/juce_core.h>

// Value texts of the knobs. pct and pan take normalised parameter values 0..1; db takes a
// linear gain; lowCut, highCut and predelay take the knob's value and show what the engine
// makes of it. Products are formed in single precision and rounded with halves to even
// (juce::roundToInt).
namespace Fmt
{
juce::String pct(float v);
juce::String pan(float v);
juce::String db(float gain);

// A frequency in Hz and a time in milliseconds, as the knobs show them.
juce::String hz(float frequencyHz);
juce::String ms(float timeMs);

juce::String lowCut(float v);
juce::String highCut(float v);
// The predelay depends on the algorithm (its list index) and the running sample rate.
juce::String predelay(float v, int algorithm, double sampleRate);
} // namespace Fmt
