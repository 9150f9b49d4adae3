#pragma once

#include <cmath>
#include <cstdint>

namespace KYXCore_DSP
{

// Sine of a phase in [0, 2*pi): the half-waves folded onto [-pi/2, pi/2] and an
// odd polynomial there, error below 1e-6. Shared by the oscillator and the
// algorithms that run their own phase accumulators.
inline float FoldedSine(float phase)
{
    constexpr float kPi = 3.1415927f;
    constexpr float kHalfPi = 1.5707964f;
    float u = phase - kPi;
    if (u > kHalfPi)
        u = kPi - u;
    else if (u < -kHalfPi)
        u = -kPi - u;
    const float u2 = u * u;
    return -u * (((-0.00018363f * u2 + 0.00830629f) * u2 - 0.16664824f) * u2 + 0.9999966f);
}

// Low-frequency oscillator: a phase accumulator in radians with eight
// waveforms. Plain data, so it is reset with its owner by byte copy.
class Oscillator
{
public:
    enum Waveform : std::uint8_t
    {
        Sine = 0,
        Triangle = 1,
        FallingRamp = 2,
        RisingRamp = 3,
        Square = 4,
        IntegratedSquare = 5,
        BandLimitedSaw = 6,
        BandLimitedSquare = 7,
    };

    std::uint8_t waveform = Sine;
    float amplitude = 0.5f;
    float frequency = 100.0f;
    float sampleRate = 48000.0f;
    float invSampleRate = 1.0f / 48000.0f;
    float phase = 0.0f;
    float phaseInc = 0.0f;
    float state = 0.0f;

    // Resets the phase and sets the rate, as every algorithm does in its Init.
    void Prepare(float rate, std::uint8_t shape, float amp, float freq);

    float CalcPhaseInc(float freq) const { return freq * 6.2831855f * invSampleRate; }

    // New rate from the next value on; the phase carries on where it is.
    void SetFrequency(float freq)
    {
        frequency = freq;
        phaseInc = CalcPhaseInc(freq);
    }

    // Value at the current phase, then the phase advances. Inline: every algorithm calls it
    // once or twice per sample.
    float Process();

private:
    static float PolyBlep(float t, float dt);
};

// Two-sample polynomial correction around a discontinuity.
inline float Oscillator::PolyBlep(float t, float dt)
{
    if (t < dt)
    {
        const float a = t / dt;
        return 2.0f * a - a * a - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float a = (t - 1.0f) / dt;
        return a * a + 2.0f * a + 1.0f;
    }
    return 0.0f;
}

inline float Oscillator::Process()
{
    constexpr float kTwoPi = 6.2831855f;
    constexpr float kPi = 3.1415927f;

    const float t = phase / kTwoPi;
    const float dt = phaseInc / kTwoPi;
    float out = 0.0f;

    switch (waveform)
    {
        case Sine: out = FoldedSine(phase); break;
        case Triangle: out = 2.0f * (std::fabs(2.0f * t - 1.0f) - 0.5f); break;
        case FallingRamp: out = 1.0f - 2.0f * t; break;
        case RisingRamp: out = 2.0f * t - 1.0f; break;
        case Square: out = phase < kPi ? 1.0f : -1.0f; break;
        case IntegratedSquare:
        case BandLimitedSquare:
        {
            const float s = (phase < kPi ? 1.0f : -1.0f) + PolyBlep(t, dt) - PolyBlep(std::fmod(t + 0.5f, 1.0f), dt);
            if (waveform == IntegratedSquare)
            {
                state = dt * s + (1.0f - dt) * state;
                out = state;
            }
            else
            {
                out = 0.707f * s;
            }
            break;
        }
        case BandLimitedSaw: out = 1.0f - 2.0f * t + PolyBlep(t, dt); break;
        default: out = 0.0f; break;
    }

    phase += phaseInc;
    if (phase > kTwoPi)
        phase -= kTwoPi;
    return out * amplitude;
}

} // namespace KYXCore_DSP
