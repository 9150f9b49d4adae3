#pragma once

#include "PassThrough.h"

namespace fv1spiral
{

// Not voiced yet: passes the input through at the dry level.
class Spiral : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1spiral
