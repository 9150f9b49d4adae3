#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class CorvaneAudioProcessor;

namespace corvane
{

// The octave section of one engine (parameters "oct_enable" .. "oct_feedback").
struct OctavePresetData
{
    bool enabled = false;
    int mode = 1; // 0 down, 1 up, 2 dual
    float level = 0.5f;
    float dry = 1.0f;
    float feedback = 0.0f;

    bool operator==(const OctavePresetData& other) const;
    bool operator!=(const OctavePresetData& other) const { return !(*this == other); }
};

// One engine's settings; the field names are the keys of an engine object in a preset file.
struct EnginePresetData
{
    bool enabled = true;
    int algo = 0; // Spring, for both engines (the "b_algo" parameter itself starts at Cathedral)
    float decay = 0.5f;
    float pot1 = 0.5f;
    float pot2 = 0.5f;
    float wet = 0.5f;
    float dry = 1.0f;
    float predelay = 0.0f;
    float damping = 0.5f;
    float lowcut = 0.0f;
    float highcut = 0.0f;
    float tail = 0.5f; // kept in files, never applied to a parameter
    float pan = 0.5f;
    float ext_feedback = 0.45f;
    float ext_lowend = 0.8f;
    OctavePresetData octave;

    bool operator==(const EnginePresetData& other) const;
    bool operator!=(const EnginePresetData& other) const { return !(*this == other); }
};

// A complete sound: both engines plus routing, spillover and master level.
struct PresetData
{
    juce::String name;
    juce::String author = "KYX Effects";
    juce::String description;
    int routing = 0; // 0 parallel, 1 series
    bool spillover = true;
    float masterLevel = 1.0f; // linear gain 0..2
    EnginePresetData engineA;
    EnginePresetData engineB;

    bool operator==(const PresetData& other) const;
    bool operator!=(const PresetData& other) const { return !(*this == other); }
};

class PresetManager
{
public:
    // Preset text larger or nested deeper than this is refused before parsing: a real
    // preset is under 2 KB and three levels deep, and the JSON parser recurses per level.
    // The size limit holds for a file's bytes and for its text read as UTF-8; Save refuses a
    // preset whose file would be over it, so every file it writes loads back.
    static constexpr int kMaxPresetBytes = 256 * 1024;
    static constexpr int kMaxNestingDepth = 16;

    static juce::String serializeToJson(const PresetData& preset);
    static bool deserializeFromJson(const juce::String& json, PresetData& out);

    // On failure, whyNot (when given) receives a short sentence saying what went wrong.
    static bool saveToFile(const PresetData& preset, const juce::File& file, juce::String* whyNot = nullptr);
    static bool loadFromFile(const juce::File& file, PresetData& out, juce::String* whyNot = nullptr);

    static juce::File getPresetsDirectory();
    // The "*.corvane" files of the presets folder in program-change order: by name, letters
    // compared without case and the same in every locale; hidden files are left out. The
    // folder is not created when it is missing (the list is empty).
    static juce::Array<juce::File> getUserPresetFiles();
    // The presets folder's file for a preset name, reduced to a plain file name so that
    // no name can point outside the folder.
    static juce::File getPresetFile(const juce::String& presetName);

    static void applyPreset(const PresetData& preset, CorvaneAudioProcessor& processor);
    static PresetData captureCurrent(const juce::String& name, CorvaneAudioProcessor& processor);
    static const std::vector<PresetData>& getFactoryPresets();

    PresetManager() = delete;
};

} // namespace corvane
