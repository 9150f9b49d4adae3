#pragma once

#include "PassThrough.h"

namespace fv1infinity
{

// Not voiced yet: passes the input through at the dry level.
class Infinity : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1infinity
