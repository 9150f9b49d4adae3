/*
 * Holds the editor's combo box item lists: three fixed lists built at static initialisation, and a
 * MIDI channel list built anew on each call.
 */
#include "CorvaneLists.h"

namespace CorvaneLists
{
const juce::StringArray algos {"Spring", "Plate", "Ephemeral", "Cathedral", "Cloud", "Room", "Infinite",
                               "Hall", "Spiral", "Expand", "Modulation", "Divided", "Bloom"};
const juce::StringArray intervals {"Down (-1)", "Up (+1)", "Dual (+/-1)"};
const juce::StringArray routing {"Parallel (A || B)", "Series (A -> B)"};

juce::StringArray midiChannels()
{
    // Omni comes first, so index 0 is omni and index n is channel n, 17 items in all.
    juce::StringArray items {"Omni (All Channels)"};
    for (int channel = 1; channel <= 16; ++channel)
        items.add("Channel " + juce::String(channel));
    return items;
}
} // namespace CorvaneLists
