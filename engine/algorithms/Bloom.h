#pragma once

#include "../blocks/DelayRing.h"
#include "../blocks/Filters.h"
#include "../blocks/Scaling.h"

#include <cstdint>

namespace fv1bloom
{

// Delay memory of this algorithm: fixed capacity sized for 48 kHz (not a power
// of two), write position counting UP, every read cubic at a fractional
// distance taken before this sample's write.
template <int N>
struct Ring
{
    static constexpr int kSize = N;

    float buf[N];
    std::int32_t w;

    void write(float x)
    {
        buf[w] = x;
        w = w >= N - 1 ? 0 : w + 1;
    }

    // Distance d = written d samples ago. The far neighbour of the Hermite
    // read sits at d - 2, so d below 2 would reach the slot about to be
    // overwritten (the oldest sample) and leak a ghost of the input a full
    // ring later: the lower bound is 2, not 1.
    float read(float d) const
    {
        d = fv1::ClampPos(d, 2.0f, static_cast<float>(N - 4));
        float p = static_cast<float>(w) - d;
        if (p < 0.0f)
            p += static_cast<float>(N);
        if (p >= static_cast<float>(N))
            p -= static_cast<float>(N);
        const int i = static_cast<int>(p);
        const float t = p - static_cast<float>(i);
        const float xm1 = buf[i == 0 ? N - 1 : i - 1];
        const float x0 = buf[i];
        const float x1 = buf[i + 1 >= N ? i + 1 - N : i + 1];
        const float x2 = buf[i + 2 >= N ? i + 2 - N : i + 2];
        const float c1 = 0.5f * (x1 - xm1);
        const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
        const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
        return ((c3 * t + c2) * t + c1) * t + x0;
    }
};

// Stereo eight-line feedback delay network with long predelay, a second
// pre-diffusion delay, four allpass diffusers per side and a low shelf on the
// wet output. Lengths are in milliseconds; coefficients follow the smoothed
// controls every 32 samples.
class Bloom
{
public:
    static constexpr const char* kName = "Bloom";

    static constexpr int kPredelayCap = 74496;  // 1552 ms at 48 kHz
    static constexpr int kPreDiffCap = 23232;   // 484 ms at 48 kHz
    static constexpr int kDiffuserCap = 6976;   // 145.3 ms at 48 kHz
    static constexpr int kLineCap = 3392;       // 70.7 ms at 48 kHz
    static constexpr int kLines = 8;
    static constexpr int kDiffusers = 4;
    static constexpr int kRotations = 4;

    // Smoother and target slots, in member order.
    enum Control
    {
        kReverbTime,
        kLength,
        kModulation,
        kDamping,
        kWet,
        kDry,
        kPredelay,
        kFeedback,
        kLowEnd,
        kControls
    };

    void Init(float sampleRate);

    void SetReverbTime(float x);
    void SetLfoRate(float x);  // LENGTH
    void SetLfoDepth(float x); // MOD
    void SetWetLevel(float x);
    void SetDryLevel(float x);
    // The dry level at once, without its glide.
    void JumpDryLevel(float x);
    void SetPredelay(float x);
    void SetDamping(float x);
    void SetFeedback(float x);
    void SetLowEnd(float x);

    // The predelay being approached, in samples.
    float PredelayTarget() const { return target[kPredelay]; }

    void UpdateCoeffs();

    void Process(float inL, float inR, float& outL, float& outR);

    float sampleRate;
    float invSampleRate;
    Ring<kPredelayCap> preL;
    Ring<kPredelayCap> preR;
    Ring<kPreDiffCap> preDiffL;
    Ring<kPreDiffCap> preDiffR;
    Ring<kDiffuserCap> diffL[kDiffusers];
    Ring<kDiffuserCap> diffR[kDiffusers];
    Ring<kLineCap> lines[kLines];
    fv1::OnePole lineLp[kLines];
    fv1::OnePole shelf[2];
    float lineLfoPhase[kLines];
    float lineLfoInc[kLines];
    float rotLfoPhase[kRotations];
    float rotLfoInc[kRotations];
    fv1::Smoother smooth[kControls];
    float target[kControls];
    std::int32_t coeffCounter;
    float lineGain[kLines];
    float modDepth;     // samples
    float rotAmplitude; // radians
    float lowEndGain;   // linear gain of the band below 250 Hz
};

} // namespace fv1bloom
