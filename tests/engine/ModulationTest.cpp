// Modulation-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Modulation.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using fv1modulation::Modulation;
using namespace render;

TEST(Modulation, LengthsAtSeveralRates)
{
    // At 48 kHz: left diffuser from 32768 Hz lengths, right from 48000 Hz ones.
    auto m48 = Make<Modulation>(48000.0f);
    const int difL[] = {m48->difL1.len, m48->difL2.len, m48->difL3.len, m48->difL4.len};
    const int difR[] = {m48->difR1.len, m48->difR2.len, m48->difR3.len, m48->difR4.len};
    const int expectDifL[] = {229, 173, 611, 447};
    const int expectDifR[] = {233, 179, 617, 449};
    const int expectModBase[] = {1488, 1109, 4210, 2830};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(difL[i], expectDifL[i]) << i;
        EXPECT_EQ(difR[i], expectDifR[i]) << i;
        EXPECT_EQ(m48->modBase[i], expectModBase[i]) << i;
    }
    EXPECT_EQ(m48->delayTap[0], 6801);
    EXPECT_EQ(m48->delayTap[1], 7182);
    EXPECT_EQ(m48->crossTap[0], 5102);
    EXPECT_EQ(m48->crossTap[1], 6000);
    const int expectOutL[] = {429, 4796, 2938, 3220, 3209, 155, 1720};
    const int expectOutR[] = {570, 5849, 1834, 4311, 3404, 394, 195};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(m48->outTapL[i], expectOutL[i]) << i;
        EXPECT_EQ(m48->outTapR[i], expectOutR[i]) << i;
    }
    // Full mod depth sweeps +-106 and +-74 samples.
    EXPECT_FLOAT_EQ(2.0f * m48->modScale1, 106.0f);
    EXPECT_FLOAT_EQ(2.0f * m48->modScale2, 74.0f);

    // At 192 kHz the first tank allpass sweeps +-424 around 5953, inside its clamp.
    auto m192 = Make<Modulation>(192000.0f);
    EXPECT_EQ(m192->modBase[0], 5953);
    EXPECT_FLOAT_EQ(2.0f * m192->modScale1, 424.0f);
    EXPECT_EQ(m192->wanderBase, 960.0f);
    EXPECT_EQ(m192->wanderSpan, 704.0f);
}

// Where the wander read sits at sample n after Init, worked out from the
// triangle's first values and the two glides (wander control 0.5).
double WanderPosition(float rate, bool right, int n)
{
    const double r48 = rate / 48000.0;
    const double base = std::floor(240.0 * r48 + 0.5);
    const double span = std::floor(176.0 * r48 + 0.5);
    const double twoPi = 2.0 * 3.14159265358979;
    double phase = right ? 0.5 * twoPi : 0.0;
    double level = 0.0, offset = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const double t = phase / twoPi;
        const double tri = 2.0 * (std::fabs(2.0 * t - 1.0) - 0.5); // +1 at phase 0
        phase += 0.4 * twoPi / rate;
        if (phase > twoPi)
            phase -= twoPi;
        level += (0.5 * (tri + 1.0) - level) * 0.00118 / r48;
        offset += (span * 0.5 * level - offset) * 0.0008 / r48;
    }
    return base + offset;
}

// First sample at which a cubic wander read (after the write) sees an
// impulse written into the wander ring at sample `written`: the read at
// position q looks at distances floor(q) - 1 ... floor(q) + 2, that is at
// samples written floor(q) - 2 ... floor(q) + 1 samples ago.
int WanderArrival(float rate, bool right, int written)
{
    for (int n = written;; ++n)
    {
        const double q = WanderPosition(rate, right, n);
        const double nearest = std::floor(q) - (q > std::floor(q) ? 2.0 : 1.0);
        if (n - written >= static_cast<int>(nearest))
            return n;
    }
}

// Right after Init the predelay is 10 ms, read after its write: P = 479
// samples at 48 kHz, 440 at 44.1 kHz. The wander delay reaches each output
// first (its read is already moving). The other side is reached first through
// its tap on this half's tank delay (read after the write, so tap - 1): the
// diffusers and the first tank allpass have direct paths.
TEST(Modulation, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int predelayFirst, leftToRightTap, rightToLeftTap; };
    const Row rows[] = {{48000.0f, 479, 3404, 3209}, {44100.0f, 440, 3128, 2949}};
    for (const auto& row : rows)
    {
        auto left = Make<Modulation>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 6000);
        auto right = Make<Modulation>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 6000);
        EXPECT_EQ(fromLeft.l[0], 1.0f) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), WanderArrival(row.rate, false, row.predelayFirst)) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), row.predelayFirst + row.leftToRightTap - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), WanderArrival(row.rate, true, row.predelayFirst)) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), row.predelayFirst + row.rightToLeftTap - 1) << row.rate;
    }
}

// With wander 0 both wander reads settle at wanderBase (240 samples at
// 48 kHz, 221 at 44.1 kHz), read after the write: base - 1 after the
// predelay. A mono input then comes out at the same level with opposite
// signs until the first tank tap arrives (tap on tankDelayL, 429 - 1 later).
// Sample 0 holds what is left of the dry impulse, the same on both sides.
TEST(Modulation, WanderPathIsAddedLeftAndSubtractedRight)
{
    struct Row { float rate; int predelayFirst, base, firstTankTap; };
    const Row rows[] = {{48000.0f, 479, 240, 429}, {44100.0f, 440, 221, 394}};
    for (const auto& row : rows)
    {
        auto algo = Make<Modulation>(row.rate);
        algo->SetLfoRate(0.0f);
        algo->SetDryLevel(0.0f);
        algo->SetWetLevel(1.0f);
        RunSilence(*algo, 250000);
        const auto out = Impulse(*algo, 1.0f, 1.0f, 4000);
        const int arrival = row.predelayFirst + row.base - 1;
        EXPECT_EQ(FirstNonZero(out.l, 1), arrival) << row.rate;
        EXPECT_EQ(FirstNonZero(out.r, 1), arrival) << row.rate;
        EXPECT_GT(out.l[static_cast<std::size_t>(arrival)], 0.0f) << row.rate;
        for (int i = 1; i < row.predelayFirst + row.firstTankTap - 1; ++i)
            ASSERT_EQ(out.l[static_cast<std::size_t>(i)], -out.r[static_cast<std::size_t>(i)]) << row.rate << " " << i;
    }
}

// Wander 1 moves each read between wanderBase and wanderBase + 176 samples
// (48 kHz) along a rounded 0.4 Hz triangle, the two channels half a cycle
// apart; the offsets glide, never jump, even when the control jumps.
TEST(Modulation, WanderSwingsGraduallyAndInAntiphase)
{
    auto algo = Make<Modulation>(48000.0f);
    algo->SetLfoRate(0.0f);
    RunSilence(*algo, 250000);
    algo->SetLfoRate(1.0f);
    const float maxStep = 176.0f * 0.0008f;
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    float rightAtLeftPeak = 0.0f;
    for (int i = 0; i < 5 * 48000; ++i)
    {
        const float before[2] = {algo->wanderOffset[0], algo->wanderOffset[1]};
        float l = 0.0f, r = 0.0f;
        algo->Process(0.0f, 0.0f, l, r);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_LE(std::fabs(algo->wanderOffset[ch] - before[ch]), maxStep) << i;
            if (i < 2 * 48000)
                continue; // let the control and the glides settle
            lo[ch] = std::fmin(lo[ch], algo->wanderOffset[ch]);
            if (algo->wanderOffset[ch] > hi[ch] && ch == 0)
                rightAtLeftPeak = algo->wanderOffset[1];
            hi[ch] = std::fmax(hi[ch], algo->wanderOffset[ch]);
        }
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GE(lo[ch], 0.0f) << ch;
        EXPECT_LT(lo[ch], 10.0f) << ch;
        EXPECT_LE(hi[ch], 176.0f) << ch;
        EXPECT_GT(hi[ch], 166.0f) << ch;
    }
    EXPECT_LT(rightAtLeftPeak, 10.0f);
}

// Decay 0: nothing recirculates between the tank halves and the diffused
// input enters at 0.998; decay 1 loops at 0.98828 / 0.98993 with the input at
// 0.748. The first right-output sample from a left impulse (tankDelayL tap)
// scales with the input gain alone.
TEST(Modulation, DecaySetsTheInputGainOfTheTank)
{
    auto firstCross = [](float decay) {
        auto algo = Make<Modulation>(48000.0f);
        algo->SetDryLevel(0.0f);
        algo->SetWetLevel(1.0f);
        algo->SetReverbTime(decay);
        RunSilence(*algo, 48000);
        return Impulse(*algo, 1.0f, 0.0f, 479 + 3404).r[479 + 3404 - 1];
    };
    const float closed = firstCross(0.0f);
    ASSERT_NE(closed, 0.0f);
    EXPECT_NEAR(firstCross(1.0f) / closed, 0.748 / 0.998, 1e-5);
}

} // namespace
