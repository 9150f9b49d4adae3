#pragma once

#include "PassThrough.h"

namespace fv1room
{

// Not voiced yet: passes the input through at the dry level.
class Room : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1room
