#include "PluginProcessor.h"

#include "CorvanePresetManager.h"

namespace
{

enum class CcForm
{
    Continuous, // v / 127
    Switch      // off below 64, on from 64
};

struct CcTarget
{
    int controller;
    const char* parameterId; // a literal: the parameter tree finds it without building a string
    CcForm form;
};

constexpr CcTarget kControllerMap[] = {
    {7, "master_level", CcForm::Continuous},
    {14, "a_decay", CcForm::Continuous},
    {15, "a_pot1", CcForm::Continuous},
    {16, "a_pot2", CcForm::Continuous},
    {17, "a_wet", CcForm::Continuous},
    {18, "b_decay", CcForm::Continuous},
    {19, "b_pot1", CcForm::Continuous},
    {20, "b_pot2", CcForm::Continuous},
    {21, "b_wet", CcForm::Continuous},
    {22, "a_dry", CcForm::Continuous},
    {23, "b_dry", CcForm::Continuous},
    {102, "a_enable", CcForm::Switch},
    {103, "b_enable", CcForm::Switch},
    {104, "master_bypass", CcForm::Switch},
    {105, "routing", CcForm::Switch},
    {106, "spillover", CcForm::Switch},
};

} // namespace

void CorvaneAudioProcessor::processMidiMessage(const juce::MidiMessage& message)
{
    // Channel 0 (omni) takes everything; a selected channel also drops messages that
    // carry no channel at all.
    const int channel = static_cast<int>(globalParams[kMidiChannel]->load(std::memory_order_relaxed) + 0.5f);
    if (channel > 0 && message.getChannel() != channel)
        return;

    if (message.isProgramChange())
    {
        loadPresetByIndex(message.getProgramChangeNumber());
        return;
    }

    if (!message.isController())
        return;

    const int number = message.getControllerNumber();
    const int v = message.getControllerValue();
    for (const auto& target : kControllerMap)
    {
        if (target.controller != number)
            continue;
        if (auto* param = apvts.getParameter(target.parameterId))
        {
            // Values are normalised: CC 7 at 127 is the master level's top, a gain of 2.
            const float value = target.form == CcForm::Continuous ? static_cast<float>(v) / 127.0f
                                                                   : (v >= 64 ? 1.0f : 0.0f);
            param->setValueNotifyingHost(value);
        }
        return;
    }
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
