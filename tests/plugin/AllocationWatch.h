#pragma once

// Counts the heap allocations the calling thread makes while it watches: operator new and
// the C allocators under it (malloc, calloc, realloc and the aligned ones), which JUCE's
// containers call directly. Other threads are not counted.
namespace allocationwatch
{
void start(); // zeroes the count and starts watching this thread
int stop();   // stops watching; the allocations made since start()

// Whether the count includes the aligned C allocators (aligned_alloc, posix_memalign,
// memalign, valloc): always, but under the thread sanitizer, whose hook never hears of them.
bool seesAlignedCAllocators();
} // namespace allocationwatch
