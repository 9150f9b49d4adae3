#include "OctaveProcessor.h"

namespace tarnoctave
{

// Not voiced yet: the bank and the rate converters do nothing.
void BandShifter::SetCoeffs(float, float, float) {}
void BandShifter::UpdateBoth(float) {}
void BandShifter::UpdateDownOnly(float) {}
void OctaveGenerator::Update(float, int) {}
float Decimator2::Process(const float*) { return 0.0f; }
void Interpolator::Process(float, float* six)
{
    for (int k = 0; k < 6; ++k)
        six[k] = 0.0f;
}

void OctaveProcessor::Process(float inL, float inR, float, float& outL, float& outR)
{
    outL = inL;
    outR = inR;
}

} // namespace tarnoctave
