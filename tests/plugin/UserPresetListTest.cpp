// The hand-over of the user's preset list to the audio thread: the copy the reader holds
// never changes under it, and each read sees the newest list published.

#include "UserPresetList.h"

#include <gtest/gtest.h>

#include <string>

using corvane::UserPresetList;

namespace
{
// Writes list number n into a copy, every field the reader looks at included.
void fill(UserPresetList::Snapshot& copy, int n)
{
    copy.count = 1 + n % UserPresetList::kMaxPresets;
    copy.entries[0].preset.name = "list " + juce::String(n);
    copy.entries[0].loaded = (n % 2) == 0;
}

// The list number a copy holds: 0 for the empty list there is before any publish, -1 when
// it is neither that nor a whole list as fill() writes one.
int listNumber(const UserPresetList::Snapshot& copy)
{
    const auto name = copy.entries[0].preset.name;
    if (copy.count == 0 && name.isEmpty())
        return 0;
    if (!name.startsWith("list "))
        return -1;
    const int n = name.fromFirstOccurrenceOf(" ", false, false).getIntValue();
    const bool whole = copy.count == 1 + n % UserPresetList::kMaxPresets && copy.entries[0].loaded == ((n % 2) == 0);
    return whole ? n : -1;
}

TEST(UserPresetList, TheReadersCopyStaysAsItWasWhileTheWriterPublishes)
{
    UserPresetList list;
    EXPECT_EQ(listNumber(list.latest()), 0); // nothing published yet

    fill(list.pending(), 1);
    list.publish();
    const auto& held = list.latest();
    ASSERT_EQ(listNumber(held), 1);

    // Two lists published and a third half written while the reader holds list 1.
    fill(list.pending(), 2);
    list.publish();
    fill(list.pending(), 3);
    list.publish();
    list.pending().entries[0].preset.name = "being written";
    list.pending().count = 0;
    EXPECT_EQ(listNumber(held), 1);

    // The next read sees the newest, and so does a read with nothing new, from the same copy.
    const auto& next = list.latest();
    EXPECT_EQ(listNumber(next), 3);
    fill(list.pending(), 4); // written, not published
    const auto& again = list.latest();
    EXPECT_EQ(&again, &next);
    EXPECT_EQ(listNumber(again), 3);
}

// Every order of up to ten writes and reads: after each step the reader's copy is the list it
// last got, and a read gets the last one published. The writer scribbles on its own copy
// after every step, as it does while it reads the files.
TEST(UserPresetList, EveryOrderOfWritesAndReads)
{
    constexpr int kSteps = 10;
    for (int order = 0; order < (1 << kSteps); ++order)
    {
        UserPresetList list;
        int published = 0;
        const UserPresetList::Snapshot* held = &list.latest();
        int heldNumber = 0;
        for (int step = 0; step < kSteps; ++step)
        {
            const auto where = "order " + std::to_string(order) + ", step " + std::to_string(step);
            if ((order >> step) & 1)
            {
                fill(list.pending(), ++published);
                list.publish();
            }
            else
            {
                held = &list.latest();
                heldNumber = published;
            }
            list.pending().entries[0].preset.name = "being written";
            ASSERT_EQ(listNumber(*held), heldNumber) << where;
        }
    }
}
} // namespace
