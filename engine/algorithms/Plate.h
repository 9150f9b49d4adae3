#pragma once

#include "PassThrough.h"

namespace fv1plate
{

// Not voiced yet: passes the input through at the dry level.
class Plate : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1plate
