#pragma once

#include "PassThrough.h"

namespace fv1cloud
{

// Not voiced yet: passes the input through at the dry level.
class Cloud : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1cloud
