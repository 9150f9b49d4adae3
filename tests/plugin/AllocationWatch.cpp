#include "AllocationWatch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// A sanitizer that owns the allocator (address, thread, memory, leak, hwaddress) reports each
// allocation to a hook, and replacing malloc under one takes the heap from under it: the
// thread sanitizer's runtime crashed before main. Without one, glibc's allocator functions
// are replaced here by counting forwarders. GCC announces no leak sanitizer to the source,
// so the build says so (CORVANE_SANITIZER_OWNS_MALLOC).
#if defined(CORVANE_SANITIZER_OWNS_MALLOC) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) \
    || defined(__SANITIZE_HWADDRESS__)
 #define CORVANE_WATCH_THROUGH_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) \
     || __has_feature(leak_sanitizer) || __has_feature(hwaddress_sanitizer)
  #define CORVANE_WATCH_THROUGH_SANITIZER 1
 #endif
#endif

namespace
{
thread_local bool watching = false;
std::atomic<int> allocations {0};

void count()
{
    if (watching)
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if defined(__SANITIZE_THREAD__)
 #define CORVANE_WATCH_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define CORVANE_WATCH_UNDER_THREAD_SANITIZER 1
 #endif
#endif

#if defined(CORVANE_WATCH_THROUGH_SANITIZER)

// Every sanitizer runtime above has this; declared here, as GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, std::size_t), void (*onFree)(const volatile void*));

namespace
{
void onAllocate(const volatile void*, std::size_t) { count(); }
void onFree(const volatile void*) {}
} // namespace

void allocationwatch::start()
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree) != 0;
    (void) hooked; // a failed install counts nothing, which the counter's own test shows
    allocations = 0;
    watching = true;
}

#elif defined(__GLIBC__)

// Every allocator entry point glibc has, forwarded to its own implementation. operator new
// and JUCE's HeapBlock land here, as does anything inside libc or libstdc++ that allocates.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t size) noexcept
{
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size) noexcept
{
    count();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    count();
    return __libc_realloc(p, size);
}

void* reallocarray(void* p, std::size_t n, std::size_t size) noexcept
{
    count();
    if (size != 0 && n > static_cast<std::size_t>(-1) / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, n * size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    count();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) noexcept
{
    count();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept
{
    count();
    return __libc_pvalloc(size);
}
}

void allocationwatch::start()
{
    allocations = 0;
    watching = true;
}

#else
 #error "The allocation counter needs glibc or a sanitizer that owns the allocator"
#endif

bool allocationwatch::seesAlignedCAllocators()
{
#if defined(CORVANE_WATCH_UNDER_THREAD_SANITIZER)
    return false;
#else
    return true;
#endif
}

int allocationwatch::stop()
{
    watching = false;
    return allocations.load();
}
