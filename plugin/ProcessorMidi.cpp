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
    // Programs 0..11 are the factory presets, 12 onwards the user's files in name order.
    // Both are applied here, in the order the messages came: the files were read and
    // parsed beforehand on the message thread.
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    const int numFactory = static_cast<int>(factory.size());
    if (index >= 0 && index < numFactory)
    {
        loadPreset(factory[static_cast<size_t>(index)], index);
        return;
    }

    const int fileIndex = index - numFactory;
    const auto& list = userPresets.latest();
    if (fileIndex < 0 || fileIndex >= list.count)
        return;
    const auto& entry = list.entries[static_cast<size_t>(fileIndex)];
    if (entry.loaded)
        loadUserPreset(entry, index);
}

void CorvaneAudioProcessor::refreshUserPresets()
{
    const auto files = corvane::PresetManager::getUserPresetFiles();
    const int count = juce::jmin(files.size(), corvane::UserPresetList::kMaxPresets);

    // Name, size and time of each file: a change to any of them means reading them again.
    juce::String listing;
    for (int i = 0; i < count; ++i)
    {
        const auto& file = files.getReference(i);
        listing << file.getFileName() << '/' << file.getSize() << '/'
                << file.getLastModificationTime().toMilliseconds() << '\n';
    }
    if (listing == userFolderListing)
        return;
    userFolderListing = listing;

    auto& next = userPresets.pending();
    userPresetNames.assign(static_cast<size_t>(count), {});
    for (int i = 0; i < count; ++i)
    {
        auto& entry = next.entries[static_cast<size_t>(i)];
        entry.preset = corvane::PresetData();
        entry.loaded = corvane::PresetManager::loadFromFile(files.getReference(i), entry.preset);
        entry.name.assign(entry.preset.name);
        if (entry.loaded)
            userPresetNames[static_cast<size_t>(i)] = entry.preset.name;
    }
    next.count = count;
    userPresets.publish();
}

juce::String CorvaneAudioProcessor::userPresetName(int fileIndex) const
{
    return fileIndex >= 0 && static_cast<size_t>(fileIndex) < userPresetNames.size()
               ? userPresetNames[static_cast<size_t>(fileIndex)]
               : juce::String();
}

// Loads are counted before and after, so the editor can tell the parameter changes a load
// makes from the user's own, though their notifications reach it later.
void CorvaneAudioProcessor::beginPresetLoad()
{
    loadsBegun.fetch_add(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void CorvaneAudioProcessor::endPresetLoad(int what)
{
    lastLoad.store(what, std::memory_order_relaxed);
    loadsDone.fetch_add(1, std::memory_order_release);
}

void CorvaneAudioProcessor::loadPreset(const corvane::PresetData& preset, int what)
{
    beginPresetLoad();
    corvane::PresetManager::applyPreset(preset, *this);
    endPresetLoad(what);
}

void CorvaneAudioProcessor::loadUserPreset(const corvane::UserPresetList::Entry& entry, int program)
{
    beginPresetLoad();
    corvane::PresetManager::applyPreset(entry.preset, *this);
    for (int i = 0; i < entry.name.length; ++i)
        loadedName[static_cast<size_t>(i)].store(entry.name.bytes[static_cast<size_t>(i)], std::memory_order_relaxed);
    loadedNameLength.store(entry.name.length, std::memory_order_relaxed);
    endPresetLoad(program);
}

juce::String CorvaneAudioProcessor::loadedUserPresetName() const
{
    std::array<char, corvane::UserPresetList::Name::kMaxBytes> bytes {};
    const int length = juce::jlimit(0, static_cast<int>(bytes.size()), loadedNameLength.load(std::memory_order_relaxed));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = loadedName[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    // Bytes read while a load was writing them may not be UTF-8; the caller throws them away.
    return juce::CharPointer_UTF8::isValidString(bytes.data(), length) ? juce::String::fromUTF8(bytes.data(), length)
                                                                       : juce::String();
}

void CorvaneAudioProcessor::noteStateRestored()
{
    beginPresetLoad();
    endPresetLoad(kLoadedState);
}

bool CorvaneAudioProcessor::noteFileSaved(const juce::String& name, const juce::File& file, std::uint32_t loadsSeen)
{
    // The settings were read before this: a load whose changes they saw has its begin seen here.
    std::atomic_thread_fence(std::memory_order_acquire);
    // Begun only if no load has begun since, in one step: a program change cannot slip in
    // between the check and the record. A load under way at the capture fails it too.
    auto expected = loadsSeen;
    if (! loadsBegun.compare_exchange_strong(expected, loadsSeen + 1, std::memory_order_acq_rel,
                                             std::memory_order_relaxed))
        return false;
    endPresetLoad(kLoadedFile);
    // Only this thread reads these, after the count it has just moved.
    importedPresetName = name;
    savedPresetFile = file;
    return true;
}

CorvaneAudioProcessor::PresetValues CorvaneAudioProcessor::presetParameterValues() const
{
    PresetValues values {};
    for (int i = 0; i < corvane::params::kNumParams; ++i)
        if (isPresetParameter(i))
            values[static_cast<size_t>(i)] = rawValueAt(i);
    return values;
}

std::optional<CorvaneAudioProcessor::PresetLoadSnapshot> CorvaneAudioProcessor::presetLoadSnapshot() const
{
    // Finished count, then what the load left, then the begun count: if the two counts
    // differ, a load was under way during the read.
    PresetLoadSnapshot snapshot;
    snapshot.loadsDone = presetLoadsDone();
    snapshot.what = lastPresetLoad();
    snapshot.presetValues = presetParameterValues();
    snapshot.userPresetName = loadedUserPresetName();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (presetLoadsBegun() != snapshot.loadsDone)
        return std::nullopt;
    return snapshot;
}

bool CorvaneAudioProcessor::isPresetParameter(int hostIndex)
{
    using corvane::params::kGlobalParams;
    if (hostIndex < 0 || hostIndex >= corvane::params::kNumParams)
        return false;
    const int global = hostIndex - 2 * corvane::params::kNumEngineParams;
    return global < 0 || kGlobalParams[global].record.exists();
}
