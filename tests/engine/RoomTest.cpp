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

} // namespace
