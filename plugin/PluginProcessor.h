#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "CorvaneEngine.h"
#include "ParameterTable.h"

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
