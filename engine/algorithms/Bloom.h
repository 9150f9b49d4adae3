#pragma once

#include "PassThrough.h"

namespace fv1bloom
{

// Not voiced yet: passes the input through at the dry level.
class Bloom : public corvane::PassThroughAlgorithm
{
public:
    void UpdateCoeffs() {}
    void SetFeedback(float) {}
    void SetLowEnd(float) {}
};

} // namespace fv1bloom
