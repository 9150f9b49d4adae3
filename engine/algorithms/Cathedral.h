#pragma once

#include "PassThrough.h"

namespace fv1cathedral
{

// Not voiced yet: passes the input through at the dry level.
class Cathedral : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1cathedral
