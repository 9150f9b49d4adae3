#pragma once

#include <cmath>

namespace fv1
{

// One-pole filter: {state, coefficient}.
struct OnePole
{
    float state = 0.0f;
    float coef = 0.0f;

    float LowPass(float x)
    {
        state = coef * state + (1.0f - coef) * x;
        return state;
    }

    float HighPass(float x) { return x - LowPass(x); }
};

// Coefficient of a one-pole whose corner is cornerHz at sampleRate, and the corner a
// coefficient stands for: the wet filters and Bloom's line damping all go through these.
inline constexpr float kTwoPi = 6.2831855f;

inline float OnePoleCoef(float cornerHz, float sampleRate)
{
    return std::exp(-kTwoPi * cornerHz / sampleRate);
}

inline float OnePoleCornerHz(float coef, float sampleRate)
{
    return -std::log(coef) * sampleRate / kTwoPi;
}

// A coefficient stated at 32768 Hz keeps its corner frequency in hertz at any rate.
inline float RetimeCoef(float coefAt32768, float sampleRate)
{
    return std::pow(coefAt32768, 32768.0f / sampleRate);
}

inline float SmoothingCoef(float seconds, float sampleRate)
{
    return std::exp(-1.0f / (seconds * sampleRate));
}

// Per-sample step of the 5 ms ramps that take a path or gain change without a click:
// long enough that no change clicks, short enough to feel immediate.
inline float RampStep(float sampleRate)
{
    const float samples = std::round(0.005f * sampleRate);
    return 1.0f / (samples > 1.0f ? samples : 1.0f);
}

// The weight of a 5 ms ramp's position w (1 -> 0) as heard: an S-curve that leaves and
// arrives with no slope, so the ramp has no corner at either end for the ear to catch.
// Symmetric (RampShape(1 - w) = 1 - RampShape(w)), so a ramp can turn back halfway.
inline float RampShape(float w)
{
    return w * w * (3.0f - 2.0f * w);
}

// Smoothed parameter: {coefficient, value}; the target lives elsewhere.
struct Smoother
{
    float coef = 0.0f;
    float value = 0.0f;

    void Prepare(float seconds, float sampleRate, float target)
    {
        coef = SmoothingCoef(seconds, sampleRate);
        value = target;
    }

    float Step(float target)
    {
        value = coef * value + (1.0f - coef) * target;
        return value;
    }
};

} // namespace fv1
