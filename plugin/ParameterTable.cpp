/*
 * Builds, once on first call, every parameter's full ID in host order: each engine row that is a
 * parameter gets its engine's prefix, and the globals follow.
 */
#include "ParameterTable.h"

namespace corvane::params
{

const std::array<juce::String, kNumParams>& parameterIds()
{
    static const auto ids = [] {
        std::array<juce::String, kNumParams> all;
        for (int e = 0; e < 2; ++e)
            for (int f = 0; f < kNumEngineFields; ++f)
                if (kEngineFields[f].isParameter())
                    all[static_cast<size_t>(engineParamIndex(e, f))] = juce::String(kEngines[e].idPrefix) + kEngineFields[f].suffix;
        // Globals start after both engine blocks, at position 38 (2 × 19).
        for (int g = 0; g < kNumGlobalParams; ++g)
            all[static_cast<size_t>(2 * kNumEngineParams + g)] = kGlobalParams[g].id;
        return all;
    }();
    return ids;
}

} // namespace corvane::params
