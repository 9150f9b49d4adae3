#pragma once

#include "../blocks/Filters.h"
#include "../blocks/Scaling.h"

namespace corvane
{

// Stand-in for an algorithm that is not voiced yet: it keeps the algorithm
// object contract and passes the input through at the dry level, with no wet.
struct PassThroughAlgorithm
{
    float sampleRate = 48000.0f;
    fv1::Smoother drySmooth;
    float dryTarget = 1.0f;

    void Init(float rate)
    {
        sampleRate = rate;
        dryTarget = 1.0f;
        drySmooth.Prepare(0.02f, rate, dryTarget);
    }

    void SetReverbTime(float) {}
    void SetLfoRate(float) {}
    void SetLfoDepth(float) {}
    void SetWetLevel(float) {}
    void SetDryLevel(float x) { dryTarget = fv1::Clamp01(x); }
    void SetPredelay(float) {}
    void SetDamping(float) {}

    void Process(float inL, float inR, float& outL, float& outR)
    {
        const float dry = drySmooth.Step(dryTarget);
        outL = inL * dry;
        outR = inR * dry;
    }
};

} // namespace corvane
