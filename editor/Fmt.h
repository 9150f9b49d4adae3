#pragma once

#include <juce_core/juce_core.h>

// Value texts of the knobs. Arguments are normalised parameter values 0..1, except db,
// which takes a linear gain. Products are formed in single precision and rounded with
// halves to even (juce::roundToInt).
namespace Fmt
{
juce::String pct(float v);
juce::String ms(float v);
juce::String hz(float v);
juce::String pan(float v);
juce::String db(float gain);
} // namespace Fmt
