#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fv1
{

// Position clamp that sends NaN to the lower bound, so a broken control can
// never become a wild buffer index.
inline float ClampPos(float p, float lo, float hi)
{
    return p > lo ? (p < hi ? p : hi) : lo;
}

// Power-of-two delay memory whose write index moves DOWN: a distance counts
// back from the write position, larger distances are older samples.
template <std::size_t N>
struct DelayRing
{
    static_assert(N >= 8 && (N & (N - 1)) == 0, "ring size must be a power of two");
    static constexpr std::size_t kSize = N;
    static constexpr std::uint64_t kMask = N - 1;

    std::uint64_t w = 0;
    float samples[N] = {};

    void Clear()
    {
        w = 0;
        std::memset(samples, 0, sizeof(samples));
    }

    void write(float x)
    {
        samples[w] = x;
        w = (w - 1) & kMask;
    }

    // Before this sample's write, distance d is the sample written d samples
    // ago; after it, distance 1 is the sample just written.
    float read(std::int64_t d) const { return samples[(w + static_cast<std::uint64_t>(d)) & kMask]; }

    float readLinear(float p) const
    {
        p = ClampPos(p, 0.0f, static_cast<float>(N - 2));
        const auto i = static_cast<std::int32_t>(p);
        const float f = p - static_cast<float>(i);
        const float a = samples[(w + i) & kMask];
        const float b = samples[(w + i + 1) & kMask];
        return a + (b - a) * f;
    }

    // Third-order Hermite (Catmull-Rom) read, for modulated taps.
    float readCubic(float p) const
    {
        p = ClampPos(p, 1.0f, static_cast<float>(N - 4));
        const auto i = static_cast<std::int32_t>(p);
        const float f = p - static_cast<float>(i);
        const std::uint64_t j = (w + i) & kMask;
        const float xm1 = samples[(j - 1) & kMask];
        const float x0 = samples[j];
        const float x1 = samples[(j + 1) & kMask];
        const float x2 = samples[(j + 2) & kMask];
        const float c = 0.5f * (x1 - xm1);
        const float v = x0 - x1;
        const float s = c + v;
        const float a = s + v + 0.5f * (x2 - x0);
        const float b = s + a;
        return ((a * f - b) * f + c) * f + x0;
    }
};

} // namespace fv1
