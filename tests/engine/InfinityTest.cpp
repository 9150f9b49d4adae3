// Infinity: first arrival through the early branch, the freeze switch with its
// hysteresis, and the shimmer's pitch ratio.
#include "algorithms/Infinity.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace render;

std::unique_ptr<fv1infinity::Infinity> MakeWetOnly(float rate)
{
    auto a = std::make_unique<fv1infinity::Infinity>();
    a->Init(rate);
    a->SetWetLevel(1.0f);
    a->SetDryLevel(0.0f);
    // Let wet and dry glide to their targets before anything is measured.
    RunSilence(*a, static_cast<int>(0.5f * rate));
    return a;
}

// The first sound on each side is the early branch's tap at 548: predelay
// (10 ms after Init), one 733 section and the tap, each read just after its
// write and so one sample shorter than its distance.
TEST(Infinity, FirstArrivalThroughTheEarlyBranch)
{
    struct Case { float rate; int expected; };
    const Case cases[] = {
        {48000.0f, 479 + 732 + 547},
        {44100.0f, 440 + 672 + 502},
        {96000.0f, 959 + 1465 + 1095},
    };
    for (const auto& c : cases)
        for (int side = 0; side < 2; ++side)
        {
            auto a = MakeWetOnly(c.rate);
            int first = -1;
            // Sample 0 is skipped: it carries the impulse's dry remainder.
            for (int i = 0; i < c.expected + 100 && first < 0; ++i)
            {
                const float x = i == 0 ? 1.0f : 0.0f;
                float l, r;
                a->Process(side == 0 ? x : 0.0f, side == 1 ? x : 0.0f, l, r);
                if (i > 0 && (side == 0 ? l : r) != 0.0f)
                    first = i;
            }
            EXPECT_EQ(first, c.expected) << "rate " << c.rate << " side " << side;
        }
}

double Rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    return std::sqrt(Energy(v, from, to) / static_cast<double>(to - from));
}

constexpr float kRate = 48000.0f;

// One second of a 400 Hz tone with the freeze control at recordFreeze, then
// the control at holdFreeze and silence in; returns the left output of the
// silent part.
std::vector<float> FreezeThenRelease(float recordFreeze, float holdFreeze, float decay, float seconds)
{
    auto a = MakeWetOnly(kRate);
    a->SetReverbTime(decay);
    a->SetLfoRate(recordFreeze);
    float l, r;
    for (int i = 0; i < static_cast<int>(kRate); ++i)
    {
        const float x = 0.5f * std::sin(6.2831853f * 400.0f * static_cast<float>(i) / kRate);
        a->Process(x, x, l, r);
    }
    a->SetLfoRate(holdFreeze);
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (auto& y : out)
        a->Process(0.0f, 0.0f, y, r);
    return out;
}

// Above 0.95 the ring records; only below 0.93 does it hold its last 250 ms,
// which then plays on at a steady level with silence in. Between the two
// thresholds it keeps recording (silence), and a control that never passed
// 0.95 captures nothing: either way the tail dies. Levels are compared over
// whole 2 s periods of the chorus.
TEST(Infinity, FreezeHoldsOnlyBelowTheOffThreshold)
{
    struct Case { float recordFreeze, holdFreeze; bool held; };
    const Case cases[] = {
        {1.0f, 0.0f, true},
        {1.0f, 0.92f, true},   // just below the off threshold, quiet shimmer
        {1.0f, 0.94f, false},  // hysteresis: still recording
        {0.94f, 0.0f, false},  // never reached the on threshold
    };
    const auto at = [](float s) { return static_cast<std::size_t>(s * kRate); };
    for (const auto& c : cases)
    {
        const auto out = FreezeThenRelease(c.recordFreeze, c.holdFreeze, 0.5f, 10.0f);
        const double early = Rms(out, at(2.0f), at(4.0f));
        const double late = Rms(out, at(8.0f), at(10.0f));
        ASSERT_GT(early, 1e-4) << c.recordFreeze << " -> " << c.holdFreeze;
        const double changeDb = 20.0 * std::log10(late / early);
        if (c.held)
            EXPECT_NEAR(changeDb, 0.0, 0.1) << c.recordFreeze << " -> " << c.holdFreeze;
        else
            EXPECT_LT(changeDb, -60.0) << c.recordFreeze << " -> " << c.holdFreeze;
    }
}

// The held loop comes back a major third up: a 400 Hz tone becomes 500 Hz.
TEST(Infinity, ShimmerRaisesAHeldToneByFiveFourths)
{
    const auto out = FreezeThenRelease(1.0f, 0.0f, 0.0f, 11.0f);
    // Mean pitch from zero crossings over ten seconds, a whole number of
    // periods of both the chorus (2 s) and the output wobble (1.25 s), so
    // their pitch swings cancel.
    int crossings = 0;
    for (std::size_t i = static_cast<std::size_t>(kRate) + 1; i < out.size(); ++i)
        if ((out[i - 1] < 0.0f) != (out[i] < 0.0f))
            ++crossings;
    EXPECT_NEAR(crossings / 20.0, 500.0, 1.0);
}

} // namespace
