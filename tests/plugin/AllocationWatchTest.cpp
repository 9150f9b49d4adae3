// The allocation counter the audio-thread tests rely on: each way to the heap counts, in
// this build's allocator (glibc's, or the sanitizer's), so "nothing allocated" means it; a
// way the allocator never reports (the thread sanitizer's aligned ones) is named, not counted.

#include "AllocationWatch.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <malloc.h>
#include <thread>

namespace
{
TEST(AllocationWatch, CountsEveryWayToTheHeapOnTheWatchedThreadOnly)
{
    void* volatile sink = nullptr; // keeps the compiler from dropping an allocation it can see freed
    void* grown = std::malloc(8);
    juce::Array<int> array;
    array.add(1);

    const bool aligned = allocationwatch::seesAlignedCAllocators();
    const struct
    {
        const char* what;
        bool seen;
        std::function<void()> allocateOnce;
    } rows[] = {
        {"operator new", true, [&] { sink = new int(1); delete static_cast<int*>(sink); }},
        {"malloc", true, [&] { sink = std::malloc(24); std::free(sink); }},
        {"calloc", true, [&] { sink = std::calloc(3, 8); std::free(sink); }},
        {"realloc", true, [&] { sink = grown = std::realloc(grown, 1 << 16); }},
        {"aligned_alloc", aligned, [&] { sink = std::aligned_alloc(64, 128); std::free(sink); }},
        {"posix_memalign", aligned, [&] { void* p = nullptr; if (posix_memalign(&p, 64, 128) == 0) sink = p; std::free(p); }},
        {"memalign", aligned, [&] { sink = memalign(64, 128); std::free(sink); }},
        {"juce::Array growing", true, [&] { array.ensureStorageAllocated(1000); }},
        {"juce::HeapBlock", true, [&] { juce::HeapBlock<char> block(100); sink = block.get(); }},
    };
    for (const auto& row : rows)
    {
        if (! row.seen)
        {
            std::cout << "[   NOTE   ] this build's allocator does not report " << row.what << '\n';
            continue;
        }
        allocationwatch::start();
        row.allocateOnce();
        EXPECT_EQ(allocationwatch::stop(), 1) << row.what;
    }
    std::free(grown);

    // Another thread's allocations are not counted, as the message thread's must not be
    // while the audio thread is watched.
    std::atomic<int> step {0};
    std::thread other([&] {
        while (step.load() != 1)
            std::this_thread::yield();
        sink = std::malloc(24);
        std::free(sink);
        step = 2;
    });
    allocationwatch::start();
    step = 1;
    while (step.load() != 2)
        std::this_thread::yield();
    EXPECT_EQ(allocationwatch::stop(), 0);
    other.join();
}
} // namespace
