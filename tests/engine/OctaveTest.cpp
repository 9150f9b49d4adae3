// The octave / shimmer section: rate converters against direct convolution,
// the band phasors, the band bank's coverage, and the section as a whole
// (timing, pass-through, the spectrum of the shifted tone, the feedback limit).
#include "OctaveProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{

using tarnoctave::BandShifter;
using tarnoctave::Decimator2;
using tarnoctave::Interpolator;
using tarnoctave::OctaveGenerator;
using tarnoctave::OctaveProcessor;

constexpr double kPi = 3.14159265358979323846;

double BandCentre(int k)
{
    return 480.0 * std::pow(2.0, 0.027 * k) - 420.0;
}

std::vector<float> Noise(int n, unsigned seed, float amp = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amp, amp);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v)
        x = dist(rng);
    return v;
}

std::unique_ptr<OctaveProcessor> MakeOctave(float rate, int mode, float level, float dry, float feedback = 0.0f)
{
    auto oct = std::make_unique<OctaveProcessor>();
    oct->Prepare(rate);
    oct->enabled = true;
    oct->mode = mode;
    oct->level = level;
    oct->dry = dry;
    oct->feedback = feedback;
    return oct;
}

// Left output of a mono input (fed to both channels) with a fixed feedback signal.
std::vector<float> Render(OctaveProcessor& oct, const std::vector<float>& in, float fb = 0.0f)
{
    std::vector<float> out(in.size());
    float r = 0.0f;
    for (size_t i = 0; i < in.size(); ++i)
        oct.Process(in[i], in[i], fb, out[i], r);
    return out;
}

// Hann-windowed, zero-padded magnitude spectrum; returns the frequency of its peak in [lo, hi]
// and the level (dB relative to that peak) at the asked probe frequencies.
struct Spectrum
{
    std::vector<double> mag;
    double binHz = 0.0;

    Spectrum(const std::vector<float>& x, double rate)
    {
        size_t n = 1;
        while (n < 2 * x.size())
            n <<= 1;
        std::vector<std::complex<double>> a(n);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(x.size()));
            a[i] = w * x[i];
        }
        // Iterative radix-2 FFT.
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const std::complex<double> wl = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
            for (size_t i = 0; i < n; i += len)
            {
                std::complex<double> w = 1.0;
                for (size_t k = 0; k < len / 2; ++k, w *= wl)
                {
                    const auto u = a[i + k];
                    const auto v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
        mag.resize(n / 2);
        for (size_t i = 0; i < n / 2; ++i)
            mag[i] = std::abs(a[i]);
        binHz = rate / static_cast<double>(n);
    }

    double PeakHz(double lo, double hi) const
    {
        size_t best = static_cast<size_t>(lo / binHz);
        for (size_t i = best; i < mag.size() && static_cast<double>(i) * binHz <= hi; ++i)
            if (mag[i] > mag[best])
                best = i;
        return static_cast<double>(best) * binHz;
    }

    // Strongest bin within +-3 Hz of f.
    double Around(double f) const
    {
        double m = 0.0;
        for (double g = f - 3.0; g <= f + 3.0; g += binHz)
            m = std::max(m, mag[static_cast<size_t>(g / binHz + 0.5)]);
        return m;
    }
};

TEST(OctaveMath, FastInverseSquareRoot)
{
    // The bit trick alone gives 0.96622 at 1; one Newton step brings it to 0.99831.
    EXPECT_NEAR(tarnoctave::FastInvSqrt(1.0f), 0.998307f, 2e-6f);
    double worst = 0.0;
    for (float v = 1e-12f; v < 1e12f; v *= 1.37f)
        worst = std::max(worst, std::abs(tarnoctave::FastInvSqrt(v) * std::sqrt(static_cast<double>(v)) - 1.0));
    EXPECT_LT(worst, 1.8e-3);
    EXPECT_GT(worst, 1.5e-3); // it is the one-step approximation, not an exact root
}

// Each band is a one-sided band-pass: unity at its centre, -3 dB at centre +-
// half the bandwidth, and the mirror frequency below zero shut out, so the
// phasor it yields turns one way only. SetCoeffs also clears the band's state.
TEST(BandShifter, PassesItsBandOnOneSideAndClearsState)
{
    struct Row { float fc, rate, bw; };
    for (const Row& r : {Row{60.0f, 8000.0f, 8.9f}, Row{1685.0f, 7350.0f, 80.0f}, Row{440.0f, 32000.0f, 25.0f}})
    {
        BandShifter b;
        b.s1 = {1.0f, 2.0f};
        b.s2 = {3.0f, 4.0f};
        b.y = {5.0f, 6.0f};
        b.up = 7.0f;
        b.down = {8.0f, 9.0f};
        b.sign = -1.0f;
        b.SetCoeffs(r.fc, r.rate, r.bw);

        auto gain = [&](double hz) {
            using C = std::complex<double>;
            const C z1 = std::polar(1.0, -2.0 * kPi * hz / r.rate);
            auto c = [](const tarnoctave::Complex& v) { return C(v.re, v.im); };
            const C num = C(b.b0) + c(b.b1) * z1 + c(b.b2) * z1 * z1;
            const C den = 1.0 + c(b.a1) * z1 + c(b.a2) * z1 * z1;
            return std::abs(num / den);
        };
        // Within 0.1 dB: float coefficients of the narrowest bands round a little.
        EXPECT_NEAR(gain(r.fc), 1.0, 0.012) << r.fc;
        EXPECT_NEAR(gain(r.fc - 0.5 * r.bw), std::sqrt(0.5), 0.008) << r.fc;
        EXPECT_NEAR(gain(r.fc + 0.5 * r.bw), std::sqrt(0.5), 0.008) << r.fc;
        EXPECT_LT(gain(r.fc + 4.0 * r.bw), 0.02) << r.fc;
        EXPECT_LT(gain(-r.fc), 0.02) << r.fc;

        for (float v : {b.s1.re, b.s1.im, b.s2.re, b.s2.im, b.y.re, b.y.im, b.up, b.down.re, b.down.im})
            EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(b.sign, 1.0f);
    }
}

// With every coefficient zero, y is whatever s1 held: the phasor can be steered directly.
TEST(BandShifter, PhasorsDoubleAndHalveTheAngleAcrossTheNegativeAxis)
{
    for (double step : {0.3, -0.23})
    {
        BandShifter b;
        const double mag = 0.25;
        double branch = 0.0;
        for (int n = 0; n < 100; ++n) // several turns, crossing the negative real axis each time
        {
            const double theta = step * n + 0.1;
            b.s1 = {static_cast<float>(mag * std::cos(theta)), static_cast<float>(mag * std::sin(theta))};
            b.UpdateBoth(0.0f);
            ASSERT_NEAR(b.up, mag * std::cos(2.0 * theta), 2e-3) << n;

            // The half-angle phasor turns smoothly at half speed: one fixed branch (+-1) for the whole run.
            // (Near the negative axis cos(theta/2) comes from a small difference, hence the 4 % tolerance.)
            const std::complex<double> down(b.down.re, b.down.im);
            const std::complex<double> expected = std::polar(mag, theta / 2.0);
            if (n == 0)
                branch = (down / expected).real() > 0.0 ? 1.0 : -1.0;
            ASSERT_NEAR(std::abs(down - branch * expected), 0.0, 1e-2) << "step " << step << " n " << n;
        }
    }
}

TEST(BandShifter, PartialUpdatesMatchTheFullOne)
{
    BandShifter both;
    both.SetCoeffs(300.0f, 8000.0f, 20.0f);
    BandShifter downOnly = both;
    BandShifter upOnly = both;
    for (float x : Noise(3000, 7))
    {
        both.UpdateBoth(x);
        downOnly.UpdateDownOnly(x);
        upOnly.UpdateUpOnly(x);
        ASSERT_EQ(downOnly.down.re, both.down.re);
        ASSERT_EQ(downOnly.down.im, both.down.im);
        ASSERT_EQ(downOnly.sign, both.sign);
        ASSERT_EQ(upOnly.up, both.up);
    }
    EXPECT_EQ(downOnly.up, 0.0f); // never computed
    EXPECT_EQ(upOnly.down.re, 0.0f);
}

// Every tone from the lowest centre (60 Hz) to the highest (about 1685 Hz) lies within
// 3 dB of some band; tones well outside the range are rejected.
TEST(OctaveGenerator, BankCoversSixtyHertzToAbout1685)
{
    auto oct = std::make_unique<OctaveProcessor>();
    oct->Prepare(48000.0f);
    EXPECT_NEAR(BandCentre(0), 60.0, 1e-9);
    EXPECT_NEAR(BandCentre(79), 1685.0, 1.0);

    const double bankRate = 8000.0;
    // The magnitude of the complex output is half the real tone's amplitude in the passband.
    const auto strongestBand = [&](double f) {
        double best = 0.0;
        for (const BandShifter& proto : oct->generator.bands)
        {
            BandShifter b = proto;
            double peak = 0.0;
            for (int n = 0; n < 6000; ++n)
            {
                b.UpdateBoth(static_cast<float>(std::cos(2.0 * kPi * f * n / bankRate)));
                if (n >= 5000)
                    peak = std::max(peak, std::hypot(static_cast<double>(b.y.re), static_cast<double>(b.y.im)));
            }
            best = std::max(best, peak);
        }
        return best;
    };
    for (double f : {60.0, 61.0, 100.0, 333.3, 700.0, 1234.5, 1660.0, 1685.0})
    {
        const double m = strongestBand(f);
        EXPECT_GT(m, 0.5 * 0.7071) << f;
        EXPECT_LT(m, 0.5 * 1.06) << f;
    }
    for (double f : {10.0, 2500.0, 3500.0})
        EXPECT_LT(strongestBand(f), 0.5 * 0.1) << f;
}

TEST(OctaveGenerator, ModesChooseTheSums)
{
    auto oct = std::make_unique<OctaveProcessor>();
    oct->Prepare(48000.0f);
    OctaveGenerator g0 = oct->generator, g1 = oct->generator, g2 = oct->generator, g7 = oct->generator;
    for (float x : Noise(500, 3))
    {
        g0.Update(x, 0);
        g1.Update(x, 1);
        g2.Update(x, 2);
        g7.Update(x, 7);
        ASSERT_EQ(g0.sumUp, 0.0f);
        ASSERT_EQ(g1.sumDown, 0.0f);
        ASSERT_EQ(g2.sumUp, g1.sumUp);
        ASSERT_EQ(g2.sumDown, g0.sumDown);
        ASSERT_EQ(g7.sumUp, g2.sumUp);
        ASSERT_EQ(g7.sumDown, g2.sumDown);
    }
    EXPECT_NE(g2.sumUp, 0.0f);
    EXPECT_NE(g2.sumDown, 0.0f);
}

// Direct-form references of both rate converters, indexed by absolute sample number.
const float kH1[21] = {6.6177476e-5f, 0.00096139015f, 0.0038350909f, 0.0104965325f, 0.022727035f,
                       0.0414643921f, 0.0659103915f,  0.0930998474f, 0.11829178f,   0.136205897f,
                       0.142700106f,  0.136205897f,   0.11829178f,   0.0930998474f, 0.0659103915f,
                       0.0414643921f, 0.022727035f,   0.0104965325f, 0.0038350909f, 0.00096139015f,
                       6.6177476e-5f};

TEST(Decimator2, MatchesDirectConvolutionAndDcGain)
{
    const auto x = Noise(6 * 50, 11);
    const auto at = [](const std::vector<float>& v, long i) { return i >= 0 ? static_cast<double>(v[static_cast<size_t>(i)]) : 0.0; };

    // Stage 1 at full rate: taps on the 1st..21st input before the newest.
    std::vector<float> u; // two per block: after input 6B+2 and after 6B+5
    Decimator2 dec;
    for (long blk = 0; blk < 50; ++blk)
    {
        for (long newest : {6 * blk + 2, 6 * blk + 5})
        {
            double acc = 0.0;
            for (int k = 0; k < 21; ++k)
                acc += kH1[k] * at(x, newest - 1 - k);
            u.push_back(static_cast<float>(acc));
        }
        const long z0 = 2 * blk + 1;
        const auto z = [&](int d) { return at(u, z0 - d); };
        const double expected = 0.5 * z(8) + 0.30421665 * (z(7) + z(9)) - 0.06984829 * (z(5) + z(11))
                                + 0.01858487 * (z(3) + z(13)) - 0.00299995 * (z(1) + z(15));
        ASSERT_NEAR(dec.Process(&x[static_cast<size_t>(6 * blk)]), expected, 1e-6) << blk;
    }

    Decimator2 dc;
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    float out = 0.0f;
    for (int i = 0; i < 20; ++i)
        out = dc.Process(ones);
    // The 3:1 stage's taps sum to 1.1288, the half-band's to 0.99991.
    EXPECT_NEAR(out, 1.12881717 * 0.99990656, 1e-5);
}

TEST(Interpolator, MatchesDirectConvolutionAndDcGain)
{
    const double cA[12] = {0.0488319024, -0.047369957, 0.0451288223, -0.0422044955, 0.0388118699, -0.0353841484,
                           0.0325833783, -0.031442225, 0.0335220508, -0.0361345969, -0.0403267257, -0.00285361987};
    const double cB[12] = {0.633672833, -0.203312263, 0.11292208, -0.0715590864, 0.0470799394, -0.0308602825,
                           0.0195138454, -0.0110858204, 0.00319879595, 0.0110260257, -0.0561287403, -0.0159618594};
    const double p1[11] = {0.000364406093, 0.000582126027, -0.0432440229, -0.103100367, 0.136042297, 0.550346673,
                           0.440709144, 0.00942000095, -0.0980130136, -0.0196271762, 0.00176242483};
    const double p2[11] = {0.00111211417, -0.00544938305, -0.072765477, -0.0709695816, 0.290459186, 0.590541661,
                           0.290459186, -0.0709695816, -0.072765477, -0.00544938305, 0.00111211417};

    const auto x = Noise(60, 5);
    const auto at = [](const std::vector<double>& v, long i) { return i >= 0 ? v[static_cast<size_t>(i)] : 0.0; };
    std::vector<double> xs, w; // inputs; stage-1 outputs, A then B per input
    Interpolator interp;
    for (long n = 0; n < 60; ++n)
    {
        xs.push_back(x[static_cast<size_t>(n)]);
        const auto u = [&](int d) { return at(xs, n - d); };
        double a = 0.950777173 * u(19), b = 0.0;
        for (int k = 1; k <= 12; ++k)
        {
            a += cA[k - 1] * (u(19 - k) + u(19 + k));
            b += cB[k - 1] * (u(19 - k) + u(18 + k));
        }
        double expected[6];
        for (int half = 0; half < 2; ++half)
        {
            w.push_back(half == 0 ? a : b);
            const long w0 = static_cast<long>(w.size()) - 1;
            for (int d = 5; d <= 15; ++d)
            {
                const double wd = at(w, w0 - d);
                expected[3 * half] = (d == 5 ? 0.0 : expected[3 * half]) + p1[d - 5] * wd;
                expected[3 * half + 1] = (d == 5 ? 0.0 : expected[3 * half + 1]) + p2[d - 5] * wd;
                expected[3 * half + 2] = (d == 5 ? 0.0 : expected[3 * half + 2]) + p1[15 - d] * wd;
            }
        }
        float six[6];
        interp.Process(x[static_cast<size_t>(n)], six);
        for (int k = 0; k < 6; ++k)
            ASSERT_NEAR(six[k], expected[k], 1e-6) << n << " " << k;
    }

    // DC: both stage-1 phases pass 0.877, each stage-2 phase 0.875 of what reaches it.
    Interpolator dc;
    float six[6] = {};
    for (int i = 0; i < 40; ++i)
        dc.Process(1.0f, six);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(six[k], 0.8771 * 0.8753, 5e-4) << k;
}

TEST(OctaveProcessor, PrepareDesignsTheBankAndClearsEverything)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        auto oct = std::make_unique<OctaveProcessor>();
        oct->enabled = true;
        oct->mode = 2;
        oct->level = 0.7f;
        oct->dry = 0.3f;
        oct->feedback = 1.5f;
        oct->blockPos = 3;
        oct->lpState = 0.5f;
        oct->outLBlock[2] = 1.0f;
        oct->Prepare(rate);

        EXPECT_EQ(oct->sampleRate, rate);
        EXPECT_FALSE(oct->enabled);
        EXPECT_EQ(oct->mode, 1);
        EXPECT_EQ(oct->level, 0.0f);
        EXPECT_EQ(oct->dry, 0.0f);
        EXPECT_EQ(oct->feedback, 0.0f);
        EXPECT_EQ(oct->blockPos, 0);
        EXPECT_EQ(oct->lpState, 0.0f);
        EXPECT_EQ(oct->outLBlock[2], 0.0f);
        EXPECT_FLOAT_EQ(oct->lpCoef, static_cast<float>(std::exp(-2.0 * kPi * 5000.0 / rate)));

        // Bandwidth = harmonic mean of the spacings to both neighbours, at the ends too.
        for (int k : {0, 1, 40, 78, 79})
        {
            const double a = BandCentre(k) - BandCentre(k - 1);
            const double b = BandCentre(k + 1) - BandCentre(k);
            BandShifter expected;
            expected.SetCoeffs(static_cast<float>(BandCentre(k)), rate / 6.0f, static_cast<float>(2.0 * a * b / (a + b)));
            const BandShifter& got = oct->generator.bands[k];
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << rate << " band " << k;
        }
    }
}

TEST(OctaveProcessor, DisabledPassesThroughWithoutDelay)
{
    auto oct = MakeOctave(48000.0f, 1, 1.0f, 0.5f);
    oct->enabled = false;
    const auto l = Noise(50, 1), r = Noise(50, 2);
    for (size_t i = 0; i < l.size(); ++i)
    {
        float outL = 0, outR = 0;
        oct->Process(l[i], r[i], 0.9f, outL, outR);
        ASSERT_EQ(outL, l[i]);
        ASSERT_EQ(outR, r[i]);
    }
    EXPECT_EQ(oct->blockPos, 0); // frozen
    EXPECT_EQ(oct->fbBlock[0], 0.0f);
}

TEST(OctaveProcessor, DryPathIsDelayedByExactlyFiveSamples)
{
    for (int mode : {0, 1, 2})
        for (float rate : {44100.0f, 48000.0f, 96000.0f})
        {
            auto oct = MakeOctave(rate, mode, 0.0f, 1.0f, 1.5f);
            const auto l = Noise(200, 21), r = Noise(200, 22), fb = Noise(200, 23);
            for (size_t i = 0; i < l.size(); ++i)
            {
                float outL = 0, outR = 0;
                oct->Process(l[i], r[i], fb[i], outL, outR);
                ASSERT_EQ(outL, i >= 5 ? l[i - 5] : 0.0f) << mode << " " << rate << " " << i;
                ASSERT_EQ(outR, i >= 5 ? r[i - 5] : 0.0f) << mode << " " << rate << " " << i;
            }
        }
}

// A stage that listened while it stood starts with its delayed input whole: from its first
// sample the output is the input exactly 5 samples late, at any position in its block. What
// it held when it stopped is gone.
TEST(OctaveProcessor, StartedAfterListeningTheDryPathHasNoHole)
{
    for (int stoppedAt : {200, 201, 203, 205})
    {
        auto oct = MakeOctave(48000.0f, 1, 0.0f, 1.0f);
        const auto l = Noise(600, 31), r = Noise(600, 32);
        for (int i = 0; i < stoppedAt; ++i)
        {
            float outL = 0, outR = 0;
            oct->Process(0.9f, -0.9f, 0.0f, outL, outR);
        }
        oct->enabled = false;
        for (int i = 0; i < 300; ++i)
            oct->Listen(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]);
        oct->enabled = true;
        oct->Restart();
        for (size_t i = 300; i < l.size(); ++i)
        {
            float outL = 0, outR = 0;
            oct->Process(l[i], r[i], 0.0f, outL, outR);
            ASSERT_EQ(outL, l[i - 5]) << stoppedAt << " " << i;
            ASSERT_EQ(outR, r[i - 5]) << stoppedAt << " " << i;
        }
    }

    // Stopped full of a loud tone, it listens to silence: started, it gives silence.
    auto oct = MakeOctave(48000.0f, 2, 1.0f, 1.0f);
    for (int i = 0; i < 4800; ++i)
    {
        const float x = 0.9f * static_cast<float>(std::sin(2.0 * kPi * 220.0 * i / 48000.0));
        float outL = 0, outR = 0;
        oct->Process(x, x, 0.0f, outL, outR);
    }
    for (int i = 0; i < 7; ++i)
        oct->Listen(0.0f, 0.0f);
    oct->Restart();
    for (int i = 0; i < 2000; ++i)
    {
        float outL = 1, outR = 1;
        oct->Process(0.0f, 0.0f, 0.0f, outL, outR);
        ASSERT_EQ(outL, 0.0f) << i;
        ASSERT_EQ(outR, 0.0f) << i;
    }
}

// The output rebuilt at other levels (the engine's glides use it) is the output itself at the
// stage's own levels, and the plain input 5 samples late at level 0 and dry 1.
TEST(OctaveProcessor, OutputAtRebuildsTheOutputAtOtherLevels)
{
    for (int mode : {0, 1, 2})
    {
        auto oct = MakeOctave(48000.0f, mode, 0.7f, 0.4f, 0.9f);
        const auto l = Noise(600, 41), r = Noise(600, 42), fb = Noise(600, 43);
        for (size_t i = 0; i < l.size(); ++i)
        {
            float outL = 0, outR = 0, atL = 0, atR = 0, dryL = 0, dryR = 0;
            oct->Process(l[i], r[i], fb[i], outL, outR);
            oct->OutputAt(0.7f, 0.4f, atL, atR);
            ASSERT_EQ(atL, outL) << mode << " " << i;
            ASSERT_EQ(atR, outR) << mode << " " << i;
            oct->OutputAt(0.0f, 1.0f, dryL, dryR);
            ASSERT_EQ(dryL, i >= 5 ? l[i - 5] : 0.0f) << mode << " " << i;
            ASSERT_EQ(dryR, i >= 5 ? r[i - 5] : 0.0f) << mode << " " << i;
        }
    }
}

TEST(OctaveProcessor, SilenceInGivesSilenceOut)
{
    for (int mode : {0, 1, 2})
    {
        auto oct = MakeOctave(48000.0f, mode, 1.0f, 1.0f, 0.0f);
        // Without feedback gain the fed-back signal is not heard at all.
        for (float v : Render(*oct, std::vector<float>(3000, 0.0f), 0.8f))
            ASSERT_EQ(v, 0.0f) << mode;
    }
}

TEST(OctaveProcessor, OctaveSignalIsMonoOnBothChannels)
{
    auto oct = MakeOctave(48000.0f, 2, 1.0f, 0.0f);
    const auto l = Noise(2000, 31), r = Noise(2000, 32);
    double energy = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        float outL = 0, outR = 0;
        oct->Process(l[i], r[i], 0.0f, outL, outR);
        ASSERT_EQ(outL, outR);
        energy += static_cast<double>(outL) * outL;
    }
    EXPECT_GT(energy, 0.1);
}

// A tone at a band centre comes out an octave up in mode 1 and an octave down in
// mode 0; the original pitch is gone (the dry level is 0).
TEST(OctaveProcessor, ToneAtBandCentreIsShiftedByAnOctave)
{
    const float rate = 48000.0f;
    for (int k : {10, 30, 50})
        for (int mode : {0, 1})
        {
            const double f = BandCentre(k);
            const double target = mode == 1 ? 2.0 * f : 0.5 * f;
            auto oct = MakeOctave(rate, mode, 1.0f, 0.0f);
            std::vector<float> in(static_cast<size_t>(rate * 1.5));
            for (size_t n = 0; n < in.size(); ++n)
                in[n] = 0.5f * static_cast<float>(std::sin(2.0 * kPi * f * static_cast<double>(n) / rate));
            const auto out = Render(*oct, in);
            const std::vector<float> settled(out.begin() + static_cast<long>(rate / 2), out.end());

            const Spectrum s(settled, rate);
            EXPECT_NEAR(s.PeakHz(20.0, 6000.0), target, 2.0) << "band " << k << " mode " << mode;
            const double peak = s.Around(target);
            EXPECT_LT(s.Around(f), 1e-3 * peak) << "band " << k << " mode " << mode; // original: -60 dB
            // The shifted tone comes out within 6 dB of the input level (0.354 rms).
            double rms = 0.0;
            for (float v : settled)
                rms += static_cast<double>(v) * v;
            rms = std::sqrt(rms / static_cast<double>(settled.size()));
            EXPECT_GT(rms, 0.18) << "band " << k << " mode " << mode;
            EXPECT_LT(rms, 0.71) << "band " << k << " mode " << mode;
        }
}

// Any mode other than 0 and 1 is the dual sum at unit weight, i.e. the mean of the
// single-octave outputs, which carry a factor 2.
TEST(OctaveProcessor, OtherModesAreTheUnitWeightDualSum)
{
    const auto in = Noise(4000, 41);
    auto down = MakeOctave(48000.0f, 0, 1.0f, 0.0f);
    auto upOnly = MakeOctave(48000.0f, 1, 1.0f, 0.0f);
    const auto outDown = Render(*down, in);
    const auto outUp = Render(*upOnly, in);
    std::vector<float> previous;
    for (int mode : {2, 3, -1, 100})
    {
        auto dual = MakeOctave(48000.0f, mode, 1.0f, 0.0f);
        const auto out = Render(*dual, in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], 0.5f * (outDown[i] + outUp[i]), 1e-5f) << mode << " " << i;
        if (!previous.empty())
        {
            EXPECT_EQ(out, previous) << mode;
        }
        previous = out;
    }
}

// However hot the fed-back signal and however large the gain, the band bank sees at most +-1.
TEST(OctaveProcessor, FeedbackIsLimitedAtTheBankInput)
{
    for (float fb : {1.0e20f, -1.0e20f})
    {
        auto hot = MakeOctave(48000.0f, 2, 1.0f, 0.0f, 1.5f);
        auto hotter = MakeOctave(48000.0f, 2, 1.0f, 0.0f, 1.5f);
        const std::vector<float> silence(3000, 0.0f);
        const auto a = Render(*hot, silence, fb);
        const auto b = Render(*hotter, silence, fb * 1.0e10f);
        EXPECT_EQ(a, b);

        // The same as feeding the bank a steady +-1 by hand.
        OctaveProcessor ref = *MakeOctave(48000.0f, 2, 1.0f, 0.0f, 1.5f);
        for (size_t blk = 0; blk < silence.size() / 6; ++blk)
        {
            const float fbs[6] = {fb, fb, fb, fb, fb, fb};
            const float zeros[6] = {};
            const float f = ref.feedbackDecimator.Process(fbs) * 1.5f;
            ref.generator.Update(ref.inputDecimator.Process(zeros) + (f > 0.0f ? 1.0f : -1.0f), 2);
            float q[6];
            ref.interpolator.Process(ref.generator.sumUp + ref.generator.sumDown, q);
            for (int k = 0; k < 6; ++k)
            {
                ref.lpState = (1.0f - ref.lpCoef) * q[k] + ref.lpCoef * ref.lpState;
                const size_t i = blk * 6 + static_cast<size_t>(k) + 5; // 5 samples of latency
                if (i < a.size())
                {
                    ASSERT_EQ(a[i], ref.lpState) << blk << " " << k;
                }
            }
        }
    }

    // A broken wet value does not lodge in the bank.
    auto oct = MakeOctave(48000.0f, 2, 1.0f, 1.0f, 1.5f);
    Render(*oct, std::vector<float>(60, 0.0f), std::nanf(""));
    for (float v : Render(*oct, Noise(3000, 51), 0.0f))
        ASSERT_TRUE(std::isfinite(v));
}

// A closed loop through the feedback input, as in the slot, stays finite and bounded.
TEST(OctaveProcessor, ClosedFeedbackLoopStaysBounded)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (int mode : {0, 1, 2})
        {
            auto oct = MakeOctave(rate, mode, 1.0f, 1.0f, 1.5f);
            const auto in = Noise(static_cast<int>(rate), 61, 1.0f);
            float last = 0.0f, peak = 0.0f;
            for (float x : in)
            {
                float outL = 0, outR = 0;
                oct->Process(x, x, 4.0f * last, outL, outR);
                ASSERT_TRUE(std::isfinite(outL)) << rate << " " << mode;
                peak = std::max(peak, std::abs(outL));
                last = outL - x;
            }
            EXPECT_LT(peak, 20.0f) << rate << " " << mode;
        }
}

TEST(OctaveProcessor, ClearFeedbackForgetsOnlyTheFeedbackPath)
{
    auto oct = MakeOctave(48000.0f, 2, 1.0f, 1.0f, 1.0f);
    float l = 0, r = 0;
    const auto in = Noise(1003, 71), fb = Noise(1003, 72);
    for (size_t i = 0; i < in.size(); ++i)
        oct->Process(in[i], in[i], fb[i], l, r);
    const OctaveProcessor before = *oct;

    oct->ClearFeedback();
    const Decimator2 cleared{};
    EXPECT_EQ(std::memcmp(&oct->feedbackDecimator, &cleared, sizeof cleared), 0);
    for (float v : oct->fbBlock)
        EXPECT_EQ(v, 0.0f);
    EXPECT_NE(std::memcmp(&before.feedbackDecimator, &cleared, sizeof cleared), 0);

    EXPECT_EQ(std::memcmp(&oct->generator, &before.generator, sizeof before.generator), 0);
    EXPECT_EQ(std::memcmp(&oct->inputDecimator, &before.inputDecimator, sizeof before.inputDecimator), 0);
    EXPECT_EQ(std::memcmp(&oct->interpolator, &before.interpolator, sizeof before.interpolator), 0);
    EXPECT_EQ(std::memcmp(oct->outLBlock, before.outLBlock, sizeof before.outLBlock), 0);
    EXPECT_EQ(std::memcmp(oct->monoBlock, before.monoBlock, sizeof before.monoBlock), 0);
    EXPECT_EQ(oct->blockPos, before.blockPos);
    EXPECT_EQ(oct->lpState, before.lpState);
}

} // namespace
