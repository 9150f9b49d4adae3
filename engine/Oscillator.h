#pragma once

#include <cstdint>

namespace KYXCore_DSP
{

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

    // Value at the current phase, then the phase advances.
    float Process();
};

} // namespace KYXCore_DSP
