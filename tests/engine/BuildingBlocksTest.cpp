#include "ControlMaps.h"
#include "blocks/AllpassStage.h"
#include "blocks/DelayRing.h"
#include "blocks/Filters.h"
#include "blocks/Oscillator.h"
#include "blocks/Scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

TEST(DelayRing, ReadOrderAroundTheWrite)
{
    auto ring = std::make_unique<fv1::DelayRing<16>>();
    for (int i = 1; i <= 5; ++i)
        ring->write(static_cast<float>(i));
    // After the write, distance 1 is the newest sample...
    EXPECT_EQ(ring->read(1), 5.0f);
    EXPECT_EQ(ring->read(3), 3.0f);
    // ...and before the next write it still is: distance d = written d samples ago.
    ring->write(6.0f);
    EXPECT_EQ(ring->read(1), 6.0f);
    EXPECT_EQ(ring->read(2), 5.0f);
}

TEST(DelayRing, FractionalReads)
{
    auto ring = std::make_unique<fv1::DelayRing<16>>();
    for (int i = 1; i <= 10; ++i)
        ring->write(static_cast<float>(i * i));
    // Distance 2 and 3 after the write hold 81 and 64.
    EXPECT_FLOAT_EQ(ring->readLinear(2.5f), 0.5f * (81.0f + 64.0f));
    for (int d = 1; d <= 8; ++d)
        EXPECT_EQ(ring->readCubic(static_cast<float>(d)), ring->read(d)) << d;
    // Positions beyond the ring clamp to N - 2 (linear) and N - 4 (cubic); NaN to the low end.
    EXPECT_EQ(ring->readLinear(1.0e9f), ring->read(14));
    EXPECT_EQ(ring->readCubic(1.0e9f), ring->read(12));
    EXPECT_EQ(ring->readLinear(std::nanf("")), ring->read(0));
    EXPECT_EQ(ring->readCubic(-5.0f), ring->read(1));
}

TEST(AllpassStage, ImpulseResponseAtLongestLength)
{
    auto ap = std::make_unique<fv1::AllpassStage<64>>();
    ap->Init(1000, 0.5f); // clamps to S - 1
    ASSERT_EQ(ap->len, 63);
    EXPECT_EQ(ap->process(1.0f), -0.5f);
    for (int n = 1; n < 63; ++n)
        ASSERT_EQ(ap->process(0.0f), 0.0f) << n;
    EXPECT_EQ(ap->process(0.0f), 0.75f);

    ap->Init(0, 0.5f);
    EXPECT_EQ(ap->len, 1);
}

TEST(Scaling, LengthsAtReferenceRates)
{
    struct Row { float n; float rate; bool from32768; int expected; };
    const Row rows[] = {
        {223, 48000, true, 327}, {1191, 48000, true, 1745}, {337, 48000, false, 337},
        {223, 44100, true, 300}, {337, 44100, false, 310}, {2341, 192000, true, 13717},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.from32768 ? fv1::ScaleFrom32768(r.n, r.rate) : fv1::ScaleFrom48000(r.n, r.rate), r.expected)
            << r.n << " @ " << r.rate;
    EXPECT_EQ(fv1::TapFrom32768(0.1f, 8000), 1);
}

// Predelay lengths in samples: 300 ms on x^2, Bloom 1550 ms on x^2.9, each within its ring.
TEST(ControlMaps, PredelayFollowsTheCurveAndTheRing)
{
    struct Row { int algorithm; float x; float rate; float expected; };
    const Row rows[] = {
        {1, 1.0f, 48000, 14400.0f}, {1, 0.5f, 48000, 3600.0f}, {1, 1.0f, 192000, 32752.0f},
        {1, std::nanf(""), 48000, 1.0f}, {1, 0.0f, 48000, 1.0f},
        {12, 1.0f, 48000, 74400.0f}, {12, 1.0f, 96000, 74488.0f}, {12, 0.0f, 44100, 1.0f},
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ(corvane::maps::PredelaySamples(r.algorithm, r.x, r.rate), r.expected)
            << r.algorithm << ", " << r.x << " @ " << r.rate;
    EXPECT_NEAR(corvane::maps::PredelayMs(12, 0.5f, 48000), 1550.0f * std::pow(0.5f, 2.9f), 0.01f);
    EXPECT_NEAR(corvane::maps::PredelayMs(0, 1.0f, 192000), 170.58f, 0.01f);
}

// Wet filter corners: low cut 20 Hz .. 1 kHz, high cut open (20 kHz) .. darkest (500 Hz).
TEST(ControlMaps, FilterCornersSpanTheirRanges)
{
    struct Row { float x; float lowCutHz; float highCutHz; };
    const Row rows[] = {
        {0.0f, 20.0f, 20000.0f}, {0.5f, 141.42136f, 3162.2776f}, {1.0f, 1000.0f, 500.0f},
        {std::nanf(""), 20.0f, 20000.0f}, {-1.0f, 20.0f, 20000.0f}, {2.0f, 1000.0f, 500.0f},
    };
    for (const auto& r : rows)
    {
        EXPECT_FLOAT_EQ(corvane::maps::LowCutHz(r.x), r.lowCutHz) << r.x;
        EXPECT_FLOAT_EQ(corvane::maps::HighCutHz(r.x), r.highCutHz) << r.x;
    }
}

TEST(Scaling, ClampSendsNanToZero)
{
    EXPECT_EQ(fv1::Clamp01(std::nanf("")), 0.0f);
    EXPECT_EQ(fv1::Clamp01(-1.0f), 0.0f);
    EXPECT_EQ(fv1::Clamp01(2.0f), 1.0f);
    EXPECT_EQ(fv1::Clamp01(0.25f), 0.25f);
}

TEST(OnePole, RetimingKeepsTheCornerInHertz)
{
    for (float rate : {32768.0f, 48000.0f, 96000.0f})
    {
        const float c = fv1::RetimeCoef(0.99005f, rate);
        EXPECT_FLOAT_EQ(c, std::pow(0.99005f, 32768.0f / rate));
        // Pole frequency in Hz: -ln(c) * rate / 2pi stays put.
        EXPECT_NEAR(-std::log(c) * rate, -std::log(0.99005f) * 32768.0f, 1e-2f);
    }
    fv1::OnePole lp{0.0f, 0.5f};
    EXPECT_EQ(lp.LowPass(1.0f), 0.5f);
    fv1::OnePole hp{0.0f, 0.5f};
    EXPECT_EQ(hp.HighPass(1.0f), 0.5f);
}

// A corner fc at rate fs puts the pole at exp(-2 pi fc / fs); the coefficients below are
// that value worked out by hand in double precision, e.g. 500 Hz at 48 kHz:
// 2 pi 500 / 48000 = 0.0654498, exp(-0.0654498) = 0.9366460.
TEST(OnePole, CoefficientPutsThePoleAtTheCorner)
{
    struct Row { float hz; float rate; float coef; };
    const Row rows[] = {
        {500.0f, 48000.0f, 0.93664602f},     // exp(-0.06544985)
        {1000.0f, 44100.0f, 0.86720849f},    // exp(-0.14247586)
        {20.0f, 192000.0f, 0.99934572f},     // exp(-0.00065450)
        {20000.0f, 48000.0f, 0.072949061f},  // exp(-2.6179939)
    };
    for (const auto& r : rows)
    {
        EXPECT_FLOAT_EQ(fv1::OnePoleCoef(r.hz, r.rate), r.coef) << r.hz << " Hz @ " << r.rate;
        // Back to hertz; a float coefficient near 1 keeps the corner to about 1e-4.
        EXPECT_NEAR(fv1::OnePoleCornerHz(r.coef, r.rate), r.hz, 2.0e-4f * r.hz) << r.hz << " Hz @ " << r.rate;
    }
    // A coefficient of 0.5 stands for ln 2 * 48000 / 2 pi = 5295.25 Hz at 48 kHz.
    EXPECT_NEAR(fv1::OnePoleCornerHz(0.5f, 48000.0f), 5295.25f, 0.01f);
}

TEST(Smoother, StartsAtItsTarget)
{
    fv1::Smoother s;
    s.Prepare(0.02f, 48000.0f, 0.45f);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR(s.Step(0.45f), 0.45f, 0.45f * 1.2e-7f); // one ulp at most
    s.Step(1.0f);
    EXPECT_GT(s.value, 0.45f);
}

TEST(Oscillator, Waveforms)
{
    using KYXCore_DSP::Oscillator;
    Oscillator osc;
    osc.Prepare(48000.0f, Oscillator::Sine, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(osc.phaseInc, 6.2831855f / 48000.0f);
    EXPECT_EQ(osc.Process(), 0.0f);

    osc.phase = 1.5707964f;
    EXPECT_NEAR(osc.Process(), 0.9999994f, 1e-6f);
    osc.phase = 3.0f * 1.5707964f;
    EXPECT_NEAR(osc.Process(), -0.9999994f, 1e-6f);

    // Sine within 1e-6 of the real one over a cycle.
    osc.Prepare(48000.0f, Oscillator::Sine, 1.0f, 100.0f);
    for (int i = 0; i < 480; ++i)
    {
        const float ph = osc.phase;
        EXPECT_NEAR(osc.Process(), std::sin(ph), 2e-6f);
    }

    osc.Prepare(48000.0f, Oscillator::Triangle, 1.0f, 1.0f);
    EXPECT_EQ(osc.Process(), 1.0f);
    osc.phase = 3.1415927f;
    EXPECT_NEAR(osc.Process(), -1.0f, 1e-6f);

    // Unknown waveform: silence, but the phase still moves.
    osc.Prepare(48000.0f, 8, 1.0f, 1.0f);
    EXPECT_EQ(osc.Process(), 0.0f);
    EXPECT_GT(osc.phase, 0.0f);
}

TEST(Oscillator, PhaseWrapsOncePerPeriod)
{
    KYXCore_DSP::Oscillator osc;
    osc.Prepare(48000.0f, 0, 1.0f, 1.0f);
    int wraps = 0;
    float last = osc.phase;
    for (int i = 0; i < 48000 * 3; ++i)
    {
        osc.Process();
        if (osc.phase < last)
            ++wraps;
        last = osc.phase;
        ASSERT_LE(osc.phase, 6.2831855f);
    }
    EXPECT_NEAR(wraps, 3, 1);
}

TEST(Oscillator, BandLimitedShapesStayBounded)
{
    for (std::uint8_t shape = 0; shape < 8; ++shape)
    {
        KYXCore_DSP::Oscillator osc;
        osc.Prepare(48000.0f, shape, 1.0f, 440.0f);
        for (int i = 0; i < 4800; ++i)
        {
            const float v = osc.Process();
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_LE(std::fabs(v), 1.5f) << int(shape);
        }
    }
}

} // namespace
