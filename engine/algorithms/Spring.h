#pragma once

#include "PassThrough.h"

namespace fv1spring
{

// Not voiced yet: passes the input through at the dry level.
class Spring : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1spring
