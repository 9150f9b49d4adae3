#pragma once

#include "ControlMaps.h"
#include "Filters.h"
#include "Scaling.h"

namespace fv1
{

// The seven front-panel controls most algorithms share: seven smoothers, then
// seven targets, in the order below. The byte layout is the algorithm's own
// (an algorithm holds this block where it would hold those fourteen fields),
// so the byte-copy reset keeps working. Mappings that differ per algorithm
// (reverb time, LFO rate and depth) are written by the algorithm itself into
// `target`; the four that are the same everywhere have setters here.
struct Controls
{
    enum Id : int
    {
        kReverbTime,
        kLfoRate,
        kLfoDepth,
        kDamping,
        kWet,
        kDry,
        kPredelay,
        kCount
    };

    // Smoothed values after one Step, named as the algorithms use them.
    struct Values
    {
        float reverbTime;
        float lfoRate;
        float lfoDepth;
        float damping;
        float wet;
        float dry;
        float predelay;
    };

    Smoother smooth[kCount];
    float target[kCount];

    // Coefficients from the smoothing times (seconds, in Id order); every
    // smoother starts at its target, so Init produces no ramp.
    void Prepare(const float (&seconds)[kCount], float sampleRate)
    {
        for (int i = 0; i < kCount; ++i)
            smooth[i].Prepare(seconds[i], sampleRate, target[i]);
    }

    void SetWet(float x) { target[kWet] = Clamp01(x); }
    void SetDry(float x) { target[kDry] = Clamp01(x); }
    // The dry level at once, its smoother included.
    void JumpDry(float x)
    {
        SetDry(x);
        smooth[kDry].value = target[kDry];
    }
    void SetDamping(float x) { target[kDamping] = Clamp01(x); }
    void SetPredelay(float x, float sampleRate) { target[kPredelay] = corvane::maps::PredelaySamples(x, sampleRate); }

    // Advances all seven smoothers once, in Id order.
    Values Step()
    {
        return {smooth[kReverbTime].Step(target[kReverbTime]), smooth[kLfoRate].Step(target[kLfoRate]),
            smooth[kLfoDepth].Step(target[kLfoDepth]), smooth[kDamping].Step(target[kDamping]),
            smooth[kWet].Step(target[kWet]), smooth[kDry].Step(target[kDry]),
            smooth[kPredelay].Step(target[kPredelay])};
    }
};

// Wet, dry, predelay and damping read the same in every algorithm that holds a Controls
// block named `controls` and its `sampleRate`: such an algorithm inherits them from here.
// No data and no virtuals, so the algorithm's bytes and its byte-copy reset are unchanged.
template <typename Algo>
struct StandardSetters
{
    void SetWetLevel(float x) { self().controls.SetWet(x); }
    void SetDryLevel(float x) { self().controls.SetDry(x); }
    void JumpDryLevel(float x) { self().controls.JumpDry(x); }
    void SetPredelay(float x) { self().controls.SetPredelay(x, self().sampleRate); }
    void SetDamping(float x) { self().controls.SetDamping(x); }

    // The predelay being approached, in samples.
    float PredelayTarget() const { return self().controls.target[Controls::kPredelay]; }

private:
    Algo& self() { return static_cast<Algo&>(*this); }
    const Algo& self() const { return static_cast<const Algo&>(*this); }
};

} // namespace fv1
