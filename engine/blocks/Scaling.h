#pragma once

namespace fv1
{

// Every setter clamps to [0, 1]; NaN goes to 0 because several controls end
// up as buffer positions.
inline float Clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline float Clamp(float x, float lo, float hi)
{
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Table lengths come with a reference rate; both scale with the running rate.
inline int ScaleFrom32768(float n, float sampleRate)
{
    const float r = sampleRate * (1.0f / 32768.0f);
    return static_cast<int>(n * r + 0.5f);
}

inline int ScaleFrom48000(float n, float sampleRate)
{
    const float r = sampleRate / 48000.0f;
    return static_cast<int>(n * r + 0.5f);
}

// Fixed tap distances are only raised to 1; ring reads clamp the rest.
inline int TapFrom32768(float n, float sampleRate)
{
    const int d = ScaleFrom32768(n, sampleRate);
    return d < 1 ? 1 : d;
}

inline int TapFrom48000(float n, float sampleRate)
{
    const int d = ScaleFrom48000(n, sampleRate);
    return d < 1 ? 1 : d;
}

} // namespace fv1
