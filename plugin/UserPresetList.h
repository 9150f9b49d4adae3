#pragma once

#include "CorvanePresetManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>

namespace corvane
{

// The user's preset files as the audio thread sees them: read and parsed on the message
// thread, then handed over without locks or allocation. Three copies of the list take
// turns: the message thread fills one, the audio thread reads another, and the third waits
// between them; one atomic exchange on each side swaps a copy in or out.
class UserPresetList
{
public:
    // Program changes 12..127 reach no further than this many files.
    static constexpr int kMaxPresets = 128 - 12;

    // A preset's name in UTF-8, in fixed storage, so that the audio thread can pass it on
    // with a load. A longer name is cut at a character boundary; the LCD shows far less.
    struct Name
    {
        static constexpr int kMaxBytes = 256;
        std::array<char, kMaxBytes> bytes {};
        int length = 0;

        void assign(const juce::String& name)
        {
            const auto* utf8 = name.toRawUTF8();
            auto n = static_cast<int>(name.getNumBytesAsUTF8());
            if (n > kMaxBytes)
            {
                n = kMaxBytes;
                while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
                    --n;
            }
            std::copy(utf8, utf8 + n, bytes.begin());
            length = n;
        }
    };

    struct Entry
    {
        PresetData preset;
        Name name;
        bool loaded = false; // false: the file is counted but did not load
    };

    struct Snapshot
    {
        std::array<Entry, kMaxPresets> entries;
        int count = 0;
    };

    UserPresetList() : copies(std::make_unique<Snapshot[]>(3)) {}

    // Message thread: fill this copy, then publish it.
    Snapshot& pending() { return copies[static_cast<size_t>(backIndex)]; }
    void publish()
    {
        backIndex = middle.exchange(backIndex | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    // Audio thread: the latest published list. It stays untouched until the next call.
    const Snapshot& latest()
    {
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            frontIndex = middle.exchange(frontIndex, std::memory_order_acq_rel) & kIndexMask;
        return copies[static_cast<size_t>(frontIndex)];
    }

private:
    static constexpr int kIndexMask = 3;
    static constexpr int kFresh = 4;

    std::unique_ptr<Snapshot[]> copies;
    std::atomic<int> middle {1};
    int backIndex = 2;  // message thread only
    int frontIndex = 0; // audio thread only
};

} // namespace corvane
