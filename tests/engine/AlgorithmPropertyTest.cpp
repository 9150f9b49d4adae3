// Properties several algorithms share (the decay control closes the loop, damping
// darkens the tail, nothing moves without modulation), written once as typed
// tests over a traits table that holds each algorithm's own numbers.
#include "Algorithms.h"
#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using namespace render;

// Decay 1 against decay 0, wet only: tail energy in [tailFrom, tailTo) over the
// onset energy in [0, onsetTo). `channel` 2 sums both outputs. With crossMin > 0
// the impulse is on the left only and the loop is the only way to the right
// output, so decay 0 must leave that output silent.
struct DecayCase
{
    int settle;
    float inL, inR;
    int length;
    int channel;
    int tailFrom, tailTo, onsetTo;
    double openMin, closedMax;
    double crossMin;
};

// Damping 1 against damping 0 at reverb time `reverbTime`: brightness of
// `channel` over [from, length) must drop below `factor` of the open setting.
struct DampingCase
{
    float reverbTime;
    int settle;
    float inL, inR;
    int length;
    int channel;
    int from;
    double factor;
};

// With the modulation off the response to an impulse cannot depend on when it
// arrives: two renders `shift` samples apart agree exactly; with depth they
// differ. Where the rate control drives a modulator of its own (rateAloneMoves),
// off means rate 0 as well, and rate alone must move the sound too.
struct InvarianceCase
{
    int settle;
    int shift;
    bool rateAloneMoves;
    float movingMin; // smallest difference the modulation must make
};

template <typename Algo>
struct Traits;

template <>
struct Traits<fv1room::Room>
{
    static void Setup(fv1room::Room&) {}
    // Decay 0 still leaves a feedback gain of 0.3 (against 0.985): a short tail, not none.
    static constexpr DecayCase kDecay{4800, 1.0f, 0.0f, 48000, 1, 24000, 48000, 12000, 1e-2, 1e-5, 0.0};
    static constexpr DampingCase kDamping{1.0f, 4800, 1.0f, 0.0f, 48000, 1, 4000, 0.5};
    static constexpr InvarianceCase kInvariance{48000, 1111, false, 1e-3f};
};

template <>
struct Traits<fv1spring::Spring>
{
    static void Setup(fv1spring::Spring&) {}
    // Loop gain 0.5 against 0.95; the loop allpasses stretch some round trips to
    // many times the ring length, so the short setting still rings a little.
    static constexpr DecayCase kDecay{4800, 1.0f, 0.0f, 48000, 0, 24000, 48000, 12000, 0.1, 1e-2, 0.0};
    static constexpr DampingCase kDamping{1.0f, 4800, 0.0f, 1.0f, 48000, 0, 1, 0.5};
    static constexpr InvarianceCase kInvariance{48000, 1111, false, 1e-4f}; // the wobble only swings the output gain
};

template <>
struct Traits<fv1plate::Plate>
{
    static void Setup(fv1plate::Plate&) {}
    static constexpr DecayCase kDecay{48000, 1.0f, 0.0f, 72000, 0, 48000, 72000, 12000, 1e-2, 1e-9, 1e-2};
    static constexpr DampingCase kDamping{0.9f, 24000, 1.0f, 1.0f, 48000, 0, 12000, 0.25};
    static constexpr InvarianceCase kInvariance{96000, 12345, false, 1e-3f};
};

template <>
struct Traits<fv1ephemeral::Ephemeral>
{
    // Mid damping and tone: the decay alone decides the tail.
    static void Setup(fv1ephemeral::Ephemeral& a)
    {
        a.SetDamping(0.3f);
        a.SetLfoDepth(0.5f);
    }
    static constexpr DecayCase kDecay{48000, 1.0f, 1.0f, 96000, 0, 72000, 96000, 24000, 0.1, 1e-6, 0.0};
    static constexpr DampingCase kDamping{0.8f, 48000, 1.0f, 1.0f, 48000, 0, 12000, 0.5};
};

template <>
struct Traits<fv1hall::Hall>
{
    static void Setup(fv1hall::Hall&) {}
    static constexpr DecayCase kDecay{48000, 1.0f, 0.0f, 72000, 0, 48000, 72000, 12000, 1e-2, 1e-5, 1e-2};
    static constexpr InvarianceCase kInvariance{48000, 1111, false, 1e-3f};
};

template <>
struct Traits<fv1divided::Divided>
{
    static void Setup(fv1divided::Divided&) {}
    // Without feedback only the long tank allpasses still ring (about 3e-6).
    static constexpr DecayCase kDecay{48000, 1.0f, 0.0f, 72000, 0, 48000, 72000, 12000, 1e-2, 3e-5, 1e-2};
};

template <>
struct Traits<fv1spiral::Spiral>
{
    // A moderate spiral and treble cut, no damping.
    static void Setup(fv1spiral::Spiral& a)
    {
        a.SetLfoRate(0.45f);
        a.SetLfoDepth(0.2f);
        a.SetDamping(0.0f);
    }
    static constexpr DecayCase kDecay{24000, 1.0f, 0.0f, 96000, 0, 72000, 96000, 24000, 1e-3, 1e-9, 1e-2};
};

template <>
struct Traits<fv1expand::Expand>
{
    static void Setup(fv1expand::Expand&) {}
    // A quiet impulse: the shimmer's pitch stages stay linear.
    static constexpr DecayCase kDecay{48000, 0.01f, 0.0f, 144000, 0, 96000, 144000, 24000, 1e-2, 1e-12, 1e-6};
};

template <>
struct Traits<fv1modulation::Modulation>
{
    static void Setup(fv1modulation::Modulation&) {}
    static constexpr DecayCase kDecay{48000, 1.0f, 0.0f, 4 * 48000, 2, 3 * 48000, 4 * 48000, 24000, 1e-3, 1e-15, 0.0};
    static constexpr InvarianceCase kInvariance{250000, 12345, true, 1e-3f};
};

template <>
struct Traits<fv1cloud::Cloud>
{
    static void Setup(fv1cloud::Cloud&) {}
    static constexpr InvarianceCase kInvariance{200000, 12345, false, 1e-3f};
};

double ChannelEnergy(const Response& out, int channel, int from, int to)
{
    const auto f = static_cast<std::size_t>(from), t = static_cast<std::size_t>(to);
    if (channel == 2)
        return Energy(out.l, f, t) + Energy(out.r, f, t);
    return Energy(channel == 0 ? out.l : out.r, f, t);
}

template <typename Algo>
class DecayProperty : public ::testing::Test
{
};
using DecayAlgorithms = ::testing::Types<fv1room::Room, fv1spring::Spring, fv1plate::Plate, fv1ephemeral::Ephemeral,
    fv1hall::Hall, fv1divided::Divided, fv1spiral::Spiral, fv1expand::Expand, fv1modulation::Modulation>;
TYPED_TEST_SUITE(DecayProperty, DecayAlgorithms);

TYPED_TEST(DecayProperty, DecayZeroStopsTheRecirculation)
{
    constexpr DecayCase c = Traits<TypeParam>::kDecay;
    auto render = [&](float decay) {
        auto algo = Make<TypeParam>(48000.0f);
        Traits<TypeParam>::Setup(*algo);
        algo->SetDryLevel(0.0f);
        algo->SetWetLevel(1.0f);
        algo->SetReverbTime(decay);
        RunSilence(*algo, c.settle);
        return Impulse(*algo, c.inL, c.inR, c.length);
    };
    const Response open = render(1.0f);
    const Response closed = render(0.0f);
    auto ratio = [&](const Response& out) {
        return ChannelEnergy(out, c.channel, c.tailFrom, c.tailTo) / ChannelEnergy(out, c.channel, 0, c.onsetTo);
    };
    EXPECT_GT(ratio(open), c.openMin);
    EXPECT_LT(ratio(closed), c.closedMax);
    if (c.crossMin > 0.0)
    {
        // The smoothed decay only approaches 0, hence a bound rather than exact silence.
        EXPECT_GT(Energy(open.r, 0, open.r.size()), c.crossMin);
        EXPECT_LT(Energy(closed.r, 0, closed.r.size()), 1e-30);
    }
}

template <typename Algo>
class DampingProperty : public ::testing::Test
{
};
using DampingAlgorithms = ::testing::Types<fv1room::Room, fv1spring::Spring, fv1plate::Plate, fv1ephemeral::Ephemeral>;
TYPED_TEST_SUITE(DampingProperty, DampingAlgorithms);

TYPED_TEST(DampingProperty, DampingDarkensTheTail)
{
    constexpr DampingCase c = Traits<TypeParam>::kDamping;
    auto brightness = [&](float damping) {
        auto algo = Make<TypeParam>(48000.0f);
        Traits<TypeParam>::Setup(*algo);
        algo->SetDryLevel(0.0f);
        algo->SetWetLevel(1.0f);
        algo->SetReverbTime(c.reverbTime);
        algo->SetDamping(damping);
        RunSilence(*algo, c.settle);
        const Response out = Impulse(*algo, c.inL, c.inR, c.length);
        const auto& v = c.channel == 0 ? out.l : out.r;
        return Brightness(v, static_cast<std::size_t>(c.from), v.size());
    };
    EXPECT_LT(brightness(1.0f), c.factor * brightness(0.0f));
}

template <typename Algo>
class InvarianceProperty : public ::testing::Test
{
};
using InvarianceAlgorithms = ::testing::Types<fv1room::Room, fv1spring::Spring, fv1plate::Plate, fv1hall::Hall,
    fv1cloud::Cloud, fv1modulation::Modulation>;
TYPED_TEST_SUITE(InvarianceProperty, InvarianceAlgorithms);

TYPED_TEST(InvarianceProperty, WithoutModulationTheResponseIsTimeInvariant)
{
    constexpr InvarianceCase c = Traits<TypeParam>::kInvariance;
    auto maxDifference = [&](float rate, float depth) {
        auto early = Make<TypeParam>(48000.0f);
        auto late = Make<TypeParam>(48000.0f);
        for (auto* algo : {early.get(), late.get()})
        {
            Traits<TypeParam>::Setup(*algo);
            algo->SetReverbTime(1.0f);
            algo->SetLfoRate(rate);
            algo->SetLfoDepth(depth);
        }
        RunSilence(*early, c.settle);
        RunSilence(*late, c.settle + c.shift);
        const Response a = Impulse(*early, 1.0f, -0.5f, 48000);
        const Response b = Impulse(*late, 1.0f, -0.5f, 48000);
        float worst = 0.0f;
        for (std::size_t i = 0; i < a.l.size(); ++i)
            worst = std::fmax(worst, std::fmax(std::fabs(a.l[i] - b.l[i]), std::fabs(a.r[i] - b.r[i])));
        return worst;
    };
    const float stillRate = c.rateAloneMoves ? 0.0f : 1.0f;
    EXPECT_EQ(maxDifference(stillRate, 0.0f), 0.0f);
    EXPECT_GT(maxDifference(stillRate, 1.0f), c.movingMin);
    if (c.rateAloneMoves)
    {
        EXPECT_GT(maxDifference(1.0f, 0.0f), c.movingMin);
    }
}

} // namespace
