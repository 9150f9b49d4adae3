#pragma once

#include <cstdint>
#include <vector>

namespace bench
{

constexpr int kFramesPerSecond = 48000;

// One second of input: two bursts of 150 ms of white noise (independent channels, peak 0.5),
// each followed by 350 ms of silence, so the reverb is always both fed and ringing. The gaps
// are too short for the input gate to close.
struct NoiseBursts
{
    std::vector<float> left, right;

    NoiseBursts() : left(kFramesPerSecond, 0.0f), right(kFramesPerSecond, 0.0f)
    {
        std::uint32_t seed = 0x2545F491u;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        };
        const int burst = kFramesPerSecond * 150 / 1000;
        for (int start : {0, kFramesPerSecond / 2})
            for (int i = start; i < start + burst; ++i)
            {
                left[static_cast<std::size_t>(i)] = next();
                right[static_cast<std::size_t>(i)] = next();
            }
    }
};

inline const NoiseBursts& Bursts()
{
    static const NoiseBursts bursts;
    return bursts;
}

} // namespace bench
