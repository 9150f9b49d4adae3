#include "PluginProcessor.h"

#include "CorvanePresetManager.h"

void CorvaneAudioProcessor::processMidiMessage(const juce::MidiMessage& message)
{
    // Channel 0 (omni) takes everything; a selected channel also drops messages that
    // carry no channel at all.
    const int channel = static_cast<int>(rawValueAt(corvane::params::kMidiChannel) + 0.5f);
    if (channel > 0 && message.getChannel() != channel)
        return;

    if (message.isProgramChange())
    {
        loadPresetByIndex(message.getProgramChangeNumber());
        return;
    }

    if (!message.isController())
        return;

    // The controller map is an array indexed by controller number, built at compile time.
    const auto& target = corvane::params::kControllerMap[static_cast<size_t>(message.getControllerNumber() & 127)];
    if (target.form == corvane::params::CcForm::None)
        return;

    // Values are normalised: CC 7 at 127 is the master level's top, a gain of 2.
    const int v = message.getControllerValue();
    const float value = target.form == corvane::params::CcForm::Continuous ? static_cast<float>(v) / 127.0f
                                                                           : (v >= 64 ? 1.0f : 0.0f);
    parameterAt(target.parameter).setValueNotifyingHost(value);
}

void CorvaneAudioProcessor::loadPresetByIndex(int index)
{
    // Programs 0..11 are the factory presets, 12 onwards the user's files in the order the
    // folder lists them.
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    const int numFactory = static_cast<int>(factory.size());
    if (index >= 0 && index < numFactory)
    {
        // The latest program change wins over a user file still waiting to load.
        pendingUserPreset.store(-1, std::memory_order_release);
        corvane::PresetManager::applyPreset(factory[static_cast<size_t>(index)], *this);
        return;
    }

    // User files are read on the message thread; the latest request wins.
    const int fileIndex = index - numFactory;
    if (fileIndex >= 0)
        pendingUserPreset.store(fileIndex, std::memory_order_release);
}

void CorvaneAudioProcessor::applyPendingUserPreset()
{
    const int fileIndex = pendingUserPreset.exchange(-1, std::memory_order_acq_rel);
    if (fileIndex < 0)
        return;

    const auto files = corvane::PresetManager::getPresetsDirectory().findChildFiles(
        juce::File::findFiles, false, "*.corvane");
    if (fileIndex >= files.size())
        return;

    corvane::PresetData preset;
    if (corvane::PresetManager::loadFromFile(files.getReference(fileIndex), preset))
        corvane::PresetManager::applyPreset(preset, *this);
}
