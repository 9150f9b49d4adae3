// What the engine does at a change or a bad input sample: no step in the output
// when something switches, nothing non-finite that sticks.
#include "CorvaneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kBlock = 128;

using corvane::CorvaneEngine;

float Tone(long n, float rate = kRate, double hz = 440.0)
{
    return 0.5f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * n / rate));
}

struct Action
{
    std::string name;
    std::function<void(CorvaneEngine&)> setup;
    std::function<void(CorvaneEngine&)> act;
};

void SetSlot(corvane::CorvaneSlot& slot, const std::function<void(corvane::SlotParams&)>& change)
{
    auto p = slot.params;
    change(p);
    slot.UpdateParams(p);
}

std::unique_ptr<CorvaneEngine> MakeEngine(const Action& action, float rate = kRate)
{
    auto e = std::make_unique<CorvaneEngine>();
    e->Init(rate);
    corvane::SlotParams a, b;
    b.algo = 3;
    // Loud wet, quiet dry: a wet jump is not hidden under the dry tone.
    a.wet = b.wet = 1.0f;
    a.dry = b.dry = 0.5f;
    e->slotA.UpdateParams(a);
    e->slotB.UpdateParams(b);
    action.setup(*e);
    return e;
}

// Each action, taken at a block start on a steady 440 Hz tone (spillover on, the
// default). The tone is at a third of its period there, so a jump in any gain shows.
const std::vector<Action>& Actions()
{
    static const std::vector<Action> actions = {
        {"algorithm change with spillover", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.algo = 5; }); }},
        {"algorithm change in engine B with spillover, series", [](CorvaneEngine& e) { e.routing = 1; },
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.algo = 8; }); }},
        {"algorithm change without spillover", [](CorvaneEngine& e) { e.SetSpillover(false, 80.0f, 800.0f); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.algo = 5; }); }},
        {"engine off in parallel", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.enable = false; }); }},
        {"engine on in parallel", [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = false; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = true; }); }},
        {"parallel to series", [](CorvaneEngine&) {}, [](CorvaneEngine& e) { e.routing = 1; }},
        {"series to parallel", [](CorvaneEngine& e) { e.routing = 1; }, [](CorvaneEngine& e) { e.routing = 0; }},
        {"master bypass on", [](CorvaneEngine&) {}, [](CorvaneEngine& e) { e.masterBypass = true; }},
        {"master bypass off", [](CorvaneEngine& e) { e.masterBypass = true; },
            [](CorvaneEngine& e) { e.masterBypass = false; }},
        {"master level step", [](CorvaneEngine&) {}, [](CorvaneEngine& e) { e.masterLevel = 0.5f; }},
        {"octave on in engine A, down", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.oct_mode = 0; }); }},
        {"octave on in engine A, up", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.oct_mode = 1; }); }},
        {"octave on in engine B, dual, with feedback", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.oct_enable = true; p.oct_mode = 2; p.oct_feedback = 0.3f; }); }},
        {"octave on in engine A in series", [](CorvaneEngine& e) { e.routing = 1; },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.oct_feedback = 0.3f; }); }},
        {"engine A off in series", [](CorvaneEngine& e) { e.routing = 1; },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = false; }); }},
        {"engine A on in series", [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotA, [](auto& p) { p.enable = false; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = true; }); }},
        // Engine B's own dry gain (its dry level on, 1 off) glides with its share of the mix: at
        // dry 0, the whole of what B hears.
        {"engine B off in series, its dry at 0", [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotB, [](auto& p) { p.dry = 0.0f; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.enable = false; }); }},
        {"engine B on in series, its dry at 0",
            [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotB, [](auto& p) { p.dry = 0.0f; p.enable = false; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.enable = true; }); }},
        // Without spillover an engine switched off has no tail: its wet must still not stop at once.
        {"engine A off in parallel without spillover", [](CorvaneEngine& e) { e.SetSpillover(false, 80.0f, 800.0f); SetSlot(e.slotA, [](auto& p) { p.tail = 0.0f; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = false; }); }},
        // With its octave on, an engine's dry path is the stage's delayed one: switched on or
        // off, it glides to or from the plain input.
        {"engine A on with its octave on", [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.enable = false; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = true; }); }},
        {"engine A off with its octave on", [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = false; }); }},
        {"engine A on with its octave on, series",
            [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.enable = false; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = true; }); }},
        {"engine A off with its octave on, series", [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.enable = false; }); }},
        // Levels and the octave, each in series, where engine B's dry path passes engine A's
        // whole output. Hall (list index 7) has a wet trim far from 1: a dry level the
        // algorithm glided to by itself would reach the output partly as a step.
        {"dry level 0 to 1 in engine A, series", [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotA, [](auto& p) { p.algo = 7; p.dry = 0.0f; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.dry = 1.0f; }); }},
        {"octave off in engine B, series",
            [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotB, [](auto& p) { p.oct_enable = true; p.dry = 1.0f; p.wet = 0.5f; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.oct_enable = false; }); }},
        {"octave level 1 to 0 in engine B, series",
            [](CorvaneEngine& e) {
                e.routing = 1;
                SetSlot(e.slotB, [](auto& p) { p.oct_enable = true; p.oct_level = 1.0f; p.dry = 1.0f; p.wet = 0.5f; });
            },
            [](CorvaneEngine& e) { SetSlot(e.slotB, [](auto& p) { p.oct_level = 0.0f; }); }},
        {"octave on in engine A with its dry and wet moving", [](CorvaneEngine&) {},
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.dry = 1.0f; p.wet = 0.5f; }); }},
        // Engine A's glide reaches the output through engine B's octave stage, 5 samples late.
        {"octave on in engine A with engine B's octave on, series",
            [](CorvaneEngine& e) { e.routing = 1; SetSlot(e.slotB, [](auto& p) { p.oct_enable = true; }); },
            [](CorvaneEngine& e) { SetSlot(e.slotA, [](auto& p) { p.oct_enable = true; p.dry = 0.8f; }); }},
    };
    return actions;
}

// The octave stage switched on again after it has run (on, play, off, play, on), in
// every mode, in either engine, in parallel and in series. What it held when it was
// switched off must not reach the output as a step.
std::vector<Action> OctaveAgainActions(float rate = kRate)
{
    std::vector<Action> actions;
    const char* modes[] = {"down", "up", "dual"};
    for (int routing = 0; routing < 2; ++routing)
        for (int slot = 0; slot < 2; ++slot)
            for (int mode = 0; mode < 3; ++mode)
            {
                const auto setOctave = [slot, mode](CorvaneEngine& e, bool on) {
                    SetSlot(slot == 0 ? e.slotA : e.slotB, [mode, on](auto& p) {
                        p.oct_enable = on;
                        p.oct_mode = mode;
                        p.oct_feedback = 0.3f;
                    });
                };
                actions.push_back({std::string("octave on again in engine ") + (slot == 0 ? "A, " : "B, ") + modes[mode]
                        + (routing == 1 ? ", series" : ", parallel"),
                    [routing, setOctave, rate](CorvaneEngine& e) {
                        e.routing = routing;
                        setOctave(e, true);
                        // Switched off after 0.2 s of a loud 1.2 kHz tone: much for the stage to hold.
                        for (long n = 0; n < static_cast<long>(0.2f * rate); ++n)
                        {
                            const float x = 0.9f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 1200.0 * n / rate));
                            float l, r;
                            e.Process(x, x, l, r);
                        }
                        setOctave(e, false);
                    },
                    [setOctave](CorvaneEngine& e) { setOctave(e, true); }});
            }
    return actions;
}

// The engine and octave switches, whose glides last 5 ms at any rate: at 192 kHz a cut that
// lasts a sample is four times shorter than at 48 kHz and stands out of the tone's own steps,
// and a cut in what a reverb hears stands out of its echoes' smooth second difference.
// Algorithm switches too: the new algorithm hears its input glide in from where it takes over.
std::vector<Action> EngineAndOctaveSwitches(float rate)
{
    const auto has = [](const std::string& name, const char* word) { return name.find(word) != std::string::npos; };
    std::vector<Action> rows;
    for (const Action& action : Actions())
        if (((has(action.name, "engine") || has(action.name, "octave")) && (has(action.name, " on") || has(action.name, " off")))
            || has(action.name, "algorithm change"))
            rows.push_back(action);
    for (auto& action : OctaveAgainActions(rate))
        rows.push_back(std::move(action));
    return rows;
}

// The largest sample-to-sample step may not exceed twice the largest step of the
// steady sound on either side of the change, nor the largest second difference in the
// 256 samples from it three times the steady one (a single sample off the path), nor the
// largest second difference from there to 400 ms three times that of the steady sound
// before and a second after the change (a cut in what a reverb hears comes back in its
// echoes). Once the ramps are over, the output is exactly that of a twin engine that took
// the same change in one sample. Above 48 kHz, with every length scaled, the step and the
// echoes are held, not the first 256 samples (fades the switcher keeps in samples, such as the
// spill's 256, read high against a tone whose own second difference is 16 times smaller at
// 192 kHz), and the twin is not run.
void CheckTransitions(const std::vector<Action>& all, float rate, double toneHz = 440.0)
{
    const int scale = static_cast<int>(rate / kRate);
    const bool highRate = scale > 1;
    const int actionBlock = 452 * scale;
    // The steady sound after the change that the step and the first 256 samples are held to:
    // 250 to 380 ms after it.
    const int steadyAfterFrom = actionBlock + 98 * scale, steadyAfterTo = actionBlock + 148 * scale;
    const int blocks = 922 * scale;
    const int settledAfter = 4 * kBlock;      // longer than every ramp
    const long echoesEnd = 19200L * scale;    // 400 ms
    const long steadyAgain = 48000L * scale;  // a second after the change
    for (const Action& action : all)
    {
        auto engine = MakeEngine(action, rate);
        auto twin = highRate ? nullptr : MakeEngine(action, rate);
        float prev = 0.0f, steadyBefore = 0.0f, steadyAfter = 0.0f, atChange = 0.0f;
        float prevStep = 0.0f, steadyBend = 0.0f, bendAtChange = 0.0f;
        float steadyBendAgain = 0.0f, bendInEchoes = 0.0f;
        long n = 0;
        long firstDifference = -1;
        for (int b = 0; b < blocks; ++b)
        {
            if (b == actionBlock)
            {
                action.act(*engine);
                if (twin)
                {
                    action.act(*twin);
                    twin->FinishRamps();
                }
            }
            for (int i = 0; i < kBlock; ++i, ++n)
            {
                const float x = Tone(n, rate, toneHz);
                float l, r, tl = 0.0f, tr = 0.0f;
                engine->Process(x, x, l, r);
                if (twin)
                    twin->Process(x, x, tl, tr);
                const float signedStep = l - prev;
                const float step = std::fabs(signedStep);
                const float bend = std::fabs(signedStep - prevStep);
                prev = l;
                prevStep = signedStep;
                const long fromChange = n - static_cast<long>(actionBlock) * kBlock;
                if (fromChange >= 0 && fromChange < 256 * scale)
                    bendAtChange = std::fmax(bendAtChange, bend);
                else if (fromChange >= 256 * scale && fromChange < echoesEnd)
                    bendInEchoes = std::fmax(bendInEchoes, bend);
                if (b >= actionBlock - 150 * scale && b < actionBlock)
                    steadyBefore = std::fmax(steadyBefore, step);
                else if (b >= actionBlock && b < actionBlock + 50 * scale)
                    atChange = std::fmax(atChange, step);
                else if (b >= steadyAfterFrom && b < steadyAfterTo)
                    steadyAfter = std::fmax(steadyAfter, step);
                if ((b >= actionBlock - 150 * scale && b < actionBlock) || (b >= steadyAfterFrom && b < steadyAfterTo))
                    steadyBend = std::fmax(steadyBend, bend);
                if ((b >= actionBlock - 150 * scale && b < actionBlock) || fromChange >= steadyAgain)
                    steadyBendAgain = std::fmax(steadyBendAgain, bend);
                if (twin && b >= actionBlock && n >= static_cast<long>(actionBlock) * kBlock + settledAfter
                    && (l != tl || r != tr) && firstDifference < 0)
                    firstDifference = n;
            }
        }
        const float steady = std::fmax(steadyBefore, steadyAfter);
        EXPECT_LE(atChange, 2.0f * steady) << action.name << " at " << rate << " Hz: " << atChange / steady << " times the steady step";
        EXPECT_LE(bendInEchoes, 3.0f * steadyBendAgain) << action.name << " at " << rate << " Hz: "
                                                        << bendInEchoes / steadyBendAgain << " times the steady second difference in the echoes";
        if (highRate)
            continue;
        EXPECT_LE(bendAtChange, 3.0f * steadyBend)
            << action.name << ": " << bendAtChange / steadyBend << " times the steady second difference";
        // A routing ramp feeds engine B a blend of both paths, so its reverb state
        // differs from the twin's for good; the path itself is settled.
        const bool routing = action.name == "parallel to series" || action.name == "series to parallel";
        if (routing)
        {
            EXPECT_EQ(engine->routingNow, engine->routing) << action.name;
            EXPECT_EQ(engine->routingFade, 0.0f) << action.name;
        }
        else
        {
            EXPECT_EQ(firstDifference, -1) << action.name;
        }
    }
}

TEST(EngineTransitions, NoStepAtAChangeAndTheSameSettledOutput)
{
    std::vector<Action> all = Actions();
    for (auto& action : OctaveAgainActions())
        all.push_back(std::move(action));
    CheckTransitions(all, kRate);
}

TEST(EngineTransitions, NoStepAtAnEngineOrOctaveSwitchAt192kHz)
{
    CheckTransitions(EngineAndOctaveSwitches(192000.0f), 192000.0f);
}

// On a low tone (110 Hz), whose own second difference is 16 times smaller, a ramp that ends in
// a corner, or a reverb whose input cuts in at once, stands out; so does engine B's dry gain in
// series gliding on a straight line or faster than its 5 ms.
TEST(EngineTransitions, NoCornerOrCutOnALowTone)
{
    std::vector<Action> rows;
    for (const Action& action : Actions())
        if (action.name == "master bypass on" || action.name == "master bypass off" || action.name == "engine on in parallel"
            || action.name == "engine A on in series" || action.name == "engine B off in series, its dry at 0"
            || action.name == "engine B on in series, its dry at 0")
            rows.push_back(action);
    CheckTransitions(rows, kRate, 110.0);
}

// Bypass is the input exactly once its fade is over, and the slots stand still.
TEST(EngineTransitions, MasterBypassSettlesOnTheInputExactly)
{
    auto engine = std::make_unique<CorvaneEngine>();
    engine->Init(kRate);
    long n = 0;
    for (; n < 48000; ++n)
    {
        float l, r;
        engine->Process(Tone(n), Tone(n), l, r);
    }
    engine->masterBypass = true;
    engine->masterLevel = 0.25f; // not heard in bypass
    for (int i = 0; i < 256; ++i, ++n) // the 5 ms fade
    {
        float l, r;
        engine->Process(Tone(n), Tone(n), l, r);
    }
    const float gateEnv = engine->slotA.presetManager.gateEnv;
    const auto writeIndex = engine->slotB.presetManager.captureL->w;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 500; ++i, ++n)
    {
        const float inL = i == 7 ? bad : Tone(n), inR = -0.7f * Tone(n + 50);
        float l, r;
        engine->Process(inL, inR, l, r);
        ASSERT_TRUE(std::memcmp(&l, &inL, sizeof l) == 0) << i;
        ASSERT_EQ(r, inR) << i;
    }
    EXPECT_EQ(engine->slotA.presetManager.gateEnv, gateEnv);
    EXPECT_EQ(engine->slotB.presetManager.captureL->w, writeIndex);
}

// A NaN, a +inf and a -inf in one block enter as silence: every output sample stays
// finite, at the defaults and with every algorithm, octave off and on.
TEST(EngineTransitions, NonFiniteInputSamplesEnterAsSilence)
{
    const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()};
    for (int algo = -1; algo < 13; ++algo)
        for (bool octave : {false, true})
        {
            if (algo < 0 && octave)
                continue;
            auto engine = std::make_unique<CorvaneEngine>();
            engine->Init(kRate);
            if (algo >= 0) // -1: the defaults as they are
            {
                corvane::SlotParams p;
                p.algo = algo;
                p.oct_enable = octave;
                engine->slotA.UpdateParams(p);
                engine->slotB.UpdateParams(p);
            }
            int nonFinite = 0;
            for (long n = 0; n < 24000; ++n)
            {
                float inL = Tone(n), inR = Tone(n);
                if (n == 4800 + 10)
                    inL = bad[0];
                if (n == 4800 + 20)
                    inR = bad[1];
                if (n == 4800 + 30)
                    inL = inR = bad[2];
                float l, r;
                engine->Process(inL, inR, l, r);
                nonFinite += !std::isfinite(l) || !std::isfinite(r);
            }
            EXPECT_EQ(nonFinite, 0) << "algorithm " << algo << (octave ? " with octave" : "");
        }
}

TEST(EngineTransitions, FiniteOrSilenceKeepsEveryFiniteValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {0.0f, -0.0f, 1.0f, -3.0e38f, 1e-45f, std::numeric_limits<float>::max()})
        EXPECT_EQ(corvane::FiniteOrSilence(x), x);
    for (float x : {inf, -inf, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(corvane::FiniteOrSilence(x), 0.0f);
}

} // namespace
