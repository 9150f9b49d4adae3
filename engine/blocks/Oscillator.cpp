/*
 * Sets up an oscillator for a new sample rate, restarting its phase and the integrated square's
 * smoothing state.
 */
#include "Oscillator.h"

namespace KYXCore_DSP
{

void Oscillator::Prepare(float rate, std::uint8_t shape, float amp, float freq)
{
    sampleRate = rate;
    invSampleRate = 1.0f / rate;
    phase = 0.0f;
    state = 0.0f;
    waveform = shape;
    amplitude = amp;
    frequency = freq;
    // Comes after invSampleRate is set, since CalcPhaseInc divides by the rate through it.
    phaseInc = CalcPhaseInc(freq);
}

} // namespace KYXCore_DSP
