// Ephemeral-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Ephemeral.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using fv1ephemeral::Ephemeral;
using namespace render;

// The four sine modulators after Init at the default motion 0.5: 0.20625 Hz
// for lfo3 and lfo4, 0.618 of that for lfo1 and lfo2; lfo2 and lfo4 start a
// quarter period ahead. Value at the n-th Process call.
double Modulator(int lfo, int n, double rate)
{
    const double f = 0.15 + 0.45 * 0.125;
    const double hz = lfo <= 2 ? 0.618 * f : f;
    const double start = (lfo == 2 || lfo == 4) ? 1.5707963267948966 : 0.0;
    return std::sin(start + 2.0 * 3.141592653589793 * hz * n / rate);
}

// A modulated cubic tap: centre distance, driving modulator, depth in samples,
// and whether it is read after the ring's write in the same sample.
struct Tap
{
    int centre;
    int lfo;
    double depth;
    bool afterWrite;
};

// First sample at which an impulse written into a ring at sample `written`
// reaches a cubic read at position q: the 4-point kernel weighs the sample at
// distance D when |q - D| < 2, except where q - D is a non-zero integer.
int Reach(int written, const Tap& tap, double rate)
{
    for (int n = written;; ++n)
    {
        const int distance = n - written + (tap.afterWrite ? 1 : 0);
        const double x = tap.centre + Modulator(tap.lfo, n, rate) * tap.depth - distance;
        if (x < 2.0)
        {
            // Keep clear of the kernel's zero crossings, where float rounding could decide.
            EXPECT_GT(x, 1.02) << tap.centre << " at " << n;
            EXPECT_LT(x, 1.98) << tap.centre << " at " << n;
            return n;
        }
    }
}

// Every input-output pair right after Init. The smear path starts after the
// 10 ms predelay (read after its write: 479 samples at 48 kHz) with taps read
// after the write; the network lines are fed without predelay and read before
// their write. Each arrival is the earliest of the routes that can carry it;
// at 48 kHz they come to 2874 (L->L), 5985 (L->R), 2926 (R->R), 6533 (R->L).
TEST(Ephemeral, FirstArrivalOnEveryInputOutputPair)
{
    struct Row
    {
        float rate;
        int fdnTap[4];
        int smearTapL[2];
        int smearL2Tap;
        int smearTapR[2];
        int smearR2Tap;
    };
    const Row rows[] = {
        {48000.0f, {2396, 2927, 4348, 3568}, {2396, 2927}, 4348, {2413, 2950}, 3587},
        {44100.0f, {2202, 2689, 3994, 3278}, {2202, 2689}, 3994, {2218, 2710}, 3295},
    };
    for (const auto& row : rows)
    {
        const double rate = row.rate;
        const double md = 36.75 * rate / 48000.0; // (23 + 110 * 0.5^3) samples at 48 kHz
        const double md2 = 0.618 * md;
        const int smearIn = static_cast<int>(0.01 * rate) - 1;

        // Left: first smear into the left output; the network (line 1, Householder,
        // line 4) or the second smear (-0.1 mL) into the right output.
        const int leftToLeft = std::min(Reach(smearIn, {row.smearTapL[0], 1, md, true}, rate),
            Reach(smearIn, {row.smearTapL[1], 2, md, true}, rate));
        const int leftToRight = std::min(
            Reach(Reach(0, {row.fdnTap[0], 1, md, false}, rate), {row.fdnTap[3], 4, md2, false}, rate),
            Reach(leftToLeft, {row.smearL2Tap, 3, md2, true}, rate));
        // Right: first smear into the right output; the second smear (-0.1 mR) or
        // the network (line 2, Householder, line 3) into the left output.
        const int rightToRight = std::min(Reach(smearIn, {row.smearTapR[0], 2, md, true}, rate),
            Reach(smearIn, {row.smearTapR[1], 1, md, true}, rate));
        const int rightToLeft = std::min(Reach(rightToRight, {row.smearR2Tap, 4, md2, true}, rate),
            Reach(Reach(0, {row.fdnTap[1], 2, md, false}, rate), {row.fdnTap[2], 3, md2, false}, rate));

        auto left = Make<Ephemeral>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 9000);
        auto right = Make<Ephemeral>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 9000);
        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), leftToLeft) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), leftToRight) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), rightToRight) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), rightToLeft) << row.rate;

        // Signs: the conditioned input is positive, the smear rings get it
        // inverted, and a cubic tap's first sample carries the kernel's negative
        // edge weight. So +0.1 sL starts positive on the left and -0.1 sR negative
        // on the right; -b4 (after line 1 and the Householder sign) and -0.1 mR
        // both start positive.
        EXPECT_GT(fromLeft.l[static_cast<std::size_t>(leftToLeft)], 0.0f) << row.rate;
        EXPECT_GT(fromLeft.r[static_cast<std::size_t>(leftToRight)], 0.0f) << row.rate;
        EXPECT_LT(fromRight.r[static_cast<std::size_t>(rightToRight)], 0.0f) << row.rate;
        EXPECT_GT(fromRight.l[static_cast<std::size_t>(rightToLeft)], 0.0f) << row.rate;
    }
}

// Wet only, then silence until the smoothers have arrived.
std::unique_ptr<Ephemeral> MakeSettledWet(float reverbTime, float damping, float tone)
{
    auto algo = Make<Ephemeral>(48000.0f);
    algo->SetDryLevel(0.0f);
    algo->SetWetLevel(1.0f);
    algo->SetReverbTime(reverbTime);
    algo->SetDamping(damping);
    algo->SetLfoDepth(tone);
    RunSilence(*algo, 48000);
    return algo;
}

// The input tone control: dark at 0, bright at 1, over the whole response.
TEST(Ephemeral, ToneShapesTheBrightness)
{
    auto brightness = [](float tone) {
        auto algo = MakeSettledWet(0.8f, 0.3f, tone);
        const auto out = Impulse(*algo, 1.0f, 1.0f, 48000);
        return Brightness(out.l, 0, 48000);
    };
    EXPECT_LT(brightness(0.0f), 0.5 * brightness(1.0f));
}

// The level control pins its gain at 8 while the raw wet level stays below
// 0.11, so quiet input is rendered exactly linearly. That quiet render, divided
// by 8, is the raw wet signal of any impulse; a loud one must then follow the
// peak follower: instant attack, release 0.99988 per sample, gain 0.882 over
// the envelope within [0.5, 8], applied from the next sample.
TEST(Ephemeral, LevelControlFollowsThePeaks)
{
    auto render = [](float amplitude) {
        auto algo = MakeSettledWet(0.55f, 0.3f, 0.5f);
        return Impulse(*algo, amplitude, amplitude, 48000);
    };
    const float quiet = 1.0f / 1024.0f;
    const float loud = 64.0f;
    const auto a = render(quiet);
    const auto b = render(2.0f * quiet);
    for (std::size_t i = 0; i < a.l.size(); ++i)
    {
        ASSERT_EQ(2.0f * a.l[i], b.l[i]) << i;
        ASSERT_EQ(2.0f * a.r[i], b.r[i]) << i;
    }

    const auto c = render(loud);
    // After a second of silence the envelope rests on its floor and the gain is 8.
    float env = 1e-4f;
    float gain = 8.0f;
    bool reachedMin = false, between = false;
    for (std::size_t i = 1; i < c.l.size(); ++i)
    {
        const float rawL = a.l[i] / 8.0f * (loud / quiet);
        const float rawR = a.r[i] / 8.0f * (loud / quiet);
        // The settled wet level sits a few 1e-5 below 1, hence the tolerance.
        ASSERT_NEAR(c.l[i], gain * rawL, 1e-4f * std::fabs(gain * rawL)) << i;
        ASSERT_NEAR(c.r[i], gain * rawR, 1e-4f * std::fabs(gain * rawR)) << i;
        env = std::max(std::max(1e-4f, std::fabs(rawL)), std::max(std::fabs(rawR), 0.99988f * env));
        gain = std::min(8.0f, std::max(0.5f, 0.882f / env));
        reachedMin = reachedMin || gain == 0.5f;
        between = between || (gain > 0.5f && gain < 8.0f);
    }
    EXPECT_TRUE(reachedMin);
    EXPECT_TRUE(between);
}

// The network is fed before the predelay: 300 ms of predelay takes the smear
// out of the left output's onset (the network then comes first, line 1 into
// line 3), while the left-to-right onset through the network stays put.
TEST(Ephemeral, PredelayMovesOnlyTheSmearPath)
{
    auto onsets = [](float predelay) {
        auto algo = Make<Ephemeral>(48000.0f);
        algo->SetDryLevel(0.0f);
        algo->SetPredelay(predelay);
        RunSilence(*algo, 96000);
        const auto out = Impulse(*algo, 1.0f, 0.0f, 20000);
        return std::make_pair(FirstNonZero(out.l, 1), FirstNonZero(out.r, 0));
    };
    const auto none = onsets(0.0f);
    const auto full = onsets(1.0f);
    EXPECT_LT(none.first, 2396 + 40);
    EXPECT_GT(full.first, 2396 + 4348 - 40);
    EXPECT_EQ(full.second, none.second);
}

} // namespace
