#pragma once

#include <cstdint>
#include <cstring>

namespace fv1
{

// Schroeder allpass with its own buffer; the write position counts UP.
template <int S>
struct AllpassStage
{
    static_assert(S >= 64 && S <= 16384 && (S & (S - 1)) == 0, "allpass size must be a power of two");
    static constexpr int kSize = S;

    float buffer[S] = {};
    std::int32_t pos = 0;
    std::int32_t len = 1;
    float coef = 0.5f;

    // Clears the memory and sets the delay, clamped to [1, S - 1].
    void Init(int lengthSamples, float coefficient)
    {
        std::memset(buffer, 0, sizeof(buffer));
        pos = 0;
        len = lengthSamples < 2 ? 1 : (lengthSamples >= S - 1 ? S - 1 : lengthSamples);
        coef = coefficient;
    }

    float process(float x)
    {
        std::int32_t r = pos - len;
        if (r < 0)
            r += S;
        const float d = buffer[r];
        const float v = coef * d + x;
        buffer[pos] = v;
        pos = pos < S - 1 ? pos + 1 : 0;
        return d - coef * v;
    }
};

} // namespace fv1
