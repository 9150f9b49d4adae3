#include "OctaveProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarnoctave
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

// 3:1 stage of the decimator: 21-tap low-pass, read at delays 1..21.
// Its DC gain is a little above 1 (about 1.129) and is left that way.
constexpr float kDecimH1[21] = {
    6.6177476e-5f, 0.00096139015f, 0.0038350909f, 0.0104965325f, 0.022727035f,
    0.0414643921f, 0.0659103915f,  0.0930998474f, 0.11829178f,   0.136205897f,
    0.142700106f,
    0.136205897f,  0.11829178f,    0.0930998474f, 0.0659103915f, 0.0414643921f,
    0.022727035f,  0.0104965325f,  0.0038350909f, 0.00096139015f, 6.6177476e-5f,
};

// 1:2 stage of the interpolator: the two output phases around delay 19.
constexpr float kInterpCentreA = 0.950777173f;
constexpr float kInterpA[12] = {
    0.0488319024f, -0.047369957f, 0.0451288223f,  -0.0422044955f,
    0.0388118699f, -0.0353841484f, 0.0325833783f, -0.031442225f,
    0.0335220508f, -0.0361345969f, -0.0403267257f, -0.00285361987f,
};
constexpr float kInterpB[12] = {
    0.633672833f,   -0.203312263f,  0.11292208f,    -0.0715590864f,
    0.0470799394f,  -0.0308602825f, 0.0195138454f,  -0.0110858204f,
    0.00319879595f, 0.0110260257f,  -0.0561287403f, -0.0159618594f,
};

// 1:3 stage: three phases over delays 5..15; the third mirrors the first.
constexpr int kPhaseFirstDelay = 5;
constexpr int kPhaseTaps = 11;
constexpr float kPhases[3][kPhaseTaps] = {
    {0.000364406093f, 0.000582126027f, -0.0432440229f, -0.103100367f, 0.136042297f, 0.550346673f,
     0.440709144f, 0.00942000095f, -0.0980130136f, -0.0196271762f, 0.00176242483f},
    {0.00111211417f, -0.00544938305f, -0.072765477f, -0.0709695816f, 0.290459186f, 0.590541661f,
     0.290459186f, -0.0709695816f, -0.072765477f, -0.00544938305f, 0.00111211417f},
    {0.00176242483f, -0.0196271762f, -0.0980130136f, 0.00942000095f, 0.440709144f, 0.550346673f,
     0.136042297f, -0.103100367f, -0.0432440229f, 0.000582126027f, 0.000364406093f},
};

// Rings move down: the newest value sits at pos, delay d at pos + d.
template <int N>
inline void Push(float (&hist)[N], std::int32_t& pos, float x)
{
    pos = (pos - 1) & (N - 1);
    hist[pos] = x;
}

template <int N>
inline float At(const float (&hist)[N], std::int32_t pos, int delay)
{
    return hist[(pos + delay) & (N - 1)];
}

// The sign bit of x, in place (0 or 0x80000000).
inline std::uint32_t SignBit(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits & 0x80000000u;
}

// x with its sign bit flipped where signMask has it set: the same value as -x, without a branch.
inline float XorSign(float x, std::uint32_t signMask)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits ^= signMask;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

inline float FastSqrt(float v)
{
    return v > 0.0f ? v * FastInvSqrt(v) : 0.0f;
}

// Keeps a runaway wet signal from driving the band bank; NaN is dropped to 0
// so a bad value in the loop cannot lodge in the band states.
inline float ClampFeedback(float f)
{
    if (f > 1.0f)
        return 1.0f;
    if (f < -1.0f)
        return -1.0f;
    return std::isnan(f) ? 0.0f : f;
}

// Shared filter step of every band: complex transposed direct form II, then
// the half-angle branch flips whenever the phasor crosses the negative real axis.
inline void FilterStep(BandShifter& b, float x)
{
    const float yr = b.b0 * x + b.s1.re;
    const float yi = b.s1.im;

    const float s1re = b.b1.re * x + b.s2.re - (b.a1.re * yr - b.a1.im * yi);
    const float s1im = b.b1.im * x + b.s2.im - (b.a1.re * yi + b.a1.im * yr);
    b.s2.re = b.b2.re * x - (b.a2.re * yr - b.a2.im * yi);
    b.s2.im = b.b2.im * x - (b.a2.re * yi + b.a2.im * yr);
    b.s1.re = s1re;
    b.s1.im = s1im;

    // Without a branch: the crossing is as likely as not from one band to the next, and a
    // mispredicted jump here stalls the whole bank. Flipping the sign bit is the negation.
    const std::uint32_t crossed = (SignBit(yi) ^ SignBit(b.y.im)) & (0u - static_cast<std::uint32_t>(yr < 0.0f));
    b.sign = XorSign(b.sign, crossed);
    b.y.re = yr;
    b.y.im = yi;
}

// |y| e^{j theta/2} from y = |y| e^{j theta}, through cos(theta/2) and sin(theta/2).
inline void HalfAngle(BandShifter& b, float r)
{
    const float yr = b.y.re;
    const float yi = b.y.im;
    const float c = 0.5f * yr * r;
    const float ch = FastSqrt(0.5f + c);
    const float sh = XorSign(FastSqrt(0.5f - c), SignBit(yi)); // negated for a negative yi
    b.down.re = b.sign * (ch * yr + sh * yi);
    b.down.im = b.sign * (ch * yi - sh * yr);
}

// The tiny offset keeps 1/|y| finite in silence.
inline float InvMagnitude(const BandShifter& b)
{
    const float m = b.y.re * b.y.re + b.y.im * b.y.im + 1.0e-12f;
    return FastInvSqrt(m);
}

inline void DoubleAngle(BandShifter& b, float r)
{
    b.up = (b.y.re * b.y.re - b.y.im * b.y.im) * r;
}

} // namespace

void BandShifter::SetCoeffs(float centreHz, float rate, float bandwidthHz)
{
    const double fs = rate;
    const double w = 2.0 * kPi * static_cast<double>(centreHz) / fs;
    const double e1re = std::cos(w), e1im = std::sin(w);
    const double e2re = std::cos(2.0 * w), e2im = std::sin(2.0 * w);

    // Second-order Butterworth low-pass at half the bandwidth, rotated up to the centre.
    const double w0 = kPi * static_cast<double>(bandwidthHz) / fs;
    const double alpha = std::sin(w0) * std::sqrt(2.0) * 0.5;
    const double a0 = 1.0 + alpha;
    const double pb0 = (1.0 - std::cos(w0)) / (2.0 * a0);
    const double pa1 = -2.0 * std::cos(w0) / a0;
    const double pa2 = (1.0 - alpha) / a0;

    b0 = static_cast<float>(pb0);
    b1 = {static_cast<float>(2.0 * pb0 * e1re), static_cast<float>(2.0 * pb0 * e1im)};
    b2 = {static_cast<float>(pb0 * e2re), static_cast<float>(pb0 * e2im)};
    a1 = {static_cast<float>(pa1 * e1re), static_cast<float>(pa1 * e1im)};
    a2 = {static_cast<float>(pa2 * e2re), static_cast<float>(pa2 * e2im)};

    s2 = {};
    s1 = {};
    y = {};
    up = 0.0f;
    down = {};
    sign = 1.0f;
}

void BandShifter::UpdateBoth(float x)
{
    FilterStep(*this, x);
    const float r = InvMagnitude(*this);
    DoubleAngle(*this, r);
    HalfAngle(*this, r);
}

void BandShifter::UpdateDownOnly(float x)
{
    FilterStep(*this, x);
    HalfAngle(*this, InvMagnitude(*this));
}

void BandShifter::UpdateUpOnly(float x)
{
    FilterStep(*this, x);
    DoubleAngle(*this, InvMagnitude(*this));
}

void OctaveGenerator::Update(float x, int mode)
{
    sumUp = 0.0f;
    sumDown = 0.0f;
    // The band steps are spelled out (the same steps as UpdateDownOnly, UpdateUpOnly and
    // UpdateBoth) so the loop body is inlined and consecutive bands overlap.
    if (mode == 0)
    {
        for (BandShifter& b : bands)
        {
            FilterStep(b, x);
            HalfAngle(b, InvMagnitude(b));
            sumDown += b.down.re;
        }
    }
    else if (mode == 1)
    {
        for (BandShifter& b : bands)
        {
            FilterStep(b, x);
            DoubleAngle(b, InvMagnitude(b));
            sumUp += b.up;
        }
    }
    else
    {
        for (BandShifter& b : bands)
        {
            FilterStep(b, x);
            const float r = InvMagnitude(b);
            DoubleAngle(b, r);
            HalfAngle(b, r);
            sumUp += b.up;
            sumDown += b.down.re;
        }
    }
}

float Decimator2::Process(const float* six)
{
    const auto stage1 = [this]() {
        float acc = 0.0f;
        for (int k = 0; k < 21; ++k)
            acc += kDecimH1[k] * At(hist1, pos1, k + 1);
        return acc;
    };

    Push(hist1, pos1, six[0]);
    Push(hist1, pos1, six[1]);
    Push(hist1, pos1, six[2]);
    Push(hist2, pos2, stage1());
    Push(hist1, pos1, six[3]);
    Push(hist1, pos1, six[4]);
    Push(hist1, pos1, six[5]);
    Push(hist2, pos2, stage1());

    // 2:1 half-band centred on delay 8.
    const auto z = [this](int d) { return At(hist2, pos2, d); };
    return 0.5f * z(8) + 0.30421665f * (z(7) + z(9)) - 0.06984829f * (z(5) + z(11))
           + 0.01858487f * (z(3) + z(13)) - 0.00299995f * (z(1) + z(15));
}

void Interpolator::Process(float x, float* six)
{
    Push(hist1, pos1, x);
    const auto u = [this](int d) { return At(hist1, pos1, d); };

    float a = kInterpCentreA * u(19);
    float b = 0.0f;
    for (int k = 1; k <= 12; ++k)
    {
        a += kInterpA[k - 1] * (u(19 - k) + u(19 + k));
        b += kInterpB[k - 1] * (u(19 - k) + u(18 + k));
    }

    const auto threePhases = [this](float* out) {
        for (int p = 0; p < 3; ++p)
        {
            float acc = 0.0f;
            for (int t = 0; t < kPhaseTaps; ++t)
                acc += kPhases[p][t] * At(hist2, pos2, kPhaseFirstDelay + t);
            out[p] = acc;
        }
    };

    Push(hist2, pos2, a);
    threePhases(six);
    Push(hist2, pos2, b);
    threePhases(six + 3);
}

void OctaveProcessor::Prepare(float rate)
{
    *this = OctaveProcessor{};
    sampleRate = rate;

    // Bands crowd the low end, where an octave down needs the finer resolution:
    // 60 Hz up to about 1685 Hz, each as wide as its neighbours are apart.
    const auto centre = [](int k) { return 480.0 * std::pow(2.0, 0.027 * k) - 420.0; };
    const float bankRate = rate / 6.0f;
    for (int k = 0; k < OctaveGenerator::kNumBands; ++k)
    {
        const double a = centre(k) - centre(k - 1);
        const double b = centre(k + 1) - centre(k);
        const double bandwidth = 2.0 * a * b / (a + b);
        generator.bands[k].SetCoeffs(static_cast<float>(centre(k)), bankRate,
                                     static_cast<float>(bandwidth));
    }

    // 5 kHz output low-pass takes the last interpolation images off the shifted signal.
    lpCoef = static_cast<float>(std::exp(-2.0 * kPi * 5000.0 / static_cast<double>(rate)));
    mode = 1;
}

void OctaveProcessor::ClearFeedback()
{
    feedbackDecimator = Decimator2{};
    for (float& v : fbBlock)
        v = 0.0f;
}

void OctaveProcessor::Restart()
{
    for (BandShifter& band : generator.bands)
    {
        band.s2 = band.s1 = band.y = band.down = Complex{};
        band.up = 0.0f;
        band.sign = 1.0f;
    }
    generator.sumUp = generator.sumDown = 0.0f;
    inputDecimator = Decimator2{};
    feedbackDecimator = Decimator2{};
    interpolator = Interpolator{};
    lpState = 0.0f;
    // The blocks read on until the current one completes hold the listened input as the
    // output would have it with nothing shifted yet.
    for (int k = 0; k < 6; ++k)
    {
        monoBlock[k] = (inLBlock[k] + inRBlock[k]) * 0.5f;
        fbBlock[k] = 0.0f;
        shiftedBlock[k] = 0.0f;
        outLBlock[k] = dry * inLBlock[k];
        outRBlock[k] = dry * inRBlock[k];
    }
}

void OctaveProcessor::Process(float inL, float inR, float fb, float& outL, float& outR)
{
    if (!enabled)
    {
        outL = inL;
        outR = inR;
        return;
    }

    const std::int32_t p = blockPos;
    monoBlock[p] = (inL + inR) * 0.5f;
    inLBlock[p] = inL;
    inRBlock[p] = inR;
    fbBlock[p] = fb;

    if (p == 5)
    {
        const float d = inputDecimator.Process(monoBlock);
        const float f = ClampFeedback(feedbackDecimator.Process(fbBlock) * feedback);
        generator.Update(d + f, mode);

        // One band sum alone is brought up to the level of the dual sum.
        float o;
        if (mode == 0)
            o = 2.0f * generator.sumDown;
        else if (mode == 1)
            o = 2.0f * generator.sumUp;
        else
            o = generator.sumUp + generator.sumDown;

        float q[6];
        interpolator.Process(o, q);
        for (int k = 0; k < 6; ++k)
        {
            lpState = (1.0f - lpCoef) * q[k] + lpCoef * lpState;
            shiftedBlock[k] = lpState;
            outLBlock[k] = level * lpState + dry * inLBlock[k];
            outRBlock[k] = level * lpState + dry * inRBlock[k];
        }
    }

    blockPos = p < 5 ? p + 1 : 0;
    outL = outLBlock[blockPos];
    outR = outRBlock[blockPos];
}

} // namespace tarnoctave
