// Cathedral-specific checks from its length and gain tables; the shared
// contract suite covers silence, finiteness and restore-by-copy.
#include "algorithms/Cathedral.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

using fv1cathedral::Cathedral;
using namespace render;

// Wet only, no predelay, then silence until the smoothers have arrived.
std::unique_ptr<Cathedral> MakeSettledWet(float rate, float reverbTime, float damping)
{
    auto algo = Make<Cathedral>(rate);
    algo->SetWetLevel(1.0f);
    algo->SetDryLevel(0.0f);
    algo->SetPredelay(0.0f);
    algo->SetReverbTime(reverbTime);
    algo->SetDamping(damping);
    RunSilence(*algo, static_cast<int>(rate) * 2);
    return algo;
}

TEST(Cathedral, LengthsAtSeveralRates)
{
    auto a = Make<Cathedral>(44100.0f);
    EXPECT_EQ(a->difL1.len, 300);
    EXPECT_EQ(a->difL2.len, 587);
    EXPECT_EQ(a->difL3.len, 1167);
    EXPECT_EQ(a->difL4.len, 1603);
    EXPECT_EQ(a->difR1.len, 310);
    EXPECT_EQ(a->difR2.len, 600);
    EXPECT_EQ(a->difR3.len, 1186);
    EXPECT_EQ(a->difR4.len, 1633);

    // Every length and distance at 48 kHz.
    a = Make<Cathedral>(48000.0f);
    const int lengths48k[] = {a->difL1.len, a->difL2.len, a->difL3.len, a->difL4.len, a->difR1.len, a->difR2.len,
        a->difR3.len, a->difR4.len, a->earlyApL1.len, a->earlyApL2.len, a->earlyApR1.len, a->earlyApR2.len,
        a->tankApL1.len, a->tankApL2.len, a->tankApR1.len, a->tankApR2.len, a->modBase[0], a->modBase[1],
        a->crossTap[0], a->crossTap[1], a->earlyTap[0], a->earlyTap[1], a->outTapL[0], a->outTapL[1],
        a->outTapL[2], a->outTapL[3], a->outTapR[0], a->outTapR[1], a->outTapR[2], a->outTapR[3]};
    const int expected48k[] = {327, 639, 1270, 1745, 337, 653, 1291, 1777, 359, 671, 367, 683, 1872, 3204, 1755,
        2735, 3429, 3907, 5473, 5114, 1465, 2928, 1758, 374, 3527, 4540, 2635, 374, 2997, 5858};
    for (std::size_t i = 0; i < std::size(expected48k); ++i)
        EXPECT_EQ(lengths48k[i], expected48k[i]) << "entry " << i;

    a = Make<Cathedral>(192000.0f);
    EXPECT_EQ(a->modBase[0], 13717);
    EXPECT_EQ(a->modBase[1], 15627);
}

TEST(Cathedral, InitDefaultsWithoutRamp)
{
    auto a = Make<Cathedral>(48000.0f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kPredelay], 1200.0f);
    EXPECT_FLOAT_EQ(a->controls.target[fv1::Controls::kReverbTime], 0.678979f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kLfoRate], 0.3f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kLfoDepth], 0.5f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kDamping], 0.15f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kWet], 0.45f);
    EXPECT_EQ(a->controls.target[fv1::Controls::kDry], 1.0f);
    EXPECT_FLOAT_EQ(a->hpL.coef, std::pow(0.99005f, 32768.0f / 48000.0f));
    EXPECT_FLOAT_EQ(a->earlyLpR.coef, std::pow(0.9001f, 32768.0f / 48000.0f));
    EXPECT_EQ(a->lfoR.phase - a->lfoL.phase, 1.5707964f);

    // A fresh object is already this 48 kHz state, apart from the allpass lengths.
    auto fresh = std::make_unique<Cathedral>();
    EXPECT_EQ(fresh->difL1.len, 1);
    EXPECT_FLOAT_EQ(fresh->hpL.coef, a->hpL.coef);
    EXPECT_FLOAT_EQ(fresh->controls.smooth[fv1::Controls::kPredelay].coef, a->controls.smooth[fv1::Controls::kPredelay].coef);
    EXPECT_FLOAT_EQ(fresh->lfoL.phaseInc, a->lfoL.phaseInc);
    EXPECT_EQ(fresh->outTapR[3], a->outTapR[3]);

    // Impulse: dry at once, the wet arrival one sample before the 1200-sample predelay.
    const auto out = Impulse(*a, 1.0f, 0.0f, 1300);
    EXPECT_EQ(out.l[0], 1.0f);
    EXPECT_EQ(FirstAbove({out.l.begin() + 1, out.l.end()}, 1e-6f) + 1, 1199);
    EXPECT_EQ(a->controls.smooth[fv1::Controls::kPredelay].value, 1200.0f);
    EXPECT_EQ(a->controls.smooth[fv1::Controls::kWet].value, 0.45f);
    EXPECT_EQ(a->controls.smooth[fv1::Controls::kDry].value, 1.0f);
}

// With predelay setting 0 every stage on the direct path passes part of its
// input at once (allpass -0.5, high-pass c, damping 1 - k), so each channel
// answers in the impulse's own sample. The other channel hears it only across
// the tank: the right loop reads tankOutL after the left loop wrote it
// (crossTap[0] - 1), the left loop reads tankOutR before the right loop writes
// it (crossTap[1]); the early taps are all later than that.
TEST(Cathedral, FirstArrivalFollowsTheReadOrder)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        auto fromL = MakeSettledWet(rate, 0.7f, 0.15f);
        auto fromR = MakeSettledWet(rate, 0.7f, 0.15f);
        ASSERT_NEAR(fromL->controls.smooth[fv1::Controls::kPredelay].value, 1.0f, 1e-3f); // rounding stops a smoother a few ulp short
        const float wet = fromL->controls.smooth[fv1::Controls::kWet].value;
        ASSERT_NEAR(wet, 1.0f, 1e-4f);

        const float g = fromL->controls.smooth[fv1::Controls::kReverbTime].value;
        const float pass = fromL->hpL.coef * (1.0f - fromL->dampL.coef); // high-pass then damping, at once
        const float head = 2.0f - fromL->controls.smooth[fv1::Controls::kPredelay].value; // linear read at 1 + f weighs the newest by 1 - f
        const float direct = 0.9f * wet * head * std::pow(-0.5f, 7.0f) * pass; // 4 diffuser, 2 tank, 1 modulated allpass

        const int n = fromL->crossTap[0] + 10;
        const auto l = Impulse(*fromL, 1.0f, 0.0f, n);
        const auto r = Impulse(*fromR, 0.0f, 1.0f, n);

        EXPECT_EQ(FirstAbove(l.l, 1e-20f), 0) << rate;
        EXPECT_NEAR(l.l[0], direct, 1e-5f * std::fabs(direct));
        EXPECT_EQ(FirstAbove(l.r, 0.0f), fromL->crossTap[0] - 1) << rate;
        // Subtracted into the right loop, then three allpasses and the filters.
        EXPECT_NEAR(l.r[fromL->crossTap[0] - 1], 0.125f * g * pass * l.l[0], 1e-4f * std::fabs(direct));

        EXPECT_EQ(FirstAbove(r.r, 1e-20f), 0) << rate;
        EXPECT_NEAR(r.r[0], direct, 1e-5f * std::fabs(direct));
        EXPECT_EQ(FirstAbove(r.l, 0.0f), fromR->crossTap[1]) << rate;
        EXPECT_NEAR(r.l[fromR->crossTap[1]], g * -0.125f * pass * r.r[0], 1e-4f * std::fabs(direct));
    }
}

TEST(Cathedral, FullReverbTimeDecays)
{
    auto a = MakeSettledWet(48000.0f, 1.0f, 0.15f);
    EXPECT_NEAR(a->controls.smooth[fv1::Controls::kReverbTime].value, 0.96997f, 1e-4f);
    const auto out = Impulse(*a, 1.0f, 1.0f, 48000 * 6);
    for (const auto* ch : {&out.l, &out.r})
    {
        const double early = Energy(*ch, 48000, 96000);
        const double late = Energy(*ch, 4 * 48000, 5 * 48000);
        EXPECT_GT(late, 0.0);
        EXPECT_LT(late, early);
    }
}

// Without loop gain the loops are feed-forward: what is left after every
// length of the structure has been passed once is only the allpasses' and the
// filters' own ringing, far below the signal. With full gain the same measure
// is large, so the bound does discriminate.
TEST(Cathedral, ZeroReverbTimeLeavesNoRecirculation)
{
    auto lateShare = [](float reverbTime) {
        auto a = MakeSettledWet(48000.0f, reverbTime, 0.15f);
        std::size_t span = static_cast<std::size_t>(a->difL1.len + a->difL2.len + a->difL3.len + a->difL4.len
            + a->difR1.len + a->difR2.len + a->difR3.len + a->difR4.len + a->earlyApL1.len + a->earlyApL2.len
            + a->earlyApR1.len + a->earlyApR2.len + a->tankApL1.len + a->tankApL2.len + a->tankApR1.len
            + a->tankApR2.len + a->modBase[0] + a->modBase[1] + a->crossTap[0] + a->crossTap[1]
            + a->earlyTap[0] + a->earlyTap[1] + a->outTapR[3]);
        const auto out = Impulse(*a, 1.0f, 1.0f, static_cast<int>(span) + 48000);
        double share = 0.0;
        for (const auto* ch : {&out.l, &out.r})
            share = std::max(share, Energy(*ch, span, ch->size()) / Energy(*ch, 0, span));
        return share;
    };
    const double without = lateShare(0.0f);
    const double with = lateShare(1.0f);
    EXPECT_LT(without, 1e-5);
    EXPECT_GT(with, 1e-2);

    // And no channel reaches the other.
    auto a = MakeSettledWet(48000.0f, 0.0f, 0.15f);
    const auto out = Impulse(*a, 1.0f, 0.0f, 48000);
    EXPECT_LT(std::sqrt(Energy(out.r, 0, out.r.size())), 1e-30);
}

TEST(Cathedral, DampingExtremes)
{
    auto open = MakeSettledWet(48000.0f, 0.7f, 0.0f);
    auto dark = MakeSettledWet(48000.0f, 0.7f, 1.0f);
    EXPECT_LT(open->dampL.coef, 1e-20f); // transparent
    EXPECT_LT(open->dampR.coef, 1e-20f);
    EXPECT_NEAR(dark->dampL.coef, 0.5f, 1e-4f);
    EXPECT_NEAR(dark->dampR.coef, 0.5f, 1e-4f);

    // The direct pass through the damping low-pass: 1, then 1 - 0.5.
    const auto o = Impulse(*open, 1.0f, 1.0f, 48000);
    const auto d = Impulse(*dark, 1.0f, 1.0f, 48000);
    EXPECT_NEAR(d.l[0] / o.l[0], 0.5f, 1e-4f);
    EXPECT_NEAR(d.r[0] / o.r[0], 0.5f, 1e-4f);

    // Out-of-range settings clamp to the extremes.
    open->SetDamping(-3.0f);
    dark->SetDamping(7.0f);
    EXPECT_EQ(open->controls.target[fv1::Controls::kDamping], 0.0f);
    EXPECT_EQ(dark->controls.target[fv1::Controls::kDamping], 1.0f);
}

} // namespace
