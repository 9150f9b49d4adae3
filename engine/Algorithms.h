#pragma once

// The algorithm table: one row per algorithm, in engine order. Sizes, wet trims,
// list names (each class's kName), construction, visiting, dispatch, the contract tests and the
// benchmark rows all derive from it. Adding an algorithm is one row here plus
// its files (and its enum entry, whose position the row must match).
#include "algorithms/Bloom.h"
#include "algorithms/Cathedral.h"
#include "algorithms/Cloud.h"
#include "algorithms/Divided.h"
#include "algorithms/Ephemeral.h"
#include "algorithms/Expand.h"
#include "algorithms/Hall.h"
#include "algorithms/Infinity.h"
#include "algorithms/Modulation.h"
#include "algorithms/Plate.h"
#include "algorithms/Room.h"
#include "algorithms/Spiral.h"
#include "algorithms/Spring.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace presets
{

// Order of the algorithm objects everywhere inside the engine.
enum Preset : std::int32_t
{
    Cathedral = 0,
    Spring,
    Ephemeral,
    Plate,
    Cloud,
    Room,
    Infinity,
    Hall,
    Spiral,
    Expand,
    Modulation,
    Divided,
    Bloom,
    kNumPresets
};

// One row: the algorithm's type and the wet trim that evens out the loudness
// of the thirteen voices. The list name is the type's own kName.
template <typename Algo>
struct Row
{
    using Type = Algo;
    float wetTrim;
};

inline constexpr auto kAlgorithmTable = std::make_tuple( //
    Row<fv1cathedral::Cathedral>{0.578f},
    Row<fv1spring::Spring>{1.0f},
    Row<fv1ephemeral::Ephemeral>{1.0f},
    Row<fv1plate::Plate>{1.0f},
    Row<fv1cloud::Cloud>{1.0f},
    Row<fv1room::Room>{1.0f},
    Row<fv1infinity::Infinity>{0.735f},
    Row<fv1hall::Hall>{0.536f},
    Row<fv1spiral::Spiral>{0.474f},
    Row<fv1expand::Expand>{0.833f},
    Row<fv1modulation::Modulation>{0.669f},
    Row<fv1divided::Divided>{0.453f},
    Row<fv1bloom::Bloom>{1.0f});

static_assert(std::tuple_size_v<decltype(kAlgorithmTable)> == kNumPresets, "one row per Preset");

// The type of algorithm p.
template <std::size_t P>
using AlgorithmAt = typename std::tuple_element_t<P, std::remove_const_t<decltype(kAlgorithmTable)>>::Type;

using PresetIndices = std::make_index_sequence<kNumPresets>;

// Calls fn(std::integral_constant<std::size_t, p>{}) for every p in Preset order.
template <typename Fn, std::size_t... P>
constexpr void ForEachPreset(Fn&& fn, std::index_sequence<P...>)
{
    (fn(std::integral_constant<std::size_t, P>{}), ...);
}

template <typename Fn>
constexpr void ForEachPreset(Fn&& fn)
{
    ForEachPreset(fn, PresetIndices{});
}

namespace detail
{
template <std::size_t... P>
constexpr bool AllTriviallyCopyable(std::index_sequence<P...>)
{
    return (std::is_trivially_copyable_v<AlgorithmAt<P>> && ...);
}

template <std::size_t... P>
constexpr std::array<std::uint32_t, sizeof...(P)> Sizes(std::index_sequence<P...>)
{
    return {static_cast<std::uint32_t>(sizeof(AlgorithmAt<P>))...};
}
template <std::size_t... P>
constexpr std::array<float, sizeof...(P)> Trims(std::index_sequence<P...>)
{
    return {std::get<P>(kAlgorithmTable).wetTrim...};
}
template <std::size_t... P>
constexpr std::array<const char*, sizeof...(P)> Names(std::index_sequence<P...>)
{
    return {AlgorithmAt<P>::kName...};
}
} // namespace detail

// The byte-copy reset depends on every algorithm being trivially copyable.
static_assert(detail::AllTriviallyCopyable(PresetIndices{}));

// Byte size of each algorithm object: a restore copies exactly this much.
inline constexpr std::array<std::uint32_t, kNumPresets> kStateBytes = detail::Sizes(PresetIndices{});
// Per-algorithm wet trim.
inline constexpr std::array<float, kNumPresets> kWetTrim = detail::Trims(PresetIndices{});
// List names ("Infinite" for Infinity), as the editor and the presets show them.
inline constexpr std::array<const char*, kNumPresets> kListNames = detail::Names(PresetIndices{});
} // namespace presets
