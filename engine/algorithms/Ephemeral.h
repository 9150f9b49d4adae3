#pragma once

#include "PassThrough.h"

namespace fv1ephemeral
{

// Not voiced yet: passes the input through at the dry level.
class Ephemeral : public corvane::PassThroughAlgorithm
{
};

} // namespace fv1ephemeral
