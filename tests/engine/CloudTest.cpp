// Cloud-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Cloud.h"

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

using fv1cloud::Cloud;
using namespace render;

TEST(Cloud, LengthsAtSeveralRates)
{
    auto c44 = Make<Cloud>(44100.0f);
    const int difL44[] = {c44->difL1.len, c44->difL2.len, c44->difL3.len, c44->difL4.len};
    const int expectDif44[] = {440, 745, 1269, 3665};
    const int expectTap44[] = {5594, 7457, 5616, 7452};
    auto c96 = Make<Cloud>(96000.0f);
    const int difL96[] = {c96->difL1.len, c96->difL2.len, c96->difL3.len, c96->difL4.len};
    const int expectDif96[] = {958, 1622, 2762, 7978};
    const int expectTap96[] = {12178, 16234, 12226, 16222};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(difL44[i], expectDif44[i]) << i;
        EXPECT_EQ(c44->loopTap[i], expectTap44[i]) << i;
        EXPECT_EQ(difL96[i], expectDif96[i]) << i;
        EXPECT_EQ(c96->loopTap[i], expectTap96[i]) << i;
    }

    // At 192 kHz every length still fits its buffer: nothing saturates.
    auto c192 = Make<Cloud>(192000.0f);
    EXPECT_EQ(c192->loopTap[1], 32468);
    EXPECT_EQ(c192->difR4.len, 16004);
    EXPECT_EQ(c192->difModBase[3], 27292);
    EXPECT_EQ(c192->loopModBase[3], 6628);
}

// Right after Init the predelay is 30 ms, read after its write: 1439 samples
// at 48 kHz, 1322 at 44.1 kHz. Every diffuser stage, fixed or modulated, has a
// direct path, so each output hears its own input after the predelay alone;
// the other input never reaches it. Sample 0 is the dry impulse at level 1.
TEST(Cloud, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int sameSide; };
    const Row rows[] = {{48000.0f, 1439}, {44100.0f, 1322}};
    for (const auto& row : rows)
    {
        auto left = Make<Cloud>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 12000);
        auto right = Make<Cloud>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 12000);
        EXPECT_EQ(fromLeft.l[0], 1.0f) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), row.sameSide) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), -1) << row.rate;
        EXPECT_EQ(fromRight.r[0], 1.0f) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), row.sameSide) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), -1) << row.rate;
    }
}

// The wet paths of the two channels are disjoint, whatever the controls do.
TEST(Cloud, ChannelsNeverMix)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (int side = 0; side < 2; ++side)
    {
        auto algo = Make<Cloud>(48000.0f);
        algo->SetReverbTime(1.0f);
        algo->SetLfoRate(1.0f);
        algo->SetLfoDepth(1.0f);
        algo->SetDamping(0.0f);
        algo->SetWetLevel(1.0f);
        algo->SetPredelay(0.0f);
        double driven = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const float x = i < 24000 ? dist(rng) : 0.0f;
            float l = 0.0f, r = 0.0f;
            algo->Process(side == 0 ? x : 0.0f, side == 1 ? x : 0.0f, l, r);
            ASSERT_EQ(side == 0 ? r : l, 0.0f) << side << " " << i;
            driven += static_cast<double>(side == 0 ? l : r) * (side == 0 ? l : r);
        }
        EXPECT_GT(driven, 1.0) << side;
    }
}

// Reverberation time read from the slope of the wet tail's energy in 0.1 s
// windows, well after the loops have filled. The formula counts each loop
// allpass at its nominal length; the real round trip differs by frequency
// (a 0.5 allpass delays low frequencies between a third of and three times
// its length) and damping shortens the highs, so a tolerance of 15 % holds.
double MeasuredRt60(float decay, float rate, double fromSec, double toSec)
{
    auto algo = Make<Cloud>(rate);
    algo->SetDryLevel(0.0f);
    algo->SetWetLevel(1.0f);
    algo->SetDamping(0.0f);
    algo->SetReverbTime(decay);
    RunSilence(*algo, static_cast<int>(rate));
    const auto out = Impulse(*algo, 1.0f, 0.0f, static_cast<int>(toSec * rate) + 1);
    const auto window = static_cast<std::size_t>(0.1 * rate);
    std::vector<double> t, db;
    for (auto s = static_cast<std::size_t>(fromSec * rate); s + window <= out.l.size(); s += window)
    {
        t.push_back((static_cast<double>(s) + 0.5 * static_cast<double>(window)) / rate);
        db.push_back(10.0 * std::log10(Energy(out.l, s, s + window)));
    }
    double mt = 0.0, md = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        mt += t[i];
        md += db[i];
    }
    mt /= static_cast<double>(t.size());
    md /= static_cast<double>(t.size());
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        sxy += (t[i] - mt) * (db[i] - md);
        sxx += (t[i] - mt) * (t[i] - mt);
    }
    return -60.0 / (sxy / sxx);
}

TEST(Cloud, ReverbTimeFollowsTheRt60Formula)
{
    struct Row { float decay; float rate; };
    const Row rows[] = {{0.0f, 48000.0f}, {0.5f, 48000.0f}, {1.0f, 48000.0f}, {0.5f, 44100.0f}};
    for (const auto& row : rows)
    {
        const double rt60 = 2.0 * std::pow(8.5, static_cast<double>(row.decay));
        const double measured = MeasuredRt60(row.decay, row.rate, rt60 / 3.0, 0.8 * rt60);
        EXPECT_NEAR(measured / rt60, 1.0, 0.15) << row.decay << " at " << row.rate << ": " << measured;
    }
}

// The loop gains glide by a fixed fraction per sample: 63 % of the way after
// about 1428 samples (1 / 0.0007), and the gains themselves do not depend on
// the rate. The same decay again recomputes nothing.
TEST(Cloud, LoopGainsGlideAtTheSameSpeedAtEveryRate)
{
    auto a48 = Make<Cloud>(48000.0f);
    auto a96 = Make<Cloud>(96000.0f);
    for (auto* algo : {a48.get(), a96.get()})
    {
        const float from = algo->gain[1];
        algo->SetReverbTime(1.0f);
        const float to = algo->gainTarget[1];
        ASSERT_GT(to, from);
        RunSilence(*algo, 1428);
        EXPECT_NEAR((algo->gain[1] - from) / (to - from), 1.0 - std::exp(-1.0), 0.005);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(a48->gainTarget[k], a96->gainTarget[k], 1e-6f) << k;

    // Per pass of loop 1 at decay 1: 60 dB in 17 s.
    EXPECT_NEAR(a48->gainTarget[0], std::pow(10.0, -3.0 * 8361.0 / (17.0 * 48000.0)), 1e-5);

    a48->gainTarget[0] = 0.25f;
    a48->SetReverbTime(1.0f);
    EXPECT_EQ(a48->gainTarget[0], 0.25f);
    a48->SetReverbTime(0.9f);
    EXPECT_GT(a48->gainTarget[0], 0.9f);
}

} // namespace
