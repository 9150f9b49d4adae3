#include "algorithms/Spring.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using fv1spring::Spring;
using namespace render;

TEST(Spring, LengthsAtSeveralRates)
{
    struct Case { float rate; int apA1, apA2, apB1, apB2, tapA, tapB, dispL1, dispL8, dispR1, dispR5; };
    const Case cases[] = {
        {48000.0f, 592, 1417, 891, 1308, 1484, 2117, 7, 9, 9, 10},
        {44100.0f, 544, 1301, 818, 1202, 1363, 1945, 7, 8, 8, 9},
        {192000.0f, 2367, 5666, 3563, 5232, 5936, 8467, 29, 35, 35, 41},
    };
    for (const auto& c : cases)
    {
        auto s = Make<Spring>(c.rate);
        EXPECT_EQ(s->apA1.len, c.apA1) << c.rate;
        EXPECT_EQ(s->apA2.len, c.apA2) << c.rate;
        EXPECT_EQ(s->apB1.len, c.apB1) << c.rate;
        EXPECT_EQ(s->apB2.len, c.apB2) << c.rate;
        EXPECT_EQ(s->tapA, c.tapA) << c.rate;
        EXPECT_EQ(s->tapB, c.tapB) << c.rate;
        for (int i = 0; i < fv1spring::kDispStages; ++i)
        {
            EXPECT_EQ(s->dispL[i].len, i < 7 ? c.dispL1 : c.dispL8) << c.rate << " stage " << i;
            EXPECT_EQ(s->dispR[i].len, i < 4 ? c.dispR1 : c.dispR5) << c.rate << " stage " << i;
            EXPECT_EQ(s->dispL[i].coef, -0.5996f);
        }
    }
}

// Right input enters ringA, left input ringB; half A reads ringB before its
// write (full distance), half B reads ringA after (one sample less). So the
// opposite output hears the right input after P + tapA - 1 and the left after
// P + tapB, and each output hears its own input after P + tapA + tapB - 1,
// where P is the first sample the 5 ms predelay lets through.
TEST(Spring, FirstArrivalOnEveryInputOutputPair)
{
    struct Case { float rate; int predelayFirst, tapA, tapB; };
    const Case cases[] = {
        {48000.0f, 239, 1484, 2117}, // predelay 240 samples, read after the write
        {44100.0f, 219, 1363, 1945}, // predelay 220.5: half of the sample 219 old
    };
    for (const auto& c : cases)
    {
        const int p = c.predelayFirst;
        auto fromL = Make<Spring>(c.rate);
        const Response l = Impulse(*fromL, 1.0f, 0.0f, 5000);
        auto fromR = Make<Spring>(c.rate);
        const Response r = Impulse(*fromR, 0.0f, 1.0f, 5000);

        // Sample 0 carries the dry impulse, so the search starts at 1.
        EXPECT_EQ(FirstNonZero(r.l, 1), p + c.tapA - 1) << c.rate;
        EXPECT_EQ(FirstNonZero(l.r, 1), p + c.tapB) << c.rate;
        EXPECT_EQ(FirstNonZero(l.l, 1), p + c.tapA + c.tapB - 1) << c.rate;
        EXPECT_EQ(FirstNonZero(r.r, 1), p + c.tapA + c.tapB - 1) << c.rate;
    }
}

// Full wobble depth swings the wet level by +-15 %.
TEST(Spring, WobbleDepth)
{
    const int settle = 48000; // lets the depth glide to exactly no wobble
    const int length = 2 * 48000;
    auto render = [&](float depth) {
        auto s = Make<Spring>(48000.0f);
        s->SetLfoRate(1.0f);
        s->SetLfoDepth(depth);
        s->SetReverbTime(1.0f);
        RunSilence(*s, settle);
        return Impulse(*s, 1.0f, 0.0f, length);
    };

    const Response still = render(0.0f);
    const Response wobbling = render(1.0f);

    // Same loop, only the output gain differs: the ratio is the wobble gain.
    float lo = 2.0f, hi = 0.0f;
    for (int n = 1; n < length; ++n)
        if (std::fabs(still.r[static_cast<std::size_t>(n)]) > 1.0e-6f)
        {
            const float g = wobbling.r[static_cast<std::size_t>(n)] / still.r[static_cast<std::size_t>(n)];
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
    EXPECT_GE(lo, 0.85f - 1.0e-4f);
    EXPECT_LE(hi, 1.15f + 1.0e-4f);
    EXPECT_LT(lo, 0.86f);
    EXPECT_GT(hi, 1.14f);
}

} // namespace
