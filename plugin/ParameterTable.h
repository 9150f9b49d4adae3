#pragma once

#include "CorvaneEngine.h"
#include "CorvanePresetManager.h"

#include <array>
#include <iterator>
#include <cstdint>

// The 45 parameters, described once. The layout, the cached pointers, the per-block
// transfer, the MIDI map, preset apply/capture and the preset file keys all read these
// rows, so a parameter is added or changed in one place.
namespace corvane::params
{

enum class Kind
{
    Bool,
    Choice,
    Float
};

enum class Items
{
    None,
    Algorithms,
    OctaveModes,
    RoutingModes,
    MidiChannels
};

struct FloatRange
{
    float start = 0.0f;
    float end = 1.0f;
    float interval = 0.001f;
};

// A bool, int or float member of a record. The parameter side is always the real
// (denormalised) float: a bool reads as on above 0.5, an int as the nearest index.
template <typename Record>
struct Field
{
    float Record::*asFloat = nullptr;
    bool Record::*asBool = nullptr;
    std::int32_t Record::*asInt = nullptr;

    constexpr Field() = default;
    constexpr Field(float Record::*m) : asFloat(m) {}
    constexpr Field(bool Record::*m) : asBool(m) {}
    constexpr Field(std::int32_t Record::*m) : asInt(m) {}

    constexpr bool exists() const { return asFloat != nullptr || asBool != nullptr || asInt != nullptr; }

    void set(Record& record, float value) const
    {
        if (asFloat != nullptr)
            record.*asFloat = value;
        else if (asBool != nullptr)
            record.*asBool = value > 0.5f;
        else if (asInt != nullptr)
            record.*asInt = static_cast<std::int32_t>(value + 0.5f);
    }

    float get(const Record& record) const
    {
        if (asFloat != nullptr)
            return record.*asFloat;
        if (asBool != nullptr)
            return record.*asBool ? 1.0f : 0.0f;
        return asInt != nullptr ? static_cast<float>(record.*asInt) : 0.0f;
    }
};

// One field of an engine: its parameter (ID suffix after "a_"/"b_"), where the value goes
// in SlotParams, and where it lives in a preset record and file. The record-only "tail"
// row has no parameter: the per-block transfer derives it from the spill tail time.
struct EngineField
{
    const char* suffix; // nullptr: no parameter
    const char* displaySuffix;
    Kind kind;
    Items items;
    FloatRange range;
    float defaultValue;
    std::array<int, 2> controllers; // MIDI CC for engine A and B; 0 for none
    Field<SlotParams> slot;
    const char* key; // key in the engine object, or in its "octave" object
    Field<EnginePresetData> record;
    Field<OctavePresetData> octave;

    constexpr bool isParameter() const { return suffix != nullptr; }
    constexpr bool inOctaveObject() const { return octave.exists(); }
};

constexpr FloatRange kUnit {};

// Record and file order; the parameters' host order is the same with "tail" left out.
inline constexpr EngineField kEngineFields[] = {
    {"enable", " Enable", Kind::Bool, Items::None, kUnit, 1.0f, {102, 103}, &SlotParams::enable, "enabled", &EnginePresetData::enabled, {}},
    {"algo", " Algorithm", Kind::Choice, Items::Algorithms, kUnit, 0.0f, {0, 0}, &SlotParams::algo, "algo", &EnginePresetData::algo, {}},
    {"decay", " Decay", Kind::Float, Items::None, kUnit, 0.5f, {14, 18}, &SlotParams::decay, "decay", &EnginePresetData::decay, {}},
    {"pot1", " Pot 1", Kind::Float, Items::None, kUnit, 0.5f, {15, 19}, &SlotParams::pot1, "pot1", &EnginePresetData::pot1, {}},
    {"pot2", " Pot 2", Kind::Float, Items::None, kUnit, 0.5f, {16, 20}, &SlotParams::pot2, "pot2", &EnginePresetData::pot2, {}},
    {"wet", " Wet", Kind::Float, Items::None, kUnit, 0.5f, {17, 21}, &SlotParams::wet, "wet", &EnginePresetData::wet, {}},
    {"dry", " Dry", Kind::Float, Items::None, kUnit, 1.0f, {22, 23}, &SlotParams::dry, "dry", &EnginePresetData::dry, {}},
    {"predelay", " Pre-Delay", Kind::Float, Items::None, kUnit, 0.0f, {0, 0}, &SlotParams::predelay, "predelay", &EnginePresetData::predelay, {}},
    {"damping", " Damping", Kind::Float, Items::None, kUnit, 0.5f, {0, 0}, &SlotParams::damping, "damping", &EnginePresetData::damping, {}},
    {"lowcut", " Low Cut", Kind::Float, Items::None, kUnit, 0.0f, {0, 0}, &SlotParams::lowcut, "lowcut", &EnginePresetData::lowcut, {}},
    {"highcut", " High Cut", Kind::Float, Items::None, kUnit, 0.0f, {0, 0}, &SlotParams::highcut, "highcut", &EnginePresetData::highcut, {}},
    {nullptr, nullptr, Kind::Float, Items::None, kUnit, 0.5f, {0, 0}, &SlotParams::tail, "tail", &EnginePresetData::tail, {}},
    {"pan", " Pan", Kind::Float, Items::None, kUnit, 0.5f, {0, 0}, &SlotParams::pan, "pan", &EnginePresetData::pan, {}},
    {"ext_feedback", " Feedback", Kind::Float, Items::None, kUnit, 0.45f, {0, 0}, &SlotParams::ext_feedback, "ext_feedback", &EnginePresetData::ext_feedback, {}},
    {"ext_lowend", " Low End", Kind::Float, Items::None, kUnit, 0.8f, {0, 0}, &SlotParams::ext_lowend, "ext_lowend", &EnginePresetData::ext_lowend, {}},
    {"oct_enable", " Octave Enable", Kind::Bool, Items::None, kUnit, 0.0f, {0, 0}, &SlotParams::oct_enable, "enabled", {}, &OctavePresetData::enabled},
    {"oct_mode", " Octave Mode", Kind::Choice, Items::OctaveModes, kUnit, 1.0f, {0, 0}, &SlotParams::oct_mode, "mode", {}, &OctavePresetData::mode},
    {"oct_level", " Octave Level", Kind::Float, Items::None, kUnit, 0.5f, {0, 0}, &SlotParams::oct_level, "level", {}, &OctavePresetData::level},
    {"oct_dry", " Octave Dry", Kind::Float, Items::None, kUnit, 1.0f, {0, 0}, &SlotParams::oct_dry, "dry", {}, &OctavePresetData::dry},
    {"oct_feedback", " Octave Feedback", Kind::Float, Items::None, kUnit, 0.0f, {0, 0}, &SlotParams::oct_feedback, "feedback", {}, &OctavePresetData::feedback},
};

struct EngineIdentity
{
    const char* idPrefix;
    const char* namePrefix;
    int defaultAlgorithm; // the "algo" row's default differs between the engines
};

inline constexpr EngineIdentity kEngines[] = {{"a_", "Rev A", 0}, {"b_", "Rev B", 3}};

// The seven global parameters; `record` is where a preset keeps the value (if it does)
// and `key` its name in a preset file.
struct GlobalParam
{
    const char* id;
    const char* name;
    Kind kind;
    Items items;
    FloatRange range;
    float defaultValue;
    int controller; // 0 for none
    const char* key;
    Field<PresetData> record;
};

inline constexpr GlobalParam kGlobalParams[] = {
    {"routing", "Routing", Kind::Choice, Items::RoutingModes, kUnit, 0.0f, 105, "routing", &PresetData::routing},
    {"spillover", "Spillover", Kind::Bool, Items::None, kUnit, 1.0f, 106, "spillover", &PresetData::spillover},
    {"spill_fade_in", "Spillover Fade-In", Kind::Float, Items::None, {5.0f, 1000.0f, 1.0f}, 80.0f, 0, nullptr, {}},
    {"spill_tail_ms", "Spillover Tail Drain", Kind::Float, Items::None, {500.0f, 10000.0f, 10.0f}, 800.0f, 0, nullptr, {}},
    {"midi_channel", "MIDI Channel", Kind::Choice, Items::MidiChannels, kUnit, 0.0f, 0, nullptr, {}},
    {"master_bypass", "Master Bypass", Kind::Bool, Items::None, kUnit, 0.0f, 104, nullptr, {}},
    {"master_level", "Master Level", Kind::Float, Items::None, {0.0f, 2.0f, 0.01f}, 1.0f, 7, "masterLevel", &PresetData::masterLevel},
};

constexpr int kNumEngineFields = static_cast<int>(std::size(kEngineFields));
constexpr int kNumGlobalParams = static_cast<int>(std::size(kGlobalParams));

constexpr int countEngineParams()
{
    int n = 0;
    for (const auto& f : kEngineFields)
        n += f.isParameter() ? 1 : 0;
    return n;
}

constexpr int kNumEngineParams = countEngineParams();
constexpr int kNumParams = 2 * kNumEngineParams + kNumGlobalParams;
static_assert(kNumEngineParams == 19 && kNumParams == 45);

// Host position of each engine field's parameter for engine A (add kNumEngineParams for
// engine B); -1 for the record-only field.
inline constexpr auto kEngineParamOffset = [] {
    std::array<int, kNumEngineFields> offsets {};
    int next = 0;
    for (int i = 0; i < kNumEngineFields; ++i)
        offsets[static_cast<size_t>(i)] = kEngineFields[i].isParameter() ? next++ : -1;
    return offsets;
}();

constexpr int engineParamIndex(int engine, int field)
{
    return engine * kNumEngineParams + kEngineParamOffset[static_cast<size_t>(field)];
}

constexpr bool sameText(const char* a, const char* b)
{
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr int globalIndex(const char* id)
{
    for (int g = 0; g < kNumGlobalParams; ++g)
        if (sameText(kGlobalParams[g].id, id))
            return 2 * kNumEngineParams + g;
    return -1;
}

// Host positions the processor reads by name.
constexpr int kRouting = globalIndex("routing");
constexpr int kSpillover = globalIndex("spillover");
constexpr int kSpillFadeIn = globalIndex("spill_fade_in");
constexpr int kSpillTailMs = globalIndex("spill_tail_ms");
constexpr int kMidiChannel = globalIndex("midi_channel");
constexpr int kMasterBypass = globalIndex("master_bypass");
constexpr int kMasterLevel = globalIndex("master_level");
static_assert(kRouting >= 0 && kSpillover >= 0 && kSpillFadeIn >= 0 && kSpillTailMs >= 0 && kMidiChannel >= 0
              && kMasterBypass >= 0 && kMasterLevel >= 0);

enum class CcForm : std::uint8_t
{
    None,
    Continuous, // v / 127
    Switch      // off below 64, on from 64
};

struct ControllerTarget
{
    std::int8_t parameter = -1; // host position
    CcForm form = CcForm::None;
};

// Controller number -> parameter, filled at compile time from the rows above. Floats
// follow the controller's value; switches and choices flip at the middle.
inline constexpr auto kControllerMap = [] {
    std::array<ControllerTarget, 128> map {};
    auto formOf = [](Kind kind) { return kind == Kind::Float ? CcForm::Continuous : CcForm::Switch; };
    for (int e = 0; e < 2; ++e)
        for (int f = 0; f < kNumEngineFields; ++f)
            if (const int cc = kEngineFields[f].controllers[static_cast<size_t>(e)]; cc > 0)
                map[static_cast<size_t>(cc)] = {static_cast<std::int8_t>(engineParamIndex(e, f)), formOf(kEngineFields[f].kind)};
    for (int g = 0; g < kNumGlobalParams; ++g)
        if (const int cc = kGlobalParams[g].controller; cc > 0)
            map[static_cast<size_t>(cc)] = {static_cast<std::int8_t>(2 * kNumEngineParams + g), formOf(kGlobalParams[g].kind)};
    return map;
}();

// The 45 full IDs in host order, built once.
const std::array<juce::String, kNumParams>& parameterIds();

} // namespace corvane::params
