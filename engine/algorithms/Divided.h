#pragma once

#include "PassThrough.h"

namespace fv1divided
{

// Not voiced yet: passes the input through at the dry level.
class Divided : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1divided
