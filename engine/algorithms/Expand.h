#pragma once

#include "PassThrough.h"

namespace fv1expand
{

// Not voiced yet: passes the input through at the dry level.
class Expand : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1expand
