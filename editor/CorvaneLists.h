#pragma once

#include <juce_core/juce_core.h>

// Combo box items (item id = index + 1). Their order is the order of the processor's
// choice parameters: a combo attachment maps item index to choice index.
namespace CorvaneLists
{
extern const juce::StringArray algos;
extern const juce::StringArray intervals;
extern const juce::StringArray routing;
juce::StringArray midiChannels();
} // namespace CorvaneLists
