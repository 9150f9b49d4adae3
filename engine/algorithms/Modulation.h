#pragma once

#include "PassThrough.h"

namespace fv1modulation
{

// Not voiced yet: passes the input through at the dry level.
class Modulation : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1modulation
