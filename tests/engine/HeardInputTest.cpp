// What an engine's reverb and octave stage hear around a switch, an enable or a disable:
// a note played just after one keeps its reverb, a disabled engine's tail hears nothing new,
// and a stage that starts to run plays nothing it held from before.
#include "CorvaneEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kCathedral = 3; // list indices
constexpr int kHall = 7;

using corvane::CorvaneEngine;
using corvane::SlotParams;

int Samples(double seconds) { return static_cast<int>(seconds * kRate); }

void Set(corvane::CorvaneSlot& slot, const std::function<void(SlotParams&)>& change)
{
    auto p = slot.params;
    change(p);
    slot.UpdateParams(p);
}

// A slot at the test rate with `change` made to its default settings.
std::unique_ptr<corvane::CorvaneSlot> MakeSlot(const std::function<void(SlotParams&)>& change)
{
    auto slot = std::make_unique<corvane::CorvaneSlot>();
    slot->Init(kRate);
    Set(*slot, change);
    return slot;
}

// A fixed pseudo-random noise in [-1, 1).
struct Noise
{
    std::uint32_t state = 12345u;
    float operator()()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Engine A alone, on `algo`, all wet; the settings are taken before the first sample, as a
// prepare takes them.
std::unique_ptr<CorvaneEngine> MakeEngine(bool spillover, int algo = kCathedral)
{
    auto e = std::make_unique<CorvaneEngine>();
    e->Init(kRate);
    e->SetSpillover(spillover, 80.0f, 800.0f);
    SlotParams a;
    a.algo = algo;
    a.wet = 1.0f;
    a.dry = 0.0f;
    a.tail = spillover ? 0.5f : 0.0f;
    SlotParams b = a;
    b.enable = false;
    e->slotA.UpdateParams(a);
    e->slotB.UpdateParams(b);
    return e;
}

// Where a burst's reverb is measured, in seconds after the burst starts.
struct Window
{
    double from, to;
};
constexpr Window kTail {0.9, 1.4};

// The energies, over each window (by default 0.9 to 1.4 s after it), of what a 20 ms burst
// (1 kHz at 0.5) played at sample `burstStart` adds to the output of `with`: its output less that
// of `without`, a twin that hears the same `input` without the burst and takes the same `changes`
// before each sample.
std::vector<double> BurstEnergies(CorvaneEngine& with, CorvaneEngine& without, int burstStart,
    const std::function<float(int)>& input, const std::function<void(int, CorvaneEngine&)>& changes,
    const std::vector<Window>& windows = {kTail})
{
    const int burstLength = Samples(0.02);
    int to = 0;
    for (const auto& window : windows)
        to = std::max(to, burstStart + Samples(window.to));
    std::vector<double> energies(windows.size(), 0.0);
    for (int n = 0; n < to; ++n)
    {
        changes(n, with);
        changes(n, without);
        const float x = input(n);
        const int k = n - burstStart;
        const float burst = k >= 0 && k < burstLength ? 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1000.0 * k / kRate)) : 0.0f;
        float l, r, tl, tr;
        with.Process(x + burst, x + burst, l, r);
        without.Process(x, x, tl, tr);
        for (std::size_t w = 0; w < windows.size(); ++w)
            if (k >= Samples(windows[w].from) && k < Samples(windows[w].to))
                energies[w] += (l - tl) * (l - tl) + (r - tr) * (r - tr);
    }
    return energies;
}

// The same for a burst played `burstAt` samples after a change, made after 1 s of noise and
// `before` 0.5 s before it. Both hear a quiet noise throughout, so the input gate stays open
// for either.
double BurstTailEnergy(bool spillover, const std::function<void(CorvaneEngine&)>& before,
    const std::function<void(CorvaneEngine&)>& change, int burstAt)
{
    auto with = MakeEngine(spillover);
    auto without = MakeEngine(spillover);
    Noise noise;
    const int ran = Samples(1.0);
    const int changeAt = ran + Samples(0.5);
    return BurstEnergies(*with, *without, changeAt + burstAt,
        [&](int n) { return (n < ran ? 0.2f : 0.001f) * noise(); },
        [&](int n, CorvaneEngine& e) {
            if (n == ran)
                before(e);
            if (n == changeAt)
                change(e);
        })[0];
}

// What a new algorithm, or an engine switched on, hears glides in over 5 ms, not over its wet's
// whole fade-in: a note played 20 ms after the change (100 ms without spillover, where the old
// algorithm fades out over the first 80) rings as long and as loud as the same note played 3 s
// after it.
TEST(HeardInput, ANoteSoonAfterASwitchOrAnEnableKeepsItsReverb)
{
    struct Row
    {
        const char* name;
        bool spillover;
        std::function<void(CorvaneEngine&)> before;
        std::function<void(CorvaneEngine&)> change;
        double soon;
    };
    const auto nothing = [](CorvaneEngine&) {};
    const auto toHall = [](CorvaneEngine& e) { Set(e.slotA, [](SlotParams& p) { p.algo = kHall; }); };
    const auto off = [](CorvaneEngine& e) { Set(e.slotA, [](SlotParams& p) { p.enable = false; }); };
    const auto on = [](CorvaneEngine& e) { Set(e.slotA, [](SlotParams& p) { p.enable = true; }); };
    const Row rows[] = {
        {"algorithm switch with spillover", true, nothing, toHall, 0.02},
        {"algorithm switch without spillover", false, nothing, toHall, 0.1},
        {"engine on with spillover, its tail ringing", true, off, on, 0.02},
        {"engine on without spillover", false, off, on, 0.02},
    };
    for (const auto& row : rows)
    {
        const double soon = BurstTailEnergy(row.spillover, row.before, row.change, Samples(row.soon));
        const double later = BurstTailEnergy(row.spillover, row.before, row.change, Samples(3.0));
        ASSERT_GT(later, 0.0) << row.name;
        const double dB = 10.0 * std::log10(soon / later);
        EXPECT_NEAR(dB, 0.0, 3.0) << row.name;
        std::cout << row.name << " " << dB << "\n";
    }
}

// The first note after a prepare (every start of the audio device) rings within a few dB of the
// same note 3 s later, from its first 100 ms to its tail, with spillover and without: on an
// algorithm other than the one the engine starts from (the algorithm chosen by then takes over
// at once and whole), and in an engine switched on between the prepare and the first sample.
// Nothing has sounded before either, so neither has anything to fade in from. Spring answers
// at once, so a fade-in shows in its first 100 ms; Hall's first 100 ms are quiet, so a dry level
// still gliding inside the algorithm would show there.
TEST(HeardInput, TheFirstNoteAfterAPrepareKeepsItsReverb)
{
    constexpr int kSpring = 0;
    const std::vector<Window> windows = {{0.0, 0.1}, {0.1, 0.3}, kTail};
    for (const int algo : {kHall, kSpring})
        for (const bool enabledBeforeTheFirstSample : {false, true})
            for (const bool spillover : {true, false})
                for (const double soon : {0.0, 0.02})
                {
                    std::vector<double> energies[2];
                    for (int k = 0; k < 2; ++k)
                    {
                        std::unique_ptr<CorvaneEngine> engines[2];
                        for (auto& e : engines)
                        {
                            e = MakeEngine(spillover, algo);
                            if (enabledBeforeTheFirstSample)
                            {
                                Set(e->slotA, [](SlotParams& p) { p.enable = false; });
                                Set(e->slotA, [](SlotParams& p) { p.enable = true; });
                            }
                        }
                        Noise noise;
                        energies[k] = BurstEnergies(*engines[0], *engines[1], Samples(k == 0 ? soon : 3.0),
                            [&](int) { return 0.001f * noise(); }, [](int, CorvaneEngine&) {}, windows);
                    }
                    for (std::size_t w = 0; w < windows.size(); ++w)
                    {
                        ASSERT_GT(energies[1][w], 0.0);
                        const double dB = 10.0 * std::log10(energies[0][w] / energies[1][w]);
                        std::ostringstream name;
                        name << (algo == kHall ? "Hall, " : "Spring, ") << (enabledBeforeTheFirstSample ? "engine switched on before the first sample, " : "")
                             << (spillover ? "with" : "without") << " spillover, burst " << soon << " s after a prepare, "
                             << windows[w].from << " to " << windows[w].to << " s after it";
                        EXPECT_NEAR(dB, 0.0, 3.0) << name.str();
                        std::cout << name.str() << ": " << dB << " dB\n";
                    }
                }
}

// What an algorithm hears of its input rises from nothing over 5 ms (240 samples) once it takes
// over: a new algorithm after a crossfade or a spillover switch, and an engine switched on after
// its tail ended or after it was off since the start while audio passed it. A cut would come
// back in its echoes.
TEST(HeardInput, WhatATakingOverAlgorithmHearsRisesOver5ms)
{
    struct Row
    {
        const char* name;
        std::function<void(SlotParams&)> setup;
        std::function<void(SlotParams&)> before; // 0.5 s before the change
        std::function<void(SlotParams&)> change;
        bool spillover;
    };
    const auto nothing = [](SlotParams&) {};
    const auto off = [](SlotParams& p) { p.enable = false; };
    const auto on = [](SlotParams& p) { p.enable = true; };
    const auto toHall = [](SlotParams& p) { p.algo = kHall; };
    const Row rows[] = {
        {"crossfade", nothing, nothing, toHall, false},
        {"spillover switch", nothing, nothing, toHall, true},
        {"enable after the tail ended", nothing, off, on, false},
        {"enable after off since the start", off, nothing, on, true},
    };
    for (const auto& row : rows)
    {
        auto slot = MakeSlot([&](SlotParams& p) {
            p.algo = kCathedral;
            p.tail = 0.0f;
            row.setup(p);
        });
        slot->SetSpillover(row.spillover, 80.0f, 800.0f);
        Noise noise;
        float l, r;
        const auto& pm = slot->presetManager;
        for (int n = 0; n < Samples(1.0); ++n)
        {
            if (n == Samples(0.5))
                Set(*slot, row.before);
            slot->Process(0.3f * noise(), 0.3f * noise(), l, r);
        }
        Set(*slot, row.change);
        // The algorithm takes over at the change, or when the crossfade's fade-out ends.
        const std::int32_t hall = corvane::kUiAlgoToPreset[kHall];
        const bool switches = pm.target == hall;
        int waited = 0;
        while (switches && pm.current != hall && waited < Samples(0.2))
        {
            slot->Process(0.3f * noise(), 0.3f * noise(), l, r);
            ++waited;
        }
        ASSERT_LT(waited, Samples(0.2)) << row.name;
        // From nothing (a switch at the top of a sample already takes its first step there).
        float was = pm.listen;
        ASSERT_LE(was, 1.0f / 240.0f + 1e-6f) << row.name;
        int rising = was > 0.0f ? 1 : 0;
        while (pm.listen < 1.0f && rising < 1000)
        {
            slot->Process(0.3f * noise(), 0.3f * noise(), l, r);
            ++rising;
            if (pm.listen < 1.0f)
            {
                ASSERT_NEAR(pm.listen - was, 1.0f / 240.0f, 1e-5f) << row.name << ", " << rising << " samples after it took over";
            }
            was = pm.listen;
        }
        EXPECT_NEAR(rising, 240, 1) << row.name;
    }
}

// Once its input has glided out (5 ms), a disabled engine's tail rings on what it heard before:
// a burst 10 ms after the disable leaves the tail exactly as it would be without it.
TEST(HeardInput, ADisabledEnginesTailHearsNothingNew)
{
    for (const float tail : {0.5f, 0.0f}) // a bypass tail, and the 5 ms fade without one
    {
        const auto settings = [tail](SlotParams& p) {
            p.algo = kCathedral;
            p.wet = 1.0f;
            p.tail = tail;
        };
        std::unique_ptr<corvane::CorvaneSlot> slots[2] = {MakeSlot(settings), MakeSlot(settings)};
        Noise noise;
        for (int n = 0; n < Samples(0.5); ++n)
        {
            const float x = 0.3f * noise();
            float l, r;
            for (auto& slot : slots)
                slot->Process(x, -x, l, r);
        }
        for (auto& slot : slots)
            Set(*slot, [](SlotParams& p) { p.enable = false; });
        float largest = 0.0f, difference = 0.0f;
        for (int n = 0; n < Samples(1.0); ++n)
        {
            const float x = n >= 480 && n < 1440 ? 0.5f * noise() : 0.0f;
            float l, r, tl, tr;
            slots[0]->Process(x, x, l, r);
            slots[1]->Process(0.0f, 0.0f, tl, tr);
            largest = std::fmax(largest, std::fabs(tl));
            difference = std::fmax(difference, std::fmax(std::fabs(l - x - tl), std::fabs(r - x - tr)));
        }
        if (tail > 0.0f)
        {
            EXPECT_GT(largest, 0.01f); // it rings
        }
        EXPECT_LT(difference, 1e-6f) << "tail " << tail; // the rounding of out - in
    }
}

// A disable without a tail fades the wet out over 5 ms; a later disable with a tail rings for
// the tail's time, whatever the earlier one left behind: -60 dB over 2.24 s (tail 0.5).
TEST(HeardInput, ATailAfterADisableWithoutOneRingsItsWholeTime)
{
    auto slot = MakeSlot([](SlotParams& p) {
        p.algo = kCathedral;
        p.wet = 1.0f;
        p.tail = 0.0f;
    });
    Noise noise;
    const auto play = [&](int samples) {
        float l, r;
        for (int n = 0; n < samples; ++n)
            slot->Process(0.3f * noise(), 0.3f * noise(), l, r);
    };
    play(Samples(0.5));
    Set(*slot, [](SlotParams& p) { p.enable = false; });
    play(Samples(0.1));
    Set(*slot, [](SlotParams& p) { p.enable = true; });
    play(Samples(1.0));
    Set(*slot, [](SlotParams& p) {
        p.tail = 0.5f;
        p.enable = false;
    });
    play(Samples(0.1));
    const double tailSeconds = 0.5 * std::sqrt(20.0);
    EXPECT_NEAR(slot->presetManager.bypassTailGain, std::pow(10.0, -3.0 * 0.1 / tailSeconds), 1e-3);
}

// The octave stage of engine A, after 0.2 s of a loud 1.2 kHz tone, is stopped (by `stop`);
// 1 s of silence later `actions` are taken at their sample offsets and silence plays on.
// A stage that starts to run again must sound exactly like one cleared just before.
TEST(HeardInput, AnOctaveStageStartingToRunPlaysNothingItHeldBefore)
{
    struct Action
    {
        int at;
        std::function<void(SlotParams&)> change;
    };
    struct Row
    {
        const char* name;
        std::function<void(SlotParams&)> stop;
        std::vector<Action> actions;
    };
    const auto octaveOff = [](SlotParams& p) { p.oct_enable = false; };
    const auto engineOff = [](SlotParams& p) { p.enable = false; };
    const Row rows[] = {
        {"one update turns the engine off and its octave on", octaveOff,
            {{0, [](SlotParams& p) { p.enable = false; p.oct_enable = true; }}}},
        {"octave on 2.5 ms after the engine was switched off", octaveOff,
            {{0, engineOff}, {120, [](SlotParams& p) { p.oct_enable = true; }}}},
        {"engine off with its octave on, dry level changed, engine on one block later", engineOff,
            {{0, [](SlotParams& p) { p.dry = 1.0f; }}, {128, [](SlotParams& p) { p.enable = true; }}}},
        {"engine on with its octave on", engineOff, {{0, [](SlotParams& p) { p.enable = true; }}}},
    };
    for (const auto& row : rows)
    {
        std::unique_ptr<CorvaneEngine> engines[2] = {std::make_unique<CorvaneEngine>(), std::make_unique<CorvaneEngine>()};
        for (auto& e : engines)
        {
            e->Init(kRate);
            Set(e->slotA, [](SlotParams& p) {
                p.wet = 1.0f;
                p.dry = 0.5f;
                p.oct_enable = true;
                p.oct_mode = 2;
            });
        }
        float l, r;
        for (int n = 0; n < Samples(0.2); ++n)
        {
            const float x = 0.9f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1200.0 * n / kRate));
            for (auto& e : engines)
                e->Process(x, x, l, r);
        }
        for (auto& e : engines)
            Set(e->slotA, row.stop);
        for (int n = 0; n < Samples(1.0); ++n)
            for (auto& e : engines)
                e->Process(0.0f, 0.0f, l, r);
        engines[1]->slotA.octaveProcessor.Restart(); // the twin

        float largest = 0.0f;
        for (int n = 0; n < Samples(0.5); ++n)
        {
            for (const auto& action : row.actions)
                if (action.at == n)
                    for (auto& e : engines)
                        Set(e->slotA, action.change);
            float tl, tr;
            engines[0]->Process(0.0f, 0.0f, l, r);
            engines[1]->Process(0.0f, 0.0f, tl, tr);
            largest = std::fmax(largest, std::fmax(std::fabs(l - tl), std::fabs(r - tr)));
        }
        EXPECT_EQ(largest, 0.0f) << row.name;
    }
}

// While its engine is off, the octave stage listens: its input blocks hold the last six
// input samples, so that when it starts, its delayed input has no hole.
TEST(HeardInput, AStageListensWhileItsEngineIsOff)
{
    auto slot = MakeSlot([](SlotParams& p) {
        p.oct_enable = true;
        p.tail = 0.0f;
        p.enable = false;
    });
    float l, r;
    for (int n = 0; n < Samples(0.1); ++n)
        slot->Process(0.0f, 0.0f, l, r);
    ASSERT_EQ(slot->path, corvane::CorvaneSlot::Path::Off);
    const int count = 1001; // not a multiple of the block of six
    for (int n = 0; n < count; ++n)
        slot->Process(0.001f * n, -0.001f * n, l, r);
    const auto& oct = slot->octaveProcessor;
    for (int k = 1; k <= 6; ++k)
    {
        const int at = (oct.blockPos - k + 6) % 6;
        EXPECT_EQ(oct.inLBlock[at], 0.001f * (count - k)) << k;
        EXPECT_EQ(oct.inRBlock[at], -0.001f * (count - k)) << k;
    }
}

} // namespace
