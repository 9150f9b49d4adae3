// Algorithm switches that follow each other while the last one still sounds, as turning the
// algorithm selector through several algorithms or stepping through presets makes them. With
// spillover on, whatever sounds at a switch (the outgoing algorithm, the spill loop) leaves
// without a cut, and no later spill loop replays one.
#include "CorvaneEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
using corvane::CorvaneEngine;

// List indices.
constexpr int kPlate = 1;
constexpr int kCloud = 4;
constexpr int kRoom = 5;
constexpr int kHall = 7;

// One algorithm switch, `at` samples (at 48 kHz) after the first.
struct Switch
{
    long at;
    int algo;
};

struct SuccessionRow
{
    std::string name;
    int slot;    // 0: engine A, 1: engine B
    int routing; // 0: parallel, 1: series
    bool spill;
    float tailMs;
    std::vector<Switch> switches;
};

std::vector<Switch> Sweep(long apart)
{
    return {{0, kPlate}, {apart, kHall}, {2 * apart, kRoom}, {3 * apart, kCloud}};
}

// Two switches one block (128 samples), 0.1 s and 0.4 s apart, four 20, 50 and 150 ms apart,
// and two and four with a 5 s spill tail, where a cut that a loop replays 0.5 s or 1 s after
// the last switch would still be loud: in either engine, parallel and series, with spillover
// and without.
std::vector<SuccessionRow> Rows()
{
    struct Pattern
    {
        const char* name;
        std::vector<Switch> switches;
        float tailMs;
    };
    const Pattern patterns[] = {
        {"Hall, then Room one block later", {{0, kHall}, {128, kRoom}}, 800.0f},
        {"Hall, then Room 0.1 s later", {{0, kHall}, {4800, kRoom}}, 800.0f},
        {"Hall, then Room 0.4 s later", {{0, kHall}, {19200, kRoom}}, 800.0f},
        {"Plate, Hall, Room, Cloud 20 ms apart", Sweep(960), 800.0f},
        {"Plate, Hall, Room, Cloud 50 ms apart", Sweep(2400), 800.0f},
        {"Plate, Hall, Room, Cloud 150 ms apart", Sweep(7200), 800.0f},
        {"Hall, then Room 0.1 s later, spill tail 5 s", {{0, kHall}, {4800, kRoom}}, 5000.0f},
        {"Plate, Hall, Room, Cloud 50 ms apart, spill tail 5 s", Sweep(2400), 5000.0f},
    };
    std::vector<SuccessionRow> rows;
    for (int slot = 0; slot < 2; ++slot)
        for (int routing = 0; routing < 2; ++routing)
            for (bool spill : {true, false})
                for (const auto& pattern : patterns)
                    rows.push_back({std::string(pattern.name) + (slot == 0 ? ", engine A" : ", engine B")
                            + (routing == 1 ? ", series" : ", parallel") + (spill ? "" : ", no spillover"),
                        slot, routing, spill, pattern.tailMs, pattern.switches});
    return rows;
}

void SetAlgo(CorvaneEngine& e, int slot, int algo)
{
    auto& s = slot == 0 ? e.slotA : e.slotB;
    auto p = s.params;
    p.algo = algo;
    s.UpdateParams(p);
}

// Each measure over the steady maximum before the first switch and well after the last.
struct Ratios
{
    float step = 0.0f;         // the 1.2 s from the first switch
    float bend = 0.0f;         // the same, second difference
    float stepAtSwitch = 0.0f; // the first 256 samples after each switch
    float bendAtSwitch = 0.0f;
    float bendInEchoes = 0.0f; // 256 samples to 400 ms after the last switch
};

// Renders a row on a steady 440 Hz tone (loud wet, quiet dry in both engines), the first
// switch 1.2 s in, when every reverb has built up. At a higher rate every length scales.
Ratios Render(CorvaneEngine& e, const SuccessionRow& row, float rate)
{
    const long scale = static_cast<long>(rate / kRate);
    // Init starts the engine afresh, as a prepare does, whatever ran before.
    e.slotA.params = e.slotB.params = {};
    e.Init(rate);
    corvane::SlotParams a, b;
    b.algo = 3;
    a.wet = b.wet = 1.0f;
    a.dry = b.dry = 0.5f;
    e.slotA.UpdateParams(a);
    e.slotB.UpdateParams(b);
    e.routing = row.routing;
    e.SetSpillover(row.spill, 80.0f, row.tailMs);

    const long first = 57856 * scale; // 452 blocks of 128, the tone a third into its period
    const long last = first + row.switches.back().at * scale;
    const long steadyBeforeFrom = first - 14400 * scale;
    const long spanEnd = first + 57600 * scale;
    const long echoesFrom = last + 256 * scale, echoesEnd = last + 19200 * scale;
    const long steadyAfterFrom = last + 72000 * scale, end = last + 96000 * scale;

    float prev[2] = {}, prevStep[2] = {};
    float steadyStep[2] = {}, steadyBend[2] = {};
    float step[2] = {}, bend[2] = {}, stepAtSwitch[2] = {}, bendAtSwitch[2] = {}, bendInEchoes[2] = {};
    std::size_t next = 0;
    for (long n = 0; n < end; ++n)
    {
        while (next < row.switches.size() && n == first + row.switches[next].at * scale)
            SetAlgo(e, row.slot, row.switches[next++].algo);
        const float x = 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 440.0 * n / rate));
        float out[2];
        e.Process(x, x, out[0], out[1]);
        bool atSwitch = false;
        for (const Switch& s : row.switches)
            atSwitch = atSwitch || (n >= first + s.at * scale && n < first + s.at * scale + 256 * scale);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float signedStep = out[ch] - prev[ch];
            const float st = std::fabs(signedStep), bd = std::fabs(signedStep - prevStep[ch]);
            prev[ch] = out[ch];
            prevStep[ch] = signedStep;
            if ((n >= steadyBeforeFrom && n < first) || n >= steadyAfterFrom)
            {
                steadyStep[ch] = std::fmax(steadyStep[ch], st);
                steadyBend[ch] = std::fmax(steadyBend[ch], bd);
            }
            if (n >= first && n < spanEnd)
            {
                step[ch] = std::fmax(step[ch], st);
                bend[ch] = std::fmax(bend[ch], bd);
            }
            if (atSwitch)
            {
                stepAtSwitch[ch] = std::fmax(stepAtSwitch[ch], st);
                bendAtSwitch[ch] = std::fmax(bendAtSwitch[ch], bd);
            }
            if (n >= echoesFrom && n < echoesEnd)
                bendInEchoes[ch] = std::fmax(bendInEchoes[ch], bd);
        }
    }
    Ratios r;
    for (int ch = 0; ch < 2; ++ch)
    {
        r.step = std::fmax(r.step, step[ch] / steadyStep[ch]);
        r.bend = std::fmax(r.bend, bend[ch] / steadyBend[ch]);
        r.stepAtSwitch = std::fmax(r.stepAtSwitch, stepAtSwitch[ch] / steadyStep[ch]);
        r.bendAtSwitch = std::fmax(r.bendAtSwitch, bendAtSwitch[ch] / steadyBend[ch]);
        r.bendInEchoes = std::fmax(r.bendInEchoes, bendInEchoes[ch] / steadyBend[ch]);
    }
    return r;
}

// Over the 1.2 s from the first switch the step stays within three times the steady one
// (a new algorithm's swell raises it a little), and the second difference, which a click
// raises far more than a swell, within three times too; in the 256 samples after each switch
// the step within twice. Above 48 kHz only the steps are held: the switcher's fades are kept
// in samples and read high against a tone whose own second difference is 16 times smaller.
void CheckSuccessions(float rate)
{
    const bool highRate = rate > kRate;
    auto engine = std::make_unique<CorvaneEngine>();
    float worst[5] = {};
    std::string worstRow[5];
    for (const SuccessionRow& row : Rows())
    {
        const Ratios r = Render(*engine, row, rate);
        const std::string where = row.name + " at " + std::to_string(static_cast<int>(rate)) + " Hz: ";
        EXPECT_LE(r.step, 3.0f) << where << r.step << " times the steady step";
        EXPECT_LE(r.stepAtSwitch, 2.0f) << where << r.stepAtSwitch << " times the steady step at a switch";
        const float all[5] = {r.step, r.stepAtSwitch, r.bend, r.bendAtSwitch, r.bendInEchoes};
        for (int m = 0; m < 5; ++m)
            if (all[m] > worst[m])
            {
                worst[m] = all[m];
                worstRow[m] = row.name;
            }
        if (highRate)
            continue;
        EXPECT_LE(r.bend, 3.0f) << where << r.bend << " times the steady second difference";
        EXPECT_LE(r.bendAtSwitch, 3.0f) << where << r.bendAtSwitch << " times the steady second difference at a switch";
        EXPECT_LE(r.bendInEchoes, 3.0f) << where << r.bendInEchoes << " times the steady second difference in the echoes";
    }
    const char* names[5] = {"step", "step at a switch", "second difference", "second difference at a switch",
        "second difference in the echoes"};
    for (int m = 0; m < (highRate ? 2 : 5); ++m)
        std::cout << rate << " Hz, worst " << names[m] << ": " << worst[m] << " (" << worstRow[m] << ")\n";
}

TEST(SpillSuccession, SwitchesInQuickSuccessionMakeNoStepOrEcho)
{
    CheckSuccessions(kRate);
}

TEST(SpillSuccession, SwitchesInQuickSuccessionMakeNoStepAt192kHz)
{
    CheckSuccessions(192000.0f);
}

// The wet level of engine A alone on noise, in 10 ms windows: the deepest window within
// `samples` of the first switch, below the mean of those in the 0.5 s before it, in dB.
float DeepestDipDb(const std::vector<Switch>& switches, long samples)
{
    auto slot = std::make_unique<corvane::CorvaneSlot>();
    slot->Init(kRate);
    slot->SetSpillover(true, 80.0f, 800.0f);
    corvane::SlotParams p;
    p.wet = 1.0f;
    p.dry = 0.0f;
    slot->UpdateParams(p);
    constexpr long kWindow = 480;
    const long first = 96000, end = first + samples;
    std::uint32_t seed = 12345u;
    double energy = 0.0, before = 0.0, deepest = 1e30;
    int windowsBefore = 0;
    std::size_t next = 0;
    for (long n = 0; n < end; ++n)
    {
        while (next < switches.size() && n == first + switches[next].at)
        {
            p.algo = switches[next++].algo;
            slot->UpdateParams(p);
        }
        seed = seed * 1664525u + 1013904223u;
        const float x = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        float l, r;
        slot->Process(x, x, l, r);
        energy += 0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r);
        if ((n + 1) % kWindow != 0)
            continue;
        const double rms = std::sqrt(energy / kWindow);
        energy = 0.0;
        if (n >= first - 24000 && n < first)
        {
            before += rms;
            ++windowsBefore;
        }
        else if (n >= first)
            deepest = std::min(deepest, rms);
    }
    return static_cast<float>(20.0 * std::log10(before / windowsBefore / deepest));
}

// The reverb never falls silent while the algorithm selector turns: from the first switch to
// 50 ms after the last, its deepest dip is at most 2 dB deeper than the deepest of single
// switches into the same algorithms over as long (a new algorithm builds up; the spill loop
// decays meanwhile).
TEST(SpillSuccession, TheReverbKeepsSoundingThroughASweep)
{
    const struct
    {
        const char* name;
        std::vector<Switch> switches;
    } sweeps[] = {
        {"Hall, then Room one block later", {{0, kHall}, {128, kRoom}}},
        {"Plate, Hall, Room, Cloud 20 ms apart", Sweep(960)},
    };
    for (const auto& sweep : sweeps)
    {
        const long samples = sweep.switches.back().at + 2400;
        float single = 0.0f;
        for (const Switch& s : sweep.switches)
            single = std::max(single, DeepestDipDb({{0, s.algo}}, samples));
        const float dip = DeepestDipDb(sweep.switches, samples);
        std::cout << sweep.name << ": " << dip << " dB, single switches " << single << " dB\n";
        EXPECT_LE(dip, single + 2.0f) << sweep.name;
    }
}

} // namespace
