// The wet low cut and high cut, measured from what a slot renders.
#include "ControlMaps.h"
#include "CorvaneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iomanip>
#include <memory>

namespace
{

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;
constexpr int kPlate = 1; // list index: a bright tank, and no modulation with pot 2 at 0

enum class Cut
{
    Low,
    High
};

// Two slots fed the same tones: one with the filter under test at its knob, one with that
// filter held open (a coefficient that passes everything). All else runs alike in both, so
// the ratio of their outputs at a tone is that filter's own gain, whatever the reverb makes
// of the tone. The reverb runs with no decay, so a tone's echoes are gone within the
// settling time of the next.
class WetFilter : public ::testing::Test
{
protected:
    void Start(Cut cut, float knob)
    {
        corvane::SlotParams p;
        p.algo = kPlate;
        p.decay = 0.0f;
        p.pot2 = 0.0f;
        p.damping = 0.0f;
        p.wet = 1.0f;
        p.dry = 0.0f;
        (cut == Cut::Low ? p.lowcut : p.highcut) = knob;
        filtered->params = open->params = p;
        filtered->Init(kRate);
        open->Init(kRate);
        auto& pm = open->presetManager;
        if (cut == Cut::Low)
            pm.lowCutTarget = pm.lowCutSmooth.value = 1.0f; // the high-pass's low-pass holds 0
        else
            pm.highCutTarget = pm.highCutSmooth.value = 0.0f; // the low-pass follows its input
    }

    // Plays a tone for `settleSeconds`, then a whole number of its cycles lasting at least a
    // quarter second, and compares the two outputs there (Hann-weighted, at the tone).
    double GainAt(double hz, float settleSeconds)
    {
        const double w = 2.0 * kPi * hz / kRate;
        const int settle = static_cast<int>(settleSeconds * kRate);
        const int length = static_cast<int>(std::lround(std::ceil(0.25 * hz) * kRate / hz));
        std::complex<double> sumFiltered, sumOpen;
        for (int n = 0; n < settle + length; ++n)
        {
            const float x = static_cast<float>(0.5 * std::sin(w * n));
            float fL, fR, oL, oR;
            filtered->Process(x, x, fL, fR);
            open->Process(x, x, oL, oR);
            if (n >= settle)
            {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * (n - settle) / length);
                const std::complex<double> turn = std::polar(hann, -w * n);
                sumFiltered += static_cast<double>(fL + fR) * turn;
                sumOpen += static_cast<double>(oL + oR) * turn;
            }
        }
        return std::abs(sumFiltered) / std::abs(sumOpen);
    }

    // The -3 dB point against the passband (a tone far on the passing side), found by
    // halving the interval around `nearHz` in log frequency. The first tone plays a second
    // first, so the controls' glides from their start values are over.
    double MinusThreeDbHz(Cut cut, float knob, double nearHz)
    {
        Start(cut, knob);
        const double passband = GainAt(cut == Cut::Low ? kRate / 4.0 : 20.0, 1.0f);
        const double target = passband / std::sqrt(2.0);
        double lo = nearHz / 2.0, hi = nearHz * 2.0;
        for (int step = 0; step < 9; ++step)
        {
            const double mid = std::sqrt(lo * hi);
            const double gain = GainAt(mid, 0.2f);
            const bool belowCorner = cut == Cut::Low ? gain < target : gain > target;
            (belowCorner ? lo : hi) = mid;
        }
        return std::sqrt(lo * hi);
    }

    std::unique_ptr<corvane::CorvaneSlot> filtered = std::make_unique<corvane::CorvaneSlot>();
    std::unique_ptr<corvane::CorvaneSlot> open = std::make_unique<corvane::CorvaneSlot>();
};

// Each filter's -3 dB point lies within 5 % of the corner its knob names, at three settings.
// The corner places the one-pole's pole (coefficient exp(-2 pi f / rate)); its -3 dB point
// drifts from there only as the corner nears the Nyquist frequency: at 48 kHz a high cut of
// 8 kHz falls 3 dB near 8.8 kHz, and the open 20 kHz not at all. So the high cut is measured
// from 3.2 kHz down. The low cut is measured against its passband, whose gain sits a little
// under 1 (most at 1 kHz, as its high-pass is the input less the low-pass); so measured, it
// stays within 1 % over its range.
TEST_F(WetFilter, MinusThreeDbPointIsTheCornerTheKnobNames)
{
    struct Row
    {
        Cut cut;
        float knob;
    };
    const Row rows[] = {
        {Cut::Low, 0.25f}, {Cut::Low, 0.5f}, {Cut::Low, 1.0f},
        {Cut::High, 0.5f}, {Cut::High, 0.75f}, {Cut::High, 1.0f},
    };
    for (const auto& r : rows)
    {
        const bool low = r.cut == Cut::Low;
        const double named = low ? corvane::maps::LowCutHz(r.knob) : corvane::maps::HighCutHz(r.knob);
        const double measured = MinusThreeDbHz(r.cut, r.knob, named);
        EXPECT_NEAR(measured / named, 1.0, 0.05)
            << std::fixed << std::setprecision(1) << (low ? "low cut" : "high cut") << " at " << r.knob
            << ": -3 dB at " << measured << " Hz, the knob names " << named << " Hz";
    }
}

} // namespace
