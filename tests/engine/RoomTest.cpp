#include "algorithms/Room.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using fv1room::Room;
using namespace render;

TEST(Room, LengthsAtSeveralRates)
{
    auto r44 = Make<Room>(44100.0f);
    const int difL[] = {r44->difL1.len, r44->difL2.len, r44->difL3.len, r44->difL4.len};
    const int difR[] = {r44->difR1.len, r44->difR2.len, r44->difR3.len, r44->difR4.len};
    const int expectL[] = {49, 82, 137, 205};
    const int expectR[] = {54, 89, 150, 220};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(difL[i], expectL[i]) << i;
        EXPECT_EQ(difR[i], expectR[i]) << i;
    }
    EXPECT_EQ(r44->tankApL1.len, r44->difL3.len);
    EXPECT_EQ(r44->tankApR1.len, r44->difR3.len);
    EXPECT_EQ(r44->tankTapL, 1726);
    EXPECT_EQ(r44->tankTapR, 2088);

    // At 192 kHz everything still fits its buffer: nothing saturates.
    auto r192 = Make<Room>(192000.0f);
    EXPECT_EQ(r192->difR4.len, 956);
    EXPECT_EQ(r192->tankApR3.len, 1636);
    EXPECT_EQ(r192->tankTapR, 9092);
}

// With the tank modulation off every tank read sits at its centre distance,
// read before the tank's write. Each output hears its own input through the
// diffuser as soon as the 10 ms predelay lets it through (sample P); the other
// input needs one pass of its own tank to cross over and one of this tank.
TEST(Room, FirstArrivalOnEveryInputOutputPairWithoutModulation)
{
    struct Case { float rate; int predelayFirst, tapL, tapR; };
    const Case cases[] = {
        {48000.0f, 479, 1879, 2273}, // predelay 480 samples, read after the write
        {44100.0f, 440, 1726, 2088}, // predelay 441 samples
    };
    for (const auto& c : cases)
    {
        Response resp[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            auto room = Make<Room>(c.rate);
            room->SetLfoDepth(0.0f);
            RunSilence(*room, 48000);
            resp[ch] = Impulse(*room, ch == 0 ? 1.0f : 0.0f, ch == 1 ? 1.0f : 0.0f, 6000);
        }
        const int p = c.predelayFirst;
        // Sample 0 carries the dry impulse, so the search starts at 1.
        EXPECT_EQ(FirstNonZero(resp[0].l, 1), p) << c.rate;
        EXPECT_EQ(FirstNonZero(resp[1].r, 1), p) << c.rate;
        EXPECT_EQ(FirstNonZero(resp[0].r, 1), p + c.tapL + c.tapR) << c.rate;
        EXPECT_EQ(FirstNonZero(resp[1].l, 1), p + c.tapL + c.tapR) << c.rate;
    }
}

TEST(Room, DecayControlsTheTail)
{
    std::vector<float> tails[2];
    for (int i = 0; i < 2; ++i)
    {
        auto room = Make<Room>(48000.0f);
        room->SetReverbTime(static_cast<float>(i));
        RunSilence(*room, 4800);
        tails[i] = Impulse(*room, 1.0f, 0.0f, 48000).r;
    }
    // Feedback gain 0.3 against 0.985: half a second later the long setting is far louder.
    const double shortTail = Energy(tails[0], 24000, 48000);
    const double longTail = Energy(tails[1], 24000, 48000);
    EXPECT_GT(shortTail, 0.0);
    EXPECT_GT(longTail, 1.0e6 * shortTail);
}

TEST(Room, DampingDarkensTheTail)
{
    double brightness[2];
    for (int i = 0; i < 2; ++i)
    {
        auto room = Make<Room>(48000.0f);
        room->SetReverbTime(1.0f);
        room->SetDamping(static_cast<float>(i));
        RunSilence(*room, 4800);
        const Response out = Impulse(*room, 1.0f, 0.0f, 48000);
        // Only the tank tail: the cross-channel output starts with the other tank.
        brightness[i] = Brightness(out.r, 4000, out.r.size());
    }
    EXPECT_LT(brightness[1], 0.5 * brightness[0]);
}

// The tank modulators are the only time-varying part: without them the response
// cannot depend on when the impulse arrives.
TEST(Room, WithoutModulationTheResponseIsTimeInvariant)
{
    const int shift = 1111;
    auto render = [&](float depth, int delay) {
        auto room = Make<Room>(48000.0f);
        room->SetLfoRate(1.0f);
        room->SetLfoDepth(depth);
        room->SetReverbTime(1.0f);
        RunSilence(*room, 48000 + delay);
        return Impulse(*room, 1.0f, 0.0f, 48000);
    };
    const Response still = render(0.0f, 0);
    const Response stillLater = render(0.0f, shift);
    EXPECT_EQ(still.l, stillLater.l);
    EXPECT_EQ(still.r, stillLater.r);

    EXPECT_NE(render(1.0f, 0).r, render(1.0f, shift).r);
}

} // namespace
