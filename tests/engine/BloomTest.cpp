// Bloom: predelay and pre-diffusion timing, decay time, low shelf, and no
// ghost of the input a full ring later.
#include "algorithms/Bloom.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace render;

constexpr float kRate = 48000.0f;

struct Controls
{
    float decay = 0.7f, length = 0.05f, mod = 0.65f, damping = 0.65f, predelay = 0.1f, feedback = 0.45f,
          lowEnd = 0.8f;
};

// Wet only, controls applied, then a second of silence so every smoother has settled.
std::unique_ptr<fv1bloom::Bloom> MakeSettled(const Controls& c)
{
    auto b = std::make_unique<fv1bloom::Bloom>();
    b->Init(kRate);
    b->SetReverbTime(c.decay);
    b->SetLfoRate(c.length);
    b->SetLfoDepth(c.mod);
    b->SetDamping(c.damping);
    b->SetPredelay(c.predelay);
    b->SetFeedback(c.feedback);
    b->SetLowEnd(c.lowEnd);
    b->SetWetLevel(1.0f);
    b->SetDryLevel(0.0f);
    RunSilence(*b, static_cast<int>(kRate));
    return b;
}

// The first sound leaves after predelay (1550 ms x^2.9) plus pre-diffusion
// delay (130 ms + 350 ms x LENGTH); the diffusers pass their input at once.
TEST(Bloom, OnsetIsPredelayPlusPreDiffusion)
{
    // A long f32 smoothed predelay settles a few samples short of its target
    // (its last steps round away), hence the wider bound on the longest one.
    struct Case { float predelay, length, expectedMs, tolSamples; };
    const Case cases[] = {
        {0.0f, 0.0f, 130.0f, 3.0f},             // predelay at its floor
        {0.0f, 1.0f, 480.0f, 3.0f},             // longest pre-diffusion
        {0.5f, 0.0f, 207.6588f + 130.0f, 3.0f}, // 0.5^2.9 * 1550 ms
        {1.0f, 0.5f, 1550.0f + 305.0f, 12.0f},  // longest predelay
    };
    for (const auto& c : cases)
    {
        Controls ctl;
        ctl.predelay = c.predelay;
        ctl.length = c.length;
        auto b = MakeSettled(ctl);
        const float expected = c.expectedMs * 0.001f * kRate;
        const auto [l, r] = Impulse(*b, 1.0f, 1.0f, static_cast<int>(expected) + 200);
        // Interpolation spreads the arrival over a sample or two either side.
        EXPECT_NEAR(FirstAbove(l, 1e-4f), expected, c.tolSamples) << c.predelay << " " << c.length;
        EXPECT_NEAR(FirstAbove(r, 1e-4f), expected, c.tolSamples) << c.predelay << " " << c.length;
    }
}

// UpdateCoeffs sets every line gain so that line loses 60 dB in the decay time.
TEST(Bloom, DecayTimeFromLineGains)
{
    const float kFdnMs[8] = {37.1f, 41.7f, 43.9f, 47.3f, 53.1f, 59.3f, 61.7f, 67.9f};
    struct Case { float decay, feedback, length, seconds; };
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 2.2f},
        {0.7f, 0.45f, 0.05f, 3.31f},           // the Init defaults
        {1.0f, 0.45f, 0.5f, 53.4f},
        {1.0f, 1.0f, 1.0f, 120.0f},            // 195 s asked for, capped
        {0.0f, std::nanf(""), 0.5f, 2.2f},     // NaN feedback counts as 0
    };
    for (const auto& c : cases)
    {
        Controls ctl;
        ctl.decay = c.decay;
        ctl.feedback = c.feedback;
        ctl.length = c.length;
        auto b = MakeSettled(ctl);
        b->UpdateCoeffs();
        for (int i = 0; i < 8; ++i)
        {
            const double t = -6.907755 * kFdnMs[i] * 0.001 / std::log(static_cast<double>(b->lineGain[i]));
            EXPECT_NEAR(t, c.seconds, 0.01 * c.seconds) << "decay " << c.decay << " line " << i;
        }
    }
}

// The rendered tail falls at 60 dB per decay time (bright lines, no modulation).
TEST(Bloom, TailDecaysAtTheDecayTime)
{
    Controls ctl;
    ctl.decay = 0.0f;
    ctl.feedback = 0.0f;
    ctl.length = 0.5f; // 2.2 s
    ctl.damping = 1.0f;
    ctl.mod = 0.0f;
    ctl.predelay = 0.0f;
    auto b = MakeSettled(ctl);
    const auto out = Impulse(*b, 1.0f, 1.0f, static_cast<int>(2.0f * kRate));
    const auto& l = out.l;
    const int w = static_cast<int>(0.1f * kRate);
    const int a = static_cast<int>(0.8f * kRate);
    const int z = static_cast<int>(1.8f * kRate);
    const double dropDb = 10.0 * std::log10(Energy(l, z, z + w) / Energy(l, a, a + w));
    EXPECT_NEAR(dropDb, -60.0 / 2.2, 3.0);
}

// Below 250 Hz the wet output moves by the LOW END gain (-5 .. +10 dB, 0 dB at
// 1/3); well above it only the one-pole split's small leak remains (about
// 0.4 dB at 5 kHz for +10 dB).
TEST(Bloom, LowShelfActsBelowItsCorner)
{
    auto rmsFor = [](float lowEnd, float hz) {
        Controls ctl;
        ctl.lowEnd = lowEnd;
        auto b = MakeSettled(ctl);
        double e = 0.0;
        const int n = static_cast<int>(2.0f * kRate);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.5f * std::sin(6.2831853f * hz * static_cast<float>(i) / kRate);
            float l, r;
            b->Process(x, x, l, r);
            if (i >= n / 2)
                e += static_cast<double>(l) * l;
        }
        return e;
    };
    struct Case { float hz, lowEnd, expectedDb, tolDb; };
    const Case cases[] = {
        {30.0f, 1.0f, 10.0f, 0.5f},
        {30.0f, 0.0f, -5.0f, 0.5f},
        {5000.0f, 1.0f, 0.0f, 0.6f},
        {5000.0f, 0.0f, 0.0f, 0.6f},
    };
    for (const auto& c : cases)
    {
        const double db = 10.0 * std::log10(rmsFor(c.lowEnd, c.hz) / rmsFor(1.0f / 3.0f, c.hz));
        EXPECT_NEAR(db, c.expectedDb, c.tolDb) << c.hz << " Hz, low end " << c.lowEnd;
    }
}

// At the shortest predelay the right read sits 1.37 samples back; its
// interpolation must not reach the ring's oldest sample, which would replay
// the input one ring length (74496 samples) later.
TEST(Bloom, NoGhostOneRingLater)
{
    Controls ctl;
    ctl.decay = 0.0f;
    ctl.feedback = 0.0f;
    ctl.length = 0.0f; // tail of about 1.35 s, 130 ms pre-diffusion
    ctl.predelay = 0.0f;
    auto b = MakeSettled(ctl);
    const int ring = fv1bloom::Bloom::kPredelayCap;
    const int onset = static_cast<int>(0.13f * kRate);
    const int w = static_cast<int>(0.05f * kRate);
    const auto [l, r] = Impulse(*b, 1.0f, 1.0f, ring + onset + w + 100);
    for (const auto* ch : {&l, &r})
    {
        const double first = Energy(*ch, onset - 10, onset - 10 + w);
        const double later = Energy(*ch, ring + onset - 10, ring + onset - 10 + w);
        EXPECT_LT(10.0 * std::log10(later / first), -50.0); // a ghost sits near -23 dB
    }
}

} // namespace
