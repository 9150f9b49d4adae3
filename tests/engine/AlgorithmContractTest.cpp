// The contract every algorithm keeps towards the switching manager, checked
// once over all thirteen types.
#include "Algorithms.h"
#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

using render::Make;

// pot1 reaches SetLfoRate and pot2 reaches SetLfoDepth, so the tests' pot values arrive at the
// algorithms as LFO controls.
template <typename Algo>
void SetAll(Algo& a, float decay, float pot1, float pot2, float wet, float dry, float predelay, float damping)
{
    a.SetReverbTime(decay);
    a.SetLfoRate(pot1);
    a.SetLfoDepth(pot2);
    a.SetWetLevel(wet);
    a.SetDryLevel(dry);
    a.SetPredelay(predelay);
    a.SetDamping(damping);
}

// A fixed seed makes the uniform noise in [-0.5, 0.5) the same on every run and for every type.
std::vector<float> Noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v)
        x = dist(rng);
    return v;
}

template <typename Algo>
class AlgorithmContract : public ::testing::Test
{
};

// Every row of the algorithm table.
template <typename Indices>
struct TableTypes;
// Expands PresetIndices into one AlgorithmAt<P> per index, so each table row becomes a typed
// instance of every test here.
template <std::size_t... P>
struct TableTypes<std::index_sequence<P...>>
{
    using type = ::testing::Types<presets::AlgorithmAt<P>...>;
};
using AllAlgorithms = TableTypes<presets::PresetIndices>::type;
TYPED_TEST_SUITE(AlgorithmContract, AllAlgorithms);

TYPED_TEST(AlgorithmContract, SilenceInGivesExactSilence)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        auto algo = Make<TypeParam>(rate);
        // Every control is nonzero, so a path that should stay silent cannot pass by being
        // switched off.
        SetAll(*algo, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f);
        for (int i = 0; i < static_cast<int>(rate); ++i)
        {
            // The outputs start at 1, so an algorithm that fails to overwrite them also fails.
            float l = 1.0f, r = 1.0f;
            algo->Process(0.0f, 0.0f, l, r);
            ASSERT_EQ(l, 0.0f) << i;
            ASSERT_EQ(r, 0.0f) << i;
        }
    }
}

TYPED_TEST(AlgorithmContract, FiniteAndBoundedAtExtremesAndRates)
{
    const auto noise = Noise(4800, 7);
    struct Setting { float decay, pot1, pot2, wet, dry, predelay, damping; };
    const Setting settings[] = {
        {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 0, 0}, {0, 1, 0, 1, 1, 1, 1},
        {-5, 5, std::nanf(""), 2, -1, std::nanf(""), 7},
    };
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const auto& s : settings)
        {
            auto algo = Make<TypeParam>(rate);
            SetAll(*algo, s.decay, s.pot1, s.pot2, s.wet, s.dry, s.predelay, s.damping);
            // A burst, then two seconds of ring-out.
            const int total = static_cast<int>(rate) * 2;
            for (int i = 0; i < total; ++i)
            {
                // The burst is always 4800 samples, 0.1 s at 48 kHz and 25 ms at 192 kHz. The
                // right input is its negation.
                const float x = i < 4800 ? noise[static_cast<std::size_t>(i)] : 0.0f;
                float l = 0.0f, r = 0.0f;
                algo->Process(x, -x, l, r);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "rate " << rate << " sample " << i;
                ASSERT_LT(std::fabs(l), 50.0f) << "rate " << rate << " sample " << i;
                ASSERT_LT(std::fabs(r), 50.0f) << "rate " << rate << " sample " << i;
            }
        }
}

TYPED_TEST(AlgorithmContract, RestoreByByteCopyReplaysExactly)
{
    auto algo = Make<TypeParam>(48000.0f);
    std::vector<unsigned char> pristine(sizeof(TypeParam));
    std::memcpy(pristine.data(), algo.get(), sizeof(TypeParam));

    const auto noise = Noise(9600, 3);
    auto render = [&](std::vector<float>& out) {
        // The controls are set inside render, so the replay after the restore starts from
        // identical settings.
        SetAll(*algo, 0.8f, 0.3f, 0.7f, 0.6f, 0.9f, 0.2f, 0.4f);
        for (float x : noise)
        {
            float l = 0.0f, r = 0.0f;
            algo->Process(x, 0.5f * x, l, r);
            out.push_back(l);
            out.push_back(r);
        }
    };
    std::vector<float> first, second;
    render(first);
    // The void* cast quiets the compiler warning about memcpy onto a class type. Any state held
    // outside the object's own bytes would not be rewound, and the renders would differ.
    std::memcpy(static_cast<void*>(algo.get()), pristine.data(), sizeof(TypeParam));
    render(second);
    ASSERT_EQ(first.size(), second.size());
    // memcmp compares bit patterns, so it is stricter than float equality: +0 against -0 differs,
    // and NaN against itself matches only if the bits match.
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(float)));
}

} // namespace
