// Spiral-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Spiral.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using fv1spiral::Spiral;
using namespace render;

// Sample at which the spiral stage's modulated read first reaches an impulse
// written into its ring at sample `written`. The read comes after the write,
// so distance d holds the sample written d - 1 samples ago; a cubic read at
// i + f (0 < f < 1) reaches back to distance i - 1. The sweep follows the
// spiral LFO from its first value on, at the rate set by the default spiral 0.45.
int SpiralArrival(float rate, int spiralTap, bool right, int written)
{
    const float s = 0.45f;
    const float q = 0.998f - 0.996f * ((1.0f - s) * (1.0f - s));
    const float hz = 0.08f + 0.72f * (1.0f - q);
    const float sweep = (20.0f + 280.0f * q) * rate / 48000.0f;
    KYXCore_DSP::Oscillator lfo;
    lfo.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.3f);
    if (right)
        lfo.phase += 1.5707964f;
    for (int n = 0; n < 10000; ++n)
    {
        lfo.SetFrequency(hz);
        const float pos = static_cast<float>(spiralTap) + sweep * 0.5f * (lfo.Process() + 1.0f);
        const int i = static_cast<int>(pos);
        const int reach = pos > static_cast<float>(i) ? i - 1 : i;
        if (n >= written && n - written + 1 >= reach)
            return n;
    }
    return -1;
}

// The impulse leaves the 10 ms predelay at sample P - 1 (read after the write)
// and runs through the spiral stage (modulated, above). Same side: early ring 1
// (read after its write, tap - 1), then the output tap on early ring 2 (after,
// tap - 1), which comes well before any later ring or the tank tap. Other
// side: only through the tank. The right half reads tankOutL after the left
// wrote it (cross - 1); the left half reads tankOutR before the right writes
// (cross); then the tank output tap (after, tap - 1).
TEST(Spiral, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int predelay, spiralTap, early1, earlyOut2L, earlyOut2R, crossToR, crossToL, outTank; };
    const Row rows[] = {
        {48000.0f, 480, 139, 732, 548, 548, 5473, 5114, 2930},
        {44100.0f, 441, 128, 673, 503, 503, 5028, 4698, 2692},
    };
    for (const auto& row : rows)
    {
        const int spiralL = SpiralArrival(row.rate, row.spiralTap, false, row.predelay - 1);
        const int spiralR = SpiralArrival(row.rate, row.spiralTap, true, row.predelay - 1);
        ASSERT_GT(spiralL, row.predelay - 1 + row.spiralTap - 2);
        // The right modulator starts a quarter cycle ahead, near the top of the sweep.
        ASSERT_GT(spiralR, spiralL + 50);

        auto left = Make<Spiral>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 12000);
        auto right = Make<Spiral>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 12000);
        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), spiralL + row.early1 - 1 + row.earlyOut2L - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), spiralR + row.early1 - 1 + row.earlyOut2R - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), spiralL + row.crossToR - 1 + row.outTank - 1) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), spiralR + row.crossToL + row.outTank - 1) << row.rate;
    }
}

TEST(Spiral, LengthsAt44100And192000)
{
    auto s44 = Make<Spiral>(44100.0f);
    // Left early allpasses scale from 32768 Hz, right ones from 48000 Hz.
    EXPECT_EQ(s44->earlyApL1.len, 36);
    EXPECT_EQ(s44->earlyApL3.len, 616);
    EXPECT_EQ(s44->earlyApR1.len, 40);
    EXPECT_EQ(s44->earlyApR3.len, 628);
    EXPECT_EQ(s44->difL4.len, 1603);
    EXPECT_EQ(s44->difR4.len, 1633);

    // At 192 kHz the spiral read centre and its widest sweep stay inside the ring.
    auto s192 = Make<Spiral>(192000.0f);
    EXPECT_EQ(s192->spiralTap, 557);
    EXPECT_EQ(s192->tankApL2.len, 12814);
    EXPECT_EQ(s192->outTapR[3], 23438);
}

struct Render
{
    Response out;
    std::vector<float> spiralOut; // spiralOutL per sample
};

Render RenderLeft(float decay, float spiral, float trebleCut, float damping, int samples, bool fromRight = false)
{
    auto algo = Make<Spiral>(48000.0f);
    algo->SetReverbTime(decay);
    algo->SetLfoRate(spiral);
    algo->SetLfoDepth(trebleCut);
    algo->SetDamping(damping);
    algo->SetDryLevel(0.0f);
    algo->SetWetLevel(1.0f);
    RunSilence(*algo, 24000);
    Render r;
    for (int i = 0; i < samples; ++i)
    {
        float l = 0.0f, rr = 0.0f;
        const float x = i == 0 ? 1.0f : 0.0f;
        algo->Process(fromRight ? 0.0f : x, fromRight ? x : 0.0f, l, rr);
        r.out.l.push_back(l);
        r.out.r.push_back(rr);
        r.spiralOut.push_back(algo->spiralOutL);
    }
    return r;
}

// The shared decay property checks the left input; the right input likewise
// reaches the left output only through the tank cross-feed.
TEST(Spiral, DecayZeroKeepsTheRightInputOffTheLeftOutput)
{
    EXPECT_GT(Energy(RenderLeft(1.0f, 0.45f, 0.2f, 0.0f, 24000, true).out.l, 0, 24000), 1e-2);
    EXPECT_LT(Energy(RenderLeft(0.0f, 0.45f, 0.2f, 0.0f, 24000, true).out.l, 0, 24000), 1e-30);
}

// Spiral 0 leaves a plain modulated delay: one echo, then only the input
// high-pass's own small tail. Spiral 1 sends each turn back inverted (-0.92
// through the feedback filters), so a second, opposite echo follows one turn later.
TEST(Spiral, SpiralControlsTheFeedbackOfTheSpiralStage)
{
    struct Echoes { float first, second; };
    auto echoes = [](float spiral) {
        const Render r = RenderLeft(0.0f, spiral, 0.0f, 0.0f, 4000);
        const int start = FirstNonZero(r.spiralOut, 0);
        EXPECT_GT(start, 0);
        Echoes e{0.0f, 0.0f};
        // The read sits between 139 and 439 samples back; the first echo lasts a few samples.
        for (int i = start; i < start + 8; ++i)
            if (std::fabs(r.spiralOut[i]) > std::fabs(e.first))
                e.first = r.spiralOut[i];
        for (int i = start + 100; i < start + 500; ++i)
            if (std::fabs(r.spiralOut[i]) > std::fabs(e.second))
                e.second = r.spiralOut[i];
        return e;
    };
    const Echoes none = echoes(0.0f);
    const Echoes full = echoes(1.0f);
    EXPECT_LT(std::fabs(none.second), 0.05f * std::fabs(none.first));
    EXPECT_GT(std::fabs(full.second), 0.2f * std::fabs(full.first));
    EXPECT_LT(full.second * full.first, 0.0f);

    // The spiral LFO rate follows the smoothed control every sample: fastest
    // at spiral 0, slowest at spiral 1.
    auto algo = Make<Spiral>(48000.0f);
    algo->SetLfoRate(0.0f);
    RunSilence(*algo, 48000);
    EXPECT_NEAR(algo->spiralLfoL.frequency, 0.7986f, 1e-4f);
    algo->SetLfoRate(1.0f);
    RunSilence(*algo, 1);
    EXPECT_LT(algo->spiralLfoR.frequency, 0.7986f - 1e-3f);
    RunSilence(*algo, 48000);
    EXPECT_NEAR(algo->spiralLfoR.frequency, 0.0814f, 1e-4f);
}

// Treble cut blends the input toward its 2.5 kHz low-pass; damping blends the
// tank toward its 3.6 kHz low-pass. Either one at full darkens what it acts on.
TEST(Spiral, TrebleCutAndDampingDarkenTheSound)
{
    const Render open = RenderLeft(0.9f, 0.45f, 0.0f, 0.0f, 48000);
    const Render trebleCut = RenderLeft(0.9f, 0.45f, 1.0f, 0.0f, 48000);
    const Render damped = RenderLeft(0.9f, 0.45f, 0.0f, 1.0f, 48000);
    // Early sound (spiral stage) for the treble cut; the tank-only right output for damping.
    EXPECT_LT(Brightness(trebleCut.spiralOut, 0, 4000), 0.5 * Brightness(open.spiralOut, 0, 4000));
    EXPECT_LT(Brightness(damped.out.r, 12000, 48000), 0.5 * Brightness(open.out.r, 12000, 48000));
}

} // namespace
