// Plate-specific checks; the shared contract suite covers silence,
// finiteness at the extremes and restore-by-copy.
#include "algorithms/Plate.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{

using fv1plate::Plate;
using namespace render;

// Right after Init the predelay is 10 ms, read after its write: 479 samples at
// 48 kHz, 440 at 44.1 kHz. The diffusers and allpasses have a direct path, so
// the same side arrives after the predelay alone. Left to right runs through
// rings 3 and 4, both read after their write (tap - 1 each); right to left
// through ring 6 (read before its write, tap) and ring 1 (after, tap - 1).
TEST(Plate, FirstArrivalOnEveryInputOutputPair)
{
    struct Row { float rate; int leftToLeft, leftToRight, rightToRight, rightToLeft; };
    const Row rows[] = {
        {48000.0f, 479, 479 + 2104 - 1 + 1983 - 1, 479, 479 + 1972 + 2250 - 1},
        {44100.0f, 440, 440 + 1933 - 1 + 1822 - 1, 440, 440 + 1811 + 2067 - 1},
    };
    for (const auto& row : rows)
    {
        auto left = Make<Plate>(row.rate);
        const auto fromLeft = Impulse(*left, 1.0f, 0.0f, 6000);
        auto right = Make<Plate>(row.rate);
        const auto fromRight = Impulse(*right, 0.0f, 1.0f, 6000);
        // Sample 0 of the driven side is the dry impulse.
        EXPECT_EQ(FirstNonZero(fromLeft.l, 1), row.leftToLeft) << row.rate;
        EXPECT_EQ(FirstNonZero(fromLeft.r, 0), row.leftToRight) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.r, 1), row.rightToRight) << row.rate;
        EXPECT_EQ(FirstNonZero(fromRight.l, 0), row.rightToLeft) << row.rate;
    }
}

// The Init depth of 0.4 ms is already in samples: it sounds like the setter's
// depth control at the same 0.4 ms (c^2 = 0.2), and unlike zero depth.
TEST(Plate, InitialDepthIsInSamples)
{
    auto render = [](float depthControl) {
        auto algo = Make<Plate>(48000.0f);
        if (depthControl >= 0.0f)
            algo->SetLfoDepth(depthControl);
        return Impulse(*algo, 1.0f, 1.0f, 48000);
    };
    const auto initial = render(-1.0f);
    auto maxDifference = [&](const Response& other) {
        float worst = 0.0f;
        for (std::size_t i = 0; i < initial.l.size(); ++i)
            worst = std::fmax(worst, std::fmax(std::fabs(initial.l[i] - other.l[i]), std::fabs(initial.r[i] - other.r[i])));
        return worst;
    };
    EXPECT_LT(maxDifference(render(std::sqrt(0.2f))), 1e-5f);
    EXPECT_GT(maxDifference(render(0.0f)), 1e-3f);
}

} // namespace
