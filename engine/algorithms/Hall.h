#pragma once

#include "PassThrough.h"

namespace fv1hall
{

// Not voiced yet: passes the input through at the dry level.
class Hall : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1hall
