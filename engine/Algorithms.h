#pragma once

// The thirteen algorithm types, in one place for the switching manager and the tests.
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

#include <type_traits>

static_assert(std::is_trivially_copyable_v<fv1cathedral::Cathedral>);
static_assert(std::is_trivially_copyable_v<fv1spring::Spring>);
static_assert(std::is_trivially_copyable_v<fv1ephemeral::Ephemeral>);
static_assert(std::is_trivially_copyable_v<fv1plate::Plate>);
static_assert(std::is_trivially_copyable_v<fv1cloud::Cloud>);
static_assert(std::is_trivially_copyable_v<fv1room::Room>);
static_assert(std::is_trivially_copyable_v<fv1infinity::Infinity>);
static_assert(std::is_trivially_copyable_v<fv1hall::Hall>);
static_assert(std::is_trivially_copyable_v<fv1spiral::Spiral>);
static_assert(std::is_trivially_copyable_v<fv1expand::Expand>);
static_assert(std::is_trivially_copyable_v<fv1modulation::Modulation>);
static_assert(std::is_trivially_copyable_v<fv1divided::Divided>);
static_assert(std::is_trivially_copyable_v<fv1bloom::Bloom>);
