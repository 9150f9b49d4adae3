// Expand-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Expand.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

namespace
{

using fv1expand::Expand;
using namespace render;

// Sample at which a shifter stage whose ring first holds signal at sample
// `written` first reads it. Both heads read after the write (distance d holds
// the sample written d - 1 ago) and a cubic read at i + f (0 < f < 1) reaches
// back to distance i - 1. `phase` is the shared shifter phase right after Init;
// it advances by 0.207 before each sample's reads.
int ShifterArrival(float window, int written)
{
    float phase = 0.0f;
    auto reach = [](float pos) {
        const int i = static_cast<int>(pos);
        return pos > static_cast<float>(i) ? i - 1 : i;
    };
    for (int n = 0; n < 100000; ++n)
    {
        phase += 0.207f;
        if (phase >= window)
            phase -= window;
        float b = phase + 0.5f * window;
        if (b >= window)
            b -= window;
        const float p = phase * (1.0f / window);
        const float w = p < 0.5f ? 2.0f * p : 2.0f * (1.0f - p);
        const int age = n - written + 1;
        if (n >= written && ((w > 0.0f && age >= reach(phase + 1.0f)) || (w < 1.0f && age >= reach(b + 1.0f))))
            return n;
    }
    return -1;
}

// The gate is open a little from the first sample on, and every stage in front
// of each loop's ring has a direct path, so each side hears itself as soon as
// the 10 ms predelay lets the impulse through (P - 1, read after the write).
// Left to right: the right loop reads tankL after it was written (cross - 1).
// Right to left: the shimmer voice, two shifter stages from the right loop's
// output, enters the left loop one sample later, long before the tankR cross-feed
// (read before its write, cross) would.
TEST(Expand, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int predelay, crossToR, crossToL; float window; };
    const Row rows[] = {
        {48000.0f, 480, 5473, 5114, 6000.0f},
        {44100.0f, 441, 5028, 4698, 5513.0f},
    };
    for (const auto& row : rows)
    {
        const int p = row.predelay - 1;
        const int stage1 = ShifterArrival(row.window, p);
        const int stage2 = ShifterArrival(row.window, stage1);
        ASSERT_GT(stage1, p + 100);
        ASSERT_LT(stage2 + 1, p + row.crossToL);

        auto left = Make<Expand>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 8000);
        auto right = Make<Expand>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 8000);
        EXPECT_EQ(left->shiftWindow, row.window);
        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), p) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), p) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), p + row.crossToR - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), stage2 + 1) << row.rate;

        // Shimmer 0 (once its smoothed value has died away) removes the shifted
        // feedback: right to left then takes the tank cross-feed.
        auto plain = Make<Expand>(row.rate);
        plain->SetLfoRate(0.0f);
        RunSilence(*plain, 150000);
        const auto plainRight = Impulse(*plain, 0.0f, 1.0f, 8000);
        EXPECT_EQ(FirstNonZero(plainRight.l, 0), p + row.crossToL) << row.rate;
    }
}

TEST(Expand, LengthsAt192000FitTheirBuffers)
{
    auto e = Make<Expand>(192000.0f);
    EXPECT_EQ(e->tankApR2.len, 16213);
    EXPECT_EQ(e->shiftWindow, 24000.0f);
    EXPECT_FLOAT_EQ(e->tankModDepth, 256.0f);
    EXPECT_EQ(e->difR3.len, 4652);
}

// Power of x at frequency hz (Goertzel), per sample.
double PowerAt(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double rate)
{
    const double coef = 2.0 * std::cos(2.0 * 3.14159265358979 * hz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double s = x[i] + coef * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - coef * s1 * s2) / static_cast<double>(to - from);
}

// At decay 0 the left loop hears only the shimmer voice: the right loop's
// sound played through both shifters, 0.793 x 0.793 = 0.629 of its pitch.
// The right loop hears the voice too (subtracted).
TEST(Expand, ShimmerIsPitchedDownTwice)
{
    const double rate = 48000.0, hz = 880.0;
    auto algo = Make<Expand>(static_cast<float>(rate));
    algo->SetReverbTime(0.0f);
    algo->SetLfoRate(0.3f);
    algo->SetDryLevel(0.0f);
    algo->SetWetLevel(1.0f);
    RunSilence(*algo, 48000);
    std::vector<float> left, right;
    for (int i = 0; i < 144000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        algo->Process(0.0f, 0.05f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * i / rate)), l, r);
        left.push_back(l);
        right.push_back(r);
    }
    const double twice = hz * 0.793 * 0.793;
    const double shifted = PowerAt(left, 48000, 144000, twice, rate);
    for (double other : {hz, hz * 0.793, twice * 0.793 * 0.793, hz * 0.7})
        EXPECT_GT(shifted, 20.0 * PowerAt(left, 48000, 144000, other, rate)) << other;
    // The voice goes back into the right loop as well.
    EXPECT_GT(PowerAt(right, 48000, 144000, twice, rate), 5e-5 * PowerAt(right, 48000, 144000, hz, rate));
}

// A small impulse (it starts no swell) after `wait` samples: the first wet
// sample of its own side, which is proportional to the gate at that moment.
float FirstWet(float swell, int wait)
{
    auto algo = Make<Expand>(48000.0f);
    algo->SetLfoDepth(swell);
    algo->SetDryLevel(0.0f);
    RunSilence(*algo, wait);
    const auto out = Impulse(*algo, 0.01f, 0.0f, 480);
    return out.l[479];
}

// The gate starts closed after Init (and after every reset, which restores the
// same state) and opens over the swell time, 211 ms at swell 0.5, without any
// onset; fully open it stands at 0.5 + 0.5 x swell^2.
TEST(Expand, GateFadesInAfterInit)
{
    const float open = FirstWet(0.5f, 48000);
    ASSERT_GT(open, 0.0f);
    EXPECT_GT(FirstWet(0.5f, 14400 - 479) / open, 0.999f);
    // On the way: the ramp rises by 0.0002082 x (0.7 x 0.5 - 0.998)^2 + 0.00001124
    // per sample, its follower glides 1.04 % of the way per sample, and the
    // gate is the follower squared at the moment the impulse leaves the predelay.
    const float step = 0.0002082f * (0.35f - 0.998f) * (0.35f - 0.998f) + 0.00001124f;
    float ramp = 0.0f, env = 0.0f;
    for (int n = 0; n <= 9600; ++n) // n: the sample the impulse leaves the predelay
    {
        ramp = std::min(1.0f, ramp + step);
        env += (ramp - env) * 0.0104f;
        if (n == 479 || n == 4800 || n == 9600)
        {
            EXPECT_NEAR(FirstWet(0.5f, n - 479) / open, env * env, 1e-3f * env * env) << n;
        }
    }
    EXPECT_NEAR(open / FirstWet(0.0f, 96000), 0.625f / 0.5f, 1e-3f);
    EXPECT_NEAR(FirstWet(1.0f, 96000) / open, 1.0f / 0.625f, 1e-3f);
}

// Restarts of the swell (holdRamp set back to 0) while the input plays.
template <typename Input>
std::vector<int> Restarts(Expand& algo, int samples, Input input)
{
    std::vector<int> at;
    for (int i = 0; i < samples; ++i)
    {
        const float x = input(i);
        float l = 0.0f, r = 0.0f;
        algo.Process(x, x, l, r);
        if (algo.holdRamp == 0.0f)
            at.push_back(i);
    }
    return at;
}

TEST(Expand, OnsetsRestartTheSwell)
{
    const int ms = 48;
    auto clicks = [](int gap) { return [gap](int i) { return i == 0 || i == gap ? 1.0f : 0.0f; }; };

    // Right after Init the first restart also waits for the swell to reach
    // 0.75 x swell: 0.375 at swell 0.5, about 80 ms in.
    auto fresh = Make<Expand>(48000.0f);
    const auto first = Restarts(*fresh, 24000, clicks(-1));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GT(first[0], 75 * ms);
    EXPECT_LT(first[0], 85 * ms);

    // With the swell risen: two clicks 100 ms apart restart once (the hold needs
    // 197 ms), 300 ms apart twice.
    for (int gap : {100, 300})
    {
        auto algo = Make<Expand>(48000.0f);
        RunSilence(*algo, 48000);
        const auto at = Restarts(*algo, 48000, clicks(gap * ms));
        EXPECT_EQ(at.size(), gap == 100 ? 1u : 2u) << gap;
    }

    // A sustained tone restarts once at its attack and not again.
    auto algo = Make<Expand>(48000.0f);
    RunSilence(*algo, 48000);
    const auto tone = Restarts(*algo, 96000, [](int i) { return 0.4f * std::sin(0.026f * static_cast<float>(i)); });
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_LT(tone[0], 10 * ms);
}

// Decay 1, shimmer 1, damping 0 is the most regenerative setting: the shimmer
// feedback makes the tail swell for a while, but every pass drops the pitch
// until the loop high-passes take it, so the tail stays finite and dies.
TEST(Expand, FullShimmerTailStaysFiniteAndDies)
{
    auto algo = Make<Expand>(48000.0f);
    algo->SetReverbTime(1.0f);
    algo->SetLfoRate(1.0f);
    algo->SetDamping(0.0f);
    algo->SetDryLevel(0.0f);
    algo->SetWetLevel(1.0f);
    RunSilence(*algo, 48000);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    const int seconds = 180;
    std::vector<double> energy; // per second
    bool finite = true;
    for (int s = 0; s < seconds; ++s)
    {
        double e = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = s == 0 && i < 4800 ? dist(rng) : 0.0f;
            float l = 0.0f, r = 0.0f;
            algo->Process(x, x, l, r);
            finite = finite && std::isfinite(l) && std::isfinite(r);
            e += static_cast<double>(l) * l + static_cast<double>(r) * r;
        }
        energy.push_back(e);
    }
    ASSERT_TRUE(finite);
    const double peak = *std::max_element(energy.begin(), energy.end());
    EXPECT_LT(peak, 1e9);
    // 40 dB below the loudest second by the end.
    EXPECT_LT(energy.back(), 1e-4 * peak);
}

} // namespace
