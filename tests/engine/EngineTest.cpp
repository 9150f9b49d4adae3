// Routing, balance, master stage, switching, spillover, gate and bypass tail.
#include "CorvaneEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr float kRate = 48000.0f;
constexpr int kCathedral = 3; // list index
constexpr int kSpring = 0;

corvane::SlotParams DryOnly()
{
    corvane::SlotParams p;
    p.algo = kCathedral;
    p.wet = 0.0f;
    p.dry = 1.0f;
    return p;
}

struct EngineFixture : ::testing::Test
{
    std::unique_ptr<corvane::CorvaneEngine> engine = std::make_unique<corvane::CorvaneEngine>();

    void Init(bool spillover = true)
    {
        engine->spillover = spillover;
        engine->slotA.spillover = spillover;
        engine->slotB.spillover = spillover;
        engine->Init(kRate);
    }

    void Update(const corvane::SlotParams& a, const corvane::SlotParams& b)
    {
        engine->slotA.UpdateParams(a);
        engine->slotB.UpdateParams(b);
    }

    void Run(int samples, float inL = 0.0f, float inR = 0.0f)
    {
        for (int i = 0; i < samples; ++i)
        {
            float l, r;
            engine->Process(inL, inR, l, r);
        }
    }
};

TEST_F(EngineFixture, ParallelDryOnlyIsUnityTimesMasterLevel)
{
    Init();
    Update(DryOnly(), DryOnly());
    engine->masterLevel = 1.5f;
    Run(5 * static_cast<int>(kRate)); // let the wet smoothers settle at 0
    for (int i = 0; i < 1000; ++i)
    {
        const float inL = 0.5f * std::sin(0.01f * i), inR = 0.25f;
        float l, r;
        engine->Process(inL, inR, l, r);
        ASSERT_NEAR(l, 1.5f * inL, 1e-6f);
        ASSERT_NEAR(r, 1.5f * inR, 1e-6f);
    }
}

TEST_F(EngineFixture, BalanceSendsAWetToOneSide)
{
    // Pan 1.0 is "R100": only the right channel carries A's wet; 0.0 only the left.
    for (const float pan : {1.0f, 0.0f})
    {
        Init();
        auto a = DryOnly();
        a.wet = 1.0f;
        a.dry = 0.0f;
        a.pan = pan;
        auto b = DryOnly();
        b.enable = false;
        b.tail = 0.0f;
        Update(a, b);
        Run(20000); // pan smoothing settles (0.001 per sample)
        float energy[2] = {};
        for (int i = 0; i < 20000; ++i)
        {
            float out[2];
            engine->Process(i % 1000 == 0 ? 1.0f : 0.0f, i % 1000 == 0 ? 1.0f : 0.0f, out[0], out[1]);
            energy[0] += out[0] * out[0];
            energy[1] += out[1] * out[1];
        }
        const int silent = pan > 0.5f ? 0 : 1;
        EXPECT_LT(energy[silent], 1e-6f * energy[1 - silent]) << "pan " << pan;
        EXPECT_GT(energy[1 - silent], 0.0f);
    }
}

TEST_F(EngineFixture, DisabledSlotWithoutTailAddsNothingAndSeriesPassesThrough)
{
    Init();
    auto a = DryOnly();
    a.enable = false;
    a.tail = 0.0f;
    a.wet = 1.0f;
    Update(a, a);
    engine->routing = 1;
    for (int i = 0; i < 2000; ++i)
    {
        const float in = std::sin(0.05f * i);
        float l, r;
        engine->Process(in, -in, l, r);
        ASSERT_EQ(l, in);
        ASSERT_EQ(r, -in);
    }
    engine->routing = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const float in = std::sin(0.05f * i);
        float l, r;
        engine->Process(in, -in, l, r);
        ASSERT_EQ(l, in);
        ASSERT_EQ(r, -in);
    }
}

TEST_F(EngineFixture, SlotParameterMapping)
{
    Init();
    auto& slot = engine->slotA;
    auto& pm = slot.presetManager;
    struct Row { int algo; int preset; };
    for (const Row row : {Row {-5, 1}, Row {0, 1}, Row {1, 3}, Row {3, 0}, Row {6, 6}, Row {12, 12}, Row {99, 12}})
    {
        auto p = DryOnly();
        p.algo = row.algo;
        slot.UpdateParams(p);
        EXPECT_EQ(pm.target, row.preset) << row.algo;
    }

    // Octave feedback is clamped, then scaled by 1.5; the mode is clamped to 0..2.
    auto p = DryOnly();
    for (const float fb : {1.0f, 3.0f})
    {
        p.oct_feedback = fb;
        p.oct_mode = 7;
        slot.UpdateParams(p);
        EXPECT_EQ(slot.octaveProcessor.feedback, 1.5f);
        EXPECT_EQ(slot.octaveProcessor.mode, 2);
    }

    // Only a changed high cut recomputes its coefficient; the low cut stays put.
    p = DryOnly();
    slot.UpdateParams(p);
    const float lowTarget = pm.lowCutTarget;
    p.highcut = 1.0f;
    slot.UpdateParams(p);
    EXPECT_FLOAT_EQ(pm.highCutTarget, 0.93664602f); // 500 Hz at 48 kHz: exp(-2 pi 500 / 48000)
    EXPECT_EQ(pm.lowCutTarget, lowTarget);
    pm.highCutTarget = 0.123f; // a repeat of the same value must not touch it
    slot.UpdateParams(p);
    EXPECT_EQ(pm.highCutTarget, 0.123f);
}

TEST_F(EngineFixture, CrossfadeTimingsWithoutSpillover)
{
    Init(false);
    auto p = DryOnly();
    p.wet = 0.5f;
    Update(p, p);
    Run(1000, 0.1f, 0.1f);
    auto& pm = engine->slotA.presetManager;
    ASSERT_EQ(pm.current, 0);
    ASSERT_EQ(pm.switchGain, 1.0f);

    p.algo = kSpring;
    engine->slotA.UpdateParams(p);
    int fadeOut = 0;
    while (pm.current != pm.target && fadeOut < 100000)
    {
        Run(1, 0.1f, 0.1f);
        ++fadeOut;
    }
    EXPECT_NEAR(fadeOut, 3840, 1); // 80 ms at 48 kHz
    EXPECT_EQ(pm.switchGain, 0.0f);
    int fadeIn = 0;
    while (pm.switchGain < 1.0f && fadeIn < 100000)
    {
        Run(1, 0.1f, 0.1f);
        ++fadeIn;
    }
    EXPECT_NEAR(fadeIn, 38400, 20); // 800 ms, less the f32 rounding of 38400 steps
    EXPECT_EQ(pm.spillGain, 0.0f);
}

TEST_F(EngineFixture, SpillStartsOnlyWithAValidCapture)
{
    Init(true);
    auto& pm = engine->slotA.presetManager;
    // Straight after Init nothing has been captured: the change starts no spill.
    auto p = DryOnly();
    p.wet = 1.0f;
    engine->slotA.UpdateParams(p);
    Run(1);
    EXPECT_EQ(pm.current, 0);
    EXPECT_EQ(pm.spillGain, 0.0f);

    // Once audio has run, a change switches at once and spills the old tail.
    Run(48000, 0.2f, -0.2f);
    ASSERT_EQ(pm.switchGain, 1.0f);
    p.algo = kSpring;
    engine->slotA.UpdateParams(p);
    Run(1, 0.2f, -0.2f);
    EXPECT_EQ(pm.current, 1);
    EXPECT_GT(pm.spillGain, 0.99f);
    EXPECT_EQ(pm.spillCounter, 1);
    EXPECT_LT(pm.switchGain, 0.01f);

    // The loop decays 60 dB over the tail time (800 ms) and then stops.
    Run(static_cast<int>(0.4f * kRate));
    EXPECT_NEAR(pm.spillGain, 0.0316f, 0.003f);
    Run(static_cast<int>(0.5f * kRate));
    EXPECT_EQ(pm.spillGain, 0.0f);
}

TEST_F(EngineFixture, GateClosesOnlyTheReverbInput)
{
    Init();
    auto p = DryOnly();
    p.wet = 1.0f;
    Update(p, p);
    auto& pm = engine->slotA.presetManager;
    Run(20000, 0.5f, 0.5f);
    EXPECT_GT(pm.gateGain, 0.99f);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 600000; ++i)
        engine->slotA.Process(0.00001f, 0.00001f, l, r);
    EXPECT_LT(pm.gateGain, 1e-9f);
    EXPECT_LT(pm.gateEnv, 0.000025f);
    EXPECT_NEAR(l, 0.00001f, 1e-9f); // the dry path is never gated
}

TEST_F(EngineFixture, BypassTailRingsOutAndHandsBackWithoutAJump)
{
    Init();
    auto p = DryOnly();
    p.wet = 1.0f;
    p.dry = 0.0f;
    p.tail = 0.5f;
    Update(p, p);
    Run(48000, 0.3f, -0.3f);

    auto& slot = engine->slotA;
    auto& pm = slot.presetManager;
    p.enable = false;
    slot.UpdateParams(p);
    EXPECT_EQ(pm.bypassTailGain, 1.0f);
    float energy = 0.0f;
    for (int i = 0; i < 2400; ++i)
    {
        float l, r;
        slot.Process(0.0f, 0.0f, l, r);
        energy += l * l + r * r;
    }
    EXPECT_GT(energy, 0.0f); // the disabled engine still rings
    const float tailGain = pm.bypassTailGain;
    ASSERT_GT(tailGain, 0.0f);

    p.enable = true;
    slot.UpdateParams(p);
    EXPECT_EQ(pm.bypassTailGain, 0.0f);
    EXPECT_NEAR(pm.switchGain, std::sqrt(tailGain), 1e-6f);
}

TEST_F(EngineFixture, DisablingWithoutTailResetsTheAlgorithm)
{
    Init();
    auto p = DryOnly();
    p.wet = 1.0f;
    p.tail = 0.0f;
    Update(p, p);
    Run(10000, 0.3f, -0.3f);
    auto& pm = engine->slotA.presetManager;
    const auto offset = presets::SnapshotOffset(presets::Cathedral);
    const auto bytes = presets::kStateBytes[presets::Cathedral];
    ASSERT_NE(0, std::memcmp(pm.algos[presets::Cathedral], pm.pristine.data() + offset, bytes));

    // Its wet fades out over 5 ms (240 samples at 48 kHz), with no cut: then it is reset.
    float before, unused;
    engine->slotA.Process(0.3f, -0.3f, before, unused);
    before -= 0.3f;
    p.enable = false;
    engine->slotA.UpdateParams(p);
    float wet[240];
    for (int i = 0; i < 240; ++i)
    {
        float l, r;
        engine->slotA.Process(0.3f, -0.3f, l, r);
        wet[i] = l - 0.3f;
        if (i < 239)
        {
            ASSERT_NE(0, std::memcmp(pm.algos[presets::Cathedral], pm.pristine.data() + offset, bytes)) << i;
        }
    }
    float largestStep = std::fabs(wet[0] - before);
    for (int i = 1; i < 240; ++i)
        largestStep = std::fmax(largestStep, std::fabs(wet[i] - wet[i - 1]));
    EXPECT_LT(largestStep, 0.02f * before);
    EXPECT_LT(std::fabs(wet[238]), 0.01f * before);
    EXPECT_EQ(wet[239], 0.0f);
    EXPECT_EQ(pm.bypassTailGain, 0.0f);
    EXPECT_EQ(0, std::memcmp(pm.algos[presets::Cathedral], pm.pristine.data() + offset, bytes));

    p.enable = true;
    engine->slotA.UpdateParams(p);
    EXPECT_EQ(pm.switchGain, 0.0f); // fades back in from silence
}

// The snapshot holds every algorithm object once, back to back.
static_assert(presets::kSnapshotBytes == [] {
    std::size_t sum = 0;
    for (auto b : presets::kStateBytes)
        sum += b;
    return sum;
}());

TEST(EngineSizes, InitSizesTheSnapshotOnceAndKeepsItsBuffers)
{
    auto slot = std::make_unique<corvane::CorvaneSlot>();
    slot->Init(kRate);
    EXPECT_EQ(slot->presetManager.pristine.size(), presets::kSnapshotBytes);
    // A second Init keeps the buffers it already has.
    const auto* capture = slot->presetManager.captureL.get();
    slot->Init(44100.0f);
    EXPECT_EQ(slot->presetManager.captureL.get(), capture);
    EXPECT_EQ(slot->presetManager.sampleRate, 44100.0f);
}

} // namespace
