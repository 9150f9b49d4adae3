// Hall-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Hall.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using fv1hall::Hall;
using namespace render;

// The left side scales from 32768 Hz and the right from 48000 Hz, so a length
// taken from the wrong reference shows up at once at 44.1 kHz. At 192 kHz the
// longest allpass and the chain distance must still fit their buffers.
TEST(Hall, LengthsAndControlMappings)
{
    auto h44 = Make<Hall>(44100.0f);
    const int left[] = {h44->earlyApL1.len, h44->earlyApL2.len, h44->earlyApL3.len, h44->earlyApL4.len,
        h44->earlyApL5.len, h44->earlyApL6.len};
    const int right[] = {h44->earlyApR1.len, h44->earlyApR2.len, h44->earlyApR3.len, h44->earlyApR4.len,
        h44->earlyApR5.len, h44->earlyApR6.len};
    const int expectLeft[] = {63, 98, 230, 264, 499, 668};
    const int expectRight[] = {65, 100, 231, 269, 503, 673};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(left[i], expectLeft[i]) << i;
        EXPECT_EQ(right[i], expectRight[i]) << i;
    }
    EXPECT_EQ(h44->chainTap, 673);

    auto h192 = Make<Hall>(192000.0f);
    EXPECT_EQ(h192->tankApR2.len, 16213);
    EXPECT_EQ(h192->chainTap, 2930);

    // Depth is linear in its control: half gives 60 samples at 48 kHz.
    auto h48 = Make<Hall>(48000.0f);
    h48->SetLfoDepth(0.5f);
    EXPECT_FLOAT_EQ(h48->controls.target[fv1::Controls::kLfoDepth], 60.0f);
    h48->SetLfoRate(1.0f);
    EXPECT_FLOAT_EQ(h48->controls.target[fv1::Controls::kLfoRate], 1.5f);
}

// First sample at which the modulated read of tankL (taken after its write)
// touches a sample written at `firstWrite` or later. After the write, distance
// d holds the sample written d - 1 samples ago; a cubic read at i + f also uses
// distance i - 1 whenever f is not 0. The modulation comes from the
// oscillator's own values from Init on (sine from phase 0 at 0.3 Hz).
int ModulatedArrival(float rate, int firstWrite, int modBase, float depthSamples)
{
    KYXCore_DSP::Oscillator osc;
    osc.Prepare(rate, KYXCore_DSP::Oscillator::Sine, 1.0f, 0.3f);
    for (int t = 0; t < 100000; ++t)
    {
        const float q = static_cast<float>(modBase) + osc.Process() * depthSamples;
        const int i = static_cast<int>(q);
        const int youngest = q != static_cast<float>(i) ? i - 2 : i - 1;
        if (t - youngest >= firstWrite)
            return t;
    }
    return -1;
}

// Right after Init: predelay 10 ms read after its write (479 samples at 48 kHz,
// 440 at 44.1 kHz); every allpass has a direct path, so each side hears itself
// through its own loop at once. Right reaches left through tankR at crossTap,
// read before its write; left reaches right through the modulated read.
TEST(Hall, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int predelay, crossTap, modBase; float depth; };
    const Row rows[] = {
        {48000.0f, 479, 5486, 5030, 48.0f},
        {44100.0f, 440, 5040, 4622, 44.1f},
    };
    for (const auto& row : rows)
    {
        auto left = Make<Hall>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 8000);
        auto right = Make<Hall>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 8000);
        const int p = row.predelay;
        const int leftToRight = ModulatedArrival(row.rate, p, row.modBase, row.depth);
        // The oscillator has moved the read well off its centre by then.
        EXPECT_GT(leftToRight, p + row.modBase - 1 + 5) << row.rate;

        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), p) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), p) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), leftToRight) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), p + row.crossTap) << row.rate;
    }
}

// At the first arrival only the tank value is present, and it sits four
// nesting levels deep: out = wet × 1.19 × go^4 × v, with go = 0.6 + 0.4 g.
// v is the impulse through the input allpass and halving (−0.25), four
// diffusers and two loop allpasses (each −0.5 at once), the 50 Hz high-pass
// (× its pole) and the damping low-pass (× (1 − 0.5 × 0.25)).
TEST(Hall, FirstArrivalCarriesTheNestingGain)
{
    const float hpPole = std::exp(-314.15927f / 48000.0f);
    const double v = -0.25 * std::pow(0.5, 6) * hpPole * 0.875;
    for (float decay : {0.0f, 1.0f})
    {
        auto algo = Make<Hall>(48000.0f);
        algo->SetReverbTime(decay);
        RunSilence(*algo, 48000);
        const auto out = Impulse(*algo, 1.0f, 1.0f, 600);
        const double go = 0.6 + 0.4 * 0.96997 * decay;
        const double expected = 0.45 * 1.19 * std::pow(go, 4) * v;
        // A smoother stalls a few 1e-5 short of its target in single precision.
        EXPECT_NEAR(out.l[479], expected, 3e-4 * std::fabs(expected)) << decay;
        EXPECT_NEAR(out.r[479], expected, 3e-4 * std::fabs(expected)) << decay;
    }
}

} // namespace
