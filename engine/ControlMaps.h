#pragma once

#include "blocks/Scaling.h"

#include <cmath>
#include <cstdint>

// What the shared knobs mean in physical units. The DSP and the editor's knob texts both
// call these, so a text can never name something other than what the sound does.
namespace corvane::maps
{

// List index of Bloom (parameters, presets, editor): the one algorithm with its own
// predelay curve and ring.
inline constexpr std::int32_t kBloomListIndex = 12;

// Longest predelays the rings hold, in samples at any rate: the 32768-sample ring of the
// twelve standard algorithms and Bloom's own, each with a small margin for the read.
inline constexpr float kPredelayMaxSamples = 32752.0f;
inline constexpr float kBloomPredelayMaxSamples = 74488.0f;

// Wet low cut (one-pole high-pass) corner: 20 Hz at 0 up to 1 kHz at 1.
inline float LowCutHz(float x)
{
    return 20.0f * std::pow(50.0f, fv1::Clamp01(x));
}

// Wet high cut (one-pole low-pass) corner: open (20 kHz) at 0, darkest (500 Hz) at 1.
inline float HighCutHz(float x)
{
    return 20000.0f * std::pow(0.025f, fv1::Clamp01(x));
}

// Predelay of the twelve standard algorithms: 300 ms at full control on an x^2 curve,
// within their ring (so less than 300 ms above about 109 kHz).
inline float PredelaySamples(float x, float sampleRate)
{
    const float c = fv1::Clamp01(x);
    return fv1::Clamp(300.0f * (c * c) * 0.001f * sampleRate, 1.0f, kPredelayMaxSamples);
}

// Bloom's predelay: up to 1550 ms on an x^2.9 curve, so the lower half of the knob stays
// short; its ring holds the full length only up to 48 kHz.
inline float BloomPredelaySamples(float x, float sampleRate)
{
    const float c = fv1::Clamp01(x);
    return fv1::Clamp(std::pow(c, 2.9f) * 1550.0f * 0.001f * sampleRate, 1.0f, kBloomPredelayMaxSamples);
}

// The predelay that algorithm `listIndex` runs for control x at a rate, in samples and in ms.
inline float PredelaySamples(std::int32_t listIndex, float x, float sampleRate)
{
    return listIndex == kBloomListIndex ? BloomPredelaySamples(x, sampleRate) : PredelaySamples(x, sampleRate);
}

inline float PredelayMs(std::int32_t listIndex, float x, float sampleRate)
{
    return PredelaySamples(listIndex, x, sampleRate) * 1000.0f / sampleRate;
}

} // namespace corvane::maps
