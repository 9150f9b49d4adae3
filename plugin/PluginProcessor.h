#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CorvaneEngine.h"

#include <array>
#include <atomic>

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

    // Loads the user preset file that a program change asked for. Runs on the message
    // thread (from a timer), because reading files would stall the audio thread.
    void applyPendingUserPreset();

    juce::AudioProcessorValueTreeState apvts;
    corvane::CorvaneEngine engine;

private:
    // Per-engine parameters in host order; the same order indexes the cached pointers.
    enum EngineParam
    {
        kEnable, kAlgo, kDecay, kPot1, kPot2, kWet, kDry, kPredelay, kDamping, kLowCut, kHighCut,
        kPan, kExtFeedback, kExtLowEnd, kOctEnable, kOctMode, kOctLevel, kOctDry, kOctFeedback,
        kNumEngineParams
    };

    enum GlobalParam
    {
        kRouting, kSpillover, kSpillFadeIn, kSpillTailMs, kMidiChannel, kMasterBypass, kMasterLevel,
        kNumGlobalParams
    };

    using RawValue = std::atomic<float>*;

    void updateEngineParams();
    corvane::SlotParams readSlotParams(const std::array<RawValue, kNumEngineParams>& p, float tail) const;

    // Looked up once here, so a block never searches parameters by name.
    std::array<std::array<RawValue, kNumEngineParams>, 2> engineParams {};
    std::array<RawValue, kNumGlobalParams> globalParams {};

    // Until the first prepareToPlay the engine has no algorithms to run.
    bool prepared = false;

    // Index into the user's preset files requested from the audio thread; -1 for none.
    std::atomic<int> pendingUserPreset {-1};

    struct UserPresetLoader : juce::Timer
    {
        explicit UserPresetLoader(CorvaneAudioProcessor& p) : owner(p) {}
        void timerCallback() override { owner.applyPendingUserPreset(); }
        CorvaneAudioProcessor& owner;
    };
    UserPresetLoader userPresetLoader {*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvaneAudioProcessor)
};
