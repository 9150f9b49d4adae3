// Divided-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Divided.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using fv1divided::Divided;
using namespace render;

// Right after Init: predelay 10 ms read after its write (479 samples at 48 kHz,
// 440 at 44.1 kHz). Every allpass, the modulated ones included, has a direct
// path. Each side hears itself first through its second early ring: two ring
// reads after their writes (earlyTap - 1, outTapL/R[9] - 1). The other side
// arrives through the tank: left to right via tankOutL read after its write
// (crossTap[0] - 1), right to left via tankOutR read before its write
// (crossTap[1]), then the tank tap (outTankTap - 1).
TEST(Divided, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int predelay, earlyTap, earlyOutTap, crossToRight, crossToLeft, tankTap; };
    const Row rows[] = {
        {48000.0f, 479, 732, 548, 5473, 5114, 2051},
        {44100.0f, 440, 673, 503, 5028, 4698, 1884},
    };
    for (const auto& row : rows)
    {
        auto left = Make<Divided>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 9000);
        auto right = Make<Divided>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 9000);
        const int p = row.predelay;
        const int own = p + row.earlyTap - 1 + row.earlyOutTap - 1;
        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), own) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), own) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), p + row.crossToRight - 1 + row.tankTap - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), p + row.crossToLeft + row.tankTap - 1) << row.rate;
    }
}

// The first arrival on each side is one secondary tap alone (left −0.5488,
// right 0.5), so its value shows the secondary level ks = 0.998 − 0.5 × decay.
// The tap reads the impulse through the first allpass (−0.5), the 4 kHz
// early blend 0.1 + 0.9 × (1 − pole) and the first early allpass (−0.5).
TEST(Divided, SecondaryTapsFadeWithTheDecay)
{
    const double pole = std::pow(0.4644, 32768.0 / 48000.0);
    const double early = 0.25 * (0.1 + 0.9 * (1.0 - pole));
    for (float decay : {0.0f, 1.0f})
    {
        auto algo = Make<Divided>(48000.0f);
        algo->SetReverbTime(decay);
        RunSilence(*algo, 48000);
        const auto out = Impulse(*algo, 1.0f, 1.0f, 1800);
        const double ks = 0.998 - 0.5 * decay;
        const double expectL = 0.45 * ks * -0.5488 * early;
        const double expectR = 0.45 * ks * 0.5 * early;
        // A smoother stalls a few 1e-5 short of its target in single precision.
        EXPECT_NEAR(out.l[1757], expectL, 3e-4 * std::fabs(expectL)) << decay;
        EXPECT_NEAR(out.r[1757], expectR, 3e-4 * std::fabs(expectR)) << decay;
    }
}

// With a constant input of 1 and decay 0 the tank dies out and every early
// ring settles at 1 (allpasses and low-passes pass DC unchanged), so the wet
// output is tg × (sum of main early weights) + 0.998 × (sum of secondary
// weights). From that the tremolo gain can be read back on each side.
TEST(Divided, TremoloRateDepthAndShape)
{
    const double mainL = 0.4863 + 0.5996 + 0.5996 + 0.5234;
    const double secL = -0.084 + 0.1348 + 0.1992 + 0.3496 + 0.5 - 0.5488;
    const double mainR = 0.4492 + 0.4492 + 0.5996 + 0.6738;
    const double secR = 0.0957 - 0.1699 + 0.25 + 0.4199 - 0.5996 + 0.5;

    struct Row { float rateControl, depth, hz, tgMin, tgMax; };
    const Row rows[] = {
        {0.0f, 1.0f, 3.0f, 0.999f * (0.998f - 1.0f), 0.999f * 0.998f}, // dips just below zero
        {1.0f, 1.0f, 9.0f, 0.999f * (0.998f - 1.0f), 0.999f * 0.998f},
        {0.5f, 0.0f, 0.0f, 0.699f * 0.998f, 0.699f * 0.998f},          // no tremolo at depth 0
    };
    const int settle = 96000, length = 96000;
    for (const auto& row : rows)
    {
        auto algo = Make<Divided>(48000.0f);
        algo->SetReverbTime(0.0f);
        algo->SetDryLevel(0.0f);
        algo->SetWetLevel(1.0f);
        algo->SetLfoRate(row.rateControl);
        algo->SetLfoDepth(row.depth);
        std::vector<double> tg;
        for (int i = 0; i < settle + length; ++i)
        {
            float l = 0.0f, r = 0.0f;
            algo->Process(1.0f, 1.0f, l, r);
            if (i < settle)
                continue;
            const double tgL = (l - 0.998 * secL) / mainL;
            const double tgR = (r - 0.998 * secR) / mainR;
            ASSERT_NEAR(tgL, tgR, 1e-4) << "one tremolo for both sides, sample " << i;
            tg.push_back(tgL);
        }
        const auto [lo, hi] = std::minmax_element(tg.begin(), tg.end());
        EXPECT_NEAR(*lo, row.tgMin, 1e-4) << row.rateControl;
        EXPECT_NEAR(*hi, row.tgMax, 1e-4) << row.rateControl;
        if (row.hz == 0.0f)
            continue;

        // Period from the upward crossings of the midline.
        const double mid = 0.5 * (*lo + *hi);
        std::vector<int> ups;
        for (std::size_t i = 1; i < tg.size(); ++i)
            if (tg[i - 1] < mid && tg[i] >= mid)
                ups.push_back(static_cast<int>(i));
        ASSERT_GE(ups.size(), 3u);
        const double period = static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1);
        // Within 0.1 %: a single-precision phase accumulator and rate smoother
        // land a few 1e-4 off the exact rate.
        const double expected = 48000.0 / row.hz;
        EXPECT_NEAR(period, expected, 1e-3 * expected) << row.rateControl;
    }
}

} // namespace
