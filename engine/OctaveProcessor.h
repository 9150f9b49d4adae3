#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarnoctave
{

struct Complex
{
    float re = 0.0f;
    float im = 0.0f;
};

// 1/sqrt(v) without a square root or a division: the classic exponent-halving
// bit trick and one Newton step (about 0.2 % worst-case error).
inline float FastInvSqrt(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = 0x5F3759DFu - (bits >> 1);
    float r0;
    std::memcpy(&r0, &bits, sizeof r0);
    return r0 * (1.5f - 0.5f * v * r0 * r0);
}

// One complex band-pass of the bank, with its double- and half-angle outputs.
struct BandShifter
{
    float b0 = 0.0f;
    Complex b1, b2, a1, a2;
    Complex s2, s1, y;
    float up = 0.0f;
    Complex down;
    float sign = 1.0f;

    void SetCoeffs(float centreHz, float rate, float bandwidthHz);
    void UpdateBoth(float x);
    void UpdateDownOnly(float x);
    // Filter step and sign tracking as UpdateBoth, but only the octave-up output.
    void UpdateUpOnly(float x);
};

struct OctaveGenerator
{
    static constexpr int kNumBands = 80;
    BandShifter bands[kNumBands];
    float sumUp = 0.0f;
    float sumDown = 0.0f;

    void Update(float x, int mode);
};

// 6:1 decimator (3:1 FIR, then a 2:1 half-band).
struct Decimator2
{
    float hist1[32] = {};
    std::int32_t pos1 = 0;
    float hist2[16] = {};
    std::int32_t pos2 = 0;

    float Process(const float* six);
};

// 1:6 interpolator (1:2, then 1:3 polyphase).
struct Interpolator
{
    float hist1[32] = {};
    std::int32_t pos1 = 0;
    float hist2[16] = {};
    std::int32_t pos2 = 0;

    void Process(float x, float* six);
};

// Octave-down / octave-up / dual shifter working at a sixth of the rate.
// Everything it passes comes out 5 samples late.
struct OctaveProcessor
{
    float sampleRate = 48000.0f;
    OctaveGenerator generator;
    Decimator2 inputDecimator;
    Decimator2 feedbackDecimator;
    Interpolator interpolator;
    float lpState = 0.0f;
    float lpCoef = 0.0f;
    float monoBlock[6] = {};
    float inLBlock[6] = {};
    float inRBlock[6] = {};
    float fbBlock[6] = {};
    float outLBlock[6] = {};
    float outRBlock[6] = {};
    float shiftedBlock[6] = {}; // the shifted signal those outputs hold
    std::int32_t blockPos = 0;
    bool enabled = false;
    std::int32_t mode = 1;
    float level = 0.0f;
    float dry = 0.0f;
    float feedback = 0.0f;

    // Clears everything and designs the band bank for the rate (mode 1, off).
    void Prepare(float sampleRate);
    // Forgets the fed-back wet signal; used when the octave is switched off.
    void ClearFeedback();
    // Forgets everything it has heard (band states, histories, low-pass, feedback) and keeps
    // its design and settings, and the input blocks that Listen kept filled: it starts
    // with its delayed input whole and no shifted signal yet.
    void Restart();
    void Process(float inL, float inR, float fb, float& outL, float& outR);
    // While the stage does not run: keeps its input blocks filled, so that when it starts,
    // its delayed input has no hole.
    void Listen(float inL, float inR)
    {
        inLBlock[blockPos] = inL;
        inRBlock[blockPos] = inR;
        blockPos = blockPos < 5 ? blockPos + 1 : 0;
    }
    // The output Process just gave, as it would be at other levels: the same shifted signal
    // and delayed input, weighted by `atLevel` and `atDry`.
    void OutputAt(float atLevel, float atDry, float& outL, float& outR) const
    {
        outL = atLevel * shiftedBlock[blockPos] + atDry * inLBlock[blockPos];
        outR = atLevel * shiftedBlock[blockPos] + atDry * inRBlock[blockPos];
    }
};

static_assert(std::is_trivially_copyable_v<BandShifter>);
static_assert(std::is_trivially_copyable_v<OctaveGenerator>);
static_assert(std::is_trivially_copyable_v<Decimator2>);
static_assert(std::is_trivially_copyable_v<Interpolator>);
static_assert(std::is_trivially_copyable_v<OctaveProcessor>);

} // namespace tarnoctave
