#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CorvaneEngine.h"
#include "ParameterTable.h"
#include "UserPresetList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The plug-in: 45 parameters, the MIDI map, the plug-in state, and the dual
// reverb engine rendered in place once per block.
class CorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    CorvaneAudioProcessor();
    ~CorvaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static const juce::StringArray algorithmNames;
    static const juce::StringArray octaveModes;
    static const juce::StringArray routingModes;
    static const juce::StringArray midiChannelNames;

    static juce::String getPot1Label(int algorithm);
    static juce::String getPot2Label(int algorithm);

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int) override;
    const juce::String getProgramName(int) override;
    void changeProgramName(int, const juce::String&) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // MIDI control and program changes; called from processBlock on the audio thread.
    void processMidiMessage(const juce::MidiMessage& message);
    void loadPresetByIndex(int index);

    // Reads the user's preset files again when the folder's listing has changed, and hands
    // the parsed list to the audio thread. Message thread; a timer calls it every half
    // second, and the editor after writing a file.
    void refreshUserPresets();
    // The name inside the user file a program change reaches (program 12 + fileIndex), as
    // last read; empty when there is none. Message thread.
    juce::String userPresetName(int fileIndex) const;

    // What the last preset load was, for the editor's preset line: a program number
    // (0..127, factory or user file), a restored state, or a file the editor imported.
    static constexpr int kLoadedNothing = -1;
    static constexpr int kLoadedState = 128;
    static constexpr int kLoadedFile = 129;

    // The raw values of the 41 preset parameters; the others read 0.
    using PresetValues = std::array<float, corvane::params::kNumParams>;
    PresetValues presetParameterValues() const;

    // The last preset load as it left things: what it was, the user file's name carried with
    // it (the folder may have been read again since), and the preset parameters' values.
    struct PresetLoadSnapshot
    {
        std::uint32_t loadsDone = 0;
        int what = kLoadedNothing;
        juce::String userPresetName;
        PresetValues presetValues {};
    };
    // Nothing while a load is under way, or when one began while it was read: a half-written
    // name or half-applied settings are never handed out. Look again later. Message thread.
    std::optional<PresetLoadSnapshot> presetLoadSnapshot() const;

    // Applies a preset and records the load as `what`. Runs on the audio thread (program
    // changes) and on the message thread (the editor's actions); it takes no lock.
    void loadPreset(const corvane::PresetData& preset, int what);
    // Records a state restored by the host; called once the state is applied.
    void noteStateRestored();
    // Records a preset the editor has just saved with Save as as a file load: the settings
    // are that file's now. `loadsSeen` is presetLoadsDone() read before the settings were
    // captured: if a load has begun since, it has the sound and stays the loaded preset, and
    // nothing is recorded. Returns whether the file was recorded. Message thread.
    bool noteFileSaved(const juce::String& name, const juce::File& file, std::uint32_t loadsSeen);
    // Loads begun and finished so far: while they differ a load is under way.
    std::uint32_t presetLoadsBegun() const { return loadsBegun.load(std::memory_order_relaxed); }
    std::uint32_t presetLoadsDone() const { return loadsDone.load(std::memory_order_acquire); }
    int lastPresetLoad() const { return lastLoad.load(std::memory_order_relaxed); }
    // The preset behind the last kLoadedFile load (message thread): its own name, and the
    // file it was saved to when Save as made it, which Save writes again; empty after an
    // Import, whose file was chosen to read, not to write.
    juce::String importedPresetName;
    juce::File savedPresetFile;

    // True for the 41 parameters a preset holds (both engines, routing, spillover, level).
    static bool isPresetParameter(int hostIndex);

    juce::AudioProcessorValueTreeState apvts;
    corvane::CorvaneEngine engine;

    // The parameter at a host position (0..44, the order of corvane::params), cached at
    // construction so that nothing on the audio thread looks a parameter up by name.
    juce::RangedAudioParameter& parameterAt(int hostIndex) const;
    float rawValueAt(int hostIndex) const;

private:
    using RawValue = std::atomic<float>*;

    void updateEngineParams();
    corvane::SlotParams readSlotParams(int engineIndex, float tail);
    // The value to hand the engine: a non-finite one is replaced by the last finite value.
    float transferValue(int hostIndex);

    std::array<RawValue, corvane::params::kNumParams> rawValues {};
    std::array<juce::RangedAudioParameter*, corvane::params::kNumParams> parameters {};
    // Last finite value of each parameter handed to the engine (audio thread only).
    std::array<float, corvane::params::kNumParams> lastTransferred {};

    // Until the first prepareToPlay the engine has no algorithms to run.
    bool prepared = false;

    void beginPresetLoad();
    void endPresetLoad(int what);
    void loadUserPreset(const corvane::UserPresetList::Entry& entry, int program);
    // May be half written while a load is under way: presetLoadSnapshot checks.
    juce::String loadedUserPresetName() const;

    std::atomic<std::uint32_t> loadsBegun {0};
    std::atomic<std::uint32_t> loadsDone {0};
    std::atomic<int> lastLoad {kLoadedNothing};
    // Written by a user file's load on the audio thread, between the two counts.
    std::array<std::atomic<char>, corvane::UserPresetList::Name::kMaxBytes> loadedName {};
    std::atomic<int> loadedNameLength {0};

    corvane::UserPresetList userPresets;
    // The folder listing the published list was read from, and the names in it (message thread).
    juce::String userFolderListing;
    std::vector<juce::String> userPresetNames;

    struct UserPresetWatcher : juce::Timer
    {
        explicit UserPresetWatcher(CorvaneAudioProcessor& p) : owner(p) {}
        void timerCallback() override { owner.refreshUserPresets(); }
        CorvaneAudioProcessor& owner;
    };
    UserPresetWatcher userPresetWatcher {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvaneAudioProcessor)
};
