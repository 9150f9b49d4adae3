#include "algorithms/Room.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct Response
{
    std::vector<float> left, right;
};

// Renders the answer to a unit impulse on one input. Silence first lets the
// smoothers reach new targets while every delay line stays exactly zero.
Response Impulse(fv1room::Room& room, bool intoRight, int silenceBefore, int length)
{
    for (int i = 0; i < silenceBefore; ++i)
    {
        float l = 0.0f, r = 0.0f;
        room.Process(0.0f, 0.0f, l, r);
    }
    Response out;
    for (int n = 0; n < length; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        float l = 0.0f, r = 0.0f;
        room.Process(intoRight ? 0.0f : x, intoRight ? x : 0.0f, l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// First sample after the dry impulse (sample 0) that is not exactly zero.
int FirstArrival(const std::vector<float>& y)
{
    for (std::size_t n = 1; n < y.size(); ++n)
        if (y[n] != 0.0f)
            return static_cast<int>(n);
    return -1;
}

double Energy(const std::vector<float>& y, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t n = from; n < to; ++n)
        e += static_cast<double>(y[n]) * y[n];
    return e;
}

// Share of energy in the first difference: higher means brighter.
double Brightness(const std::vector<float>& y, std::size_t from)
{
    double diff = 0.0;
    for (std::size_t n = from + 1; n < y.size(); ++n)
        diff += static_cast<double>(y[n] - y[n - 1]) * (y[n] - y[n - 1]);
    return diff / Energy(y, from, y.size());
}

std::unique_ptr<fv1room::Room> MakeRoom(float rate)
{
    auto room = std::make_unique<fv1room::Room>();
    room->Init(rate);
    return room;
}

TEST(Room, LengthsAtSeveralRates)
{
    auto r44 = MakeRoom(44100.0f);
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
    auto r192 = MakeRoom(192000.0f);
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
            auto room = MakeRoom(c.rate);
            room->SetLfoDepth(0.0f);
            resp[ch] = Impulse(*room, ch == 1, 48000, 6000);
        }
        const int p = c.predelayFirst;
        EXPECT_EQ(FirstArrival(resp[0].left), p) << c.rate;
        EXPECT_EQ(FirstArrival(resp[1].right), p) << c.rate;
        EXPECT_EQ(FirstArrival(resp[0].right), p + c.tapL + c.tapR) << c.rate;
        EXPECT_EQ(FirstArrival(resp[1].left), p + c.tapL + c.tapR) << c.rate;
    }
}

TEST(Room, DecayControlsTheTail)
{
    std::vector<float> tails[2];
    for (int i = 0; i < 2; ++i)
    {
        auto room = MakeRoom(48000.0f);
        room->SetReverbTime(static_cast<float>(i));
        tails[i] = Impulse(*room, false, 4800, 48000).right;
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
        auto room = MakeRoom(48000.0f);
        room->SetReverbTime(1.0f);
        room->SetDamping(static_cast<float>(i));
        // Only the tank tail: the cross-channel output starts with the other tank.
        brightness[i] = Brightness(Impulse(*room, false, 4800, 48000).right, 4000);
    }
    EXPECT_LT(brightness[1], 0.5 * brightness[0]);
}

// The tank modulators are the only time-varying part: without them the response
// cannot depend on when the impulse arrives.
TEST(Room, WithoutModulationTheResponseIsTimeInvariant)
{
    const int shift = 1111;
    auto render = [&](float depth, int delay) {
        auto room = MakeRoom(48000.0f);
        room->SetLfoRate(1.0f);
        room->SetLfoDepth(depth);
        room->SetReverbTime(1.0f);
        return Impulse(*room, false, 48000 + delay, 48000);
    };
    const Response still = render(0.0f, 0);
    const Response stillLater = render(0.0f, shift);
    EXPECT_EQ(still.left, stillLater.left);
    EXPECT_EQ(still.right, stillLater.right);

    EXPECT_NE(render(1.0f, 0).right, render(1.0f, shift).right);
}

} // namespace
