#pragma once

#include <cstdint>

namespace tarnoctave
{

struct Complex
{
    float re = 0.0f;
    float im = 0.0f;
};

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
};

struct OctaveGenerator
{
    static constexpr int kNumBands = 80;
    BandShifter bands[kNumBands];
    float sumUp = 0.0f;
    float sumDown = 0.0f;

    void Update(float x, int mode);
};

struct Decimator2
{
    float hist1[32] = {};
    std::int32_t pos1 = 0;
    float hist2[16] = {};
    std::int32_t pos2 = 0;

    float Process(const float* six);
};

struct Interpolator
{
    float hist1[32] = {};
    std::int32_t pos1 = 0;
    float hist2[16] = {};
    std::int32_t pos2 = 0;

    void Process(float x, float* six);
};

// Octave-down / octave-up / dual shifter working at a sixth of the rate.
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
    std::int32_t blockPos = 0;
    bool enabled = false;
    std::int32_t mode = 1;
    float level = 0.0f;
    float dry = 0.0f;
    float feedback = 0.0f;

    void Process(float inL, float inR, float fb, float& outL, float& outR);
};

} // namespace tarnoctave
