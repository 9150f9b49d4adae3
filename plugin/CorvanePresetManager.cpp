#include "CorvanePresetManager.h"

#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "UntrustedText.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace corvane
{

bool OctavePresetData::operator==(const OctavePresetData& o) const
{
    return enabled == o.enabled && mode == o.mode && level == o.level && dry == o.dry && feedback == o.feedback;
}

bool EnginePresetData::operator==(const EnginePresetData& o) const
{
    return enabled == o.enabled && algo == o.algo && decay == o.decay && pot1 == o.pot1 && pot2 == o.pot2
           && wet == o.wet && dry == o.dry && predelay == o.predelay && damping == o.damping && lowcut == o.lowcut
           && highcut == o.highcut && tail == o.tail && pan == o.pan && ext_feedback == o.ext_feedback
           && ext_lowend == o.ext_lowend && octave == o.octave;
}

bool PresetData::operator==(const PresetData& o) const
{
    return name == o.name && author == o.author && description == o.description && routing == o.routing
           && spillover == o.spillover && masterLevel == o.masterLevel && engineA == o.engineA && engineB == o.engineB;
}

namespace
{

// ---- reading ----------------------------------------------------------------------------

const juce::var* findKey(const juce::DynamicObject& object, const char* key)
{
    const juce::Identifier id(key);
    return object.hasProperty(id) ? &object.getProperty(id) : nullptr;
}

// Objects and arrays have no sensible text or number (their text would be a memory
// address); such a value is skipped and the field keeps what it had.
bool isScalar(const juce::var& v)
{
    return !v.isObject() && !v.isBinaryData() && !v.isMethod();
}

void readText(const juce::DynamicObject& object, const char* key, juce::String& field)
{
    if (const auto* v = findKey(object, key); v != nullptr && isScalar(*v))
        field = v->toString();
}

void readBool(const juce::DynamicObject& object, const char* key, bool& field)
{
    if (const auto* v = findKey(object, key); v != nullptr && isScalar(*v))
        field = static_cast<bool>(*v);
}

float saturateToFloat(double d)
{
    constexpr double maxFloat = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(d, -maxFloat, maxFloat));
}

// NaN and infinity (from "1e999" or a string such as "nan") are dropped; a finite number
// beyond float range saturates, so only the parameter ranges ever limit a value.
bool readFloat(const juce::DynamicObject& object, const char* key, float& field)
{
    const auto* v = findKey(object, key);
    if (v == nullptr || !isScalar(*v))
        return false;
    const auto d = static_cast<double>(*v);
    if (!std::isfinite(d))
        return false;
    field = saturateToFloat(d);
    return true;
}

// Truncated toward zero; a number beyond int range saturates instead of overflowing.
void readInt(const juce::DynamicObject& object, const char* key, int& field)
{
    const auto* v = findKey(object, key);
    if (v == nullptr || !isScalar(*v))
        return;
    if (!v->isDouble() && !v->isInt64())
    {
        field = static_cast<int>(*v);
        return;
    }
    const auto d = std::trunc(static_cast<double>(*v));
    if (!std::isfinite(d))
        return;
    field = static_cast<int>(std::clamp(d, static_cast<double>(std::numeric_limits<int>::min()),
        static_cast<double>(std::numeric_limits<int>::max())));
}

template <typename Record>
void readField(const juce::DynamicObject& object, const char* key, const params::Field<Record>& field, Record& record)
{
    if (field.asBool != nullptr)
        readBool(object, key, record.*field.asBool);
    else if (field.asInt != nullptr)
        readInt(object, key, record.*field.asInt);
    else if (field.asFloat != nullptr)
        readFloat(object, key, record.*field.asFloat);
}

template <typename Record>
juce::var toVar(const params::Field<Record>& field, const Record& record)
{
    if (field.asBool != nullptr)
        return record.*field.asBool;
    if (field.asInt != nullptr)
        return record.*field.asInt;
    return static_cast<double>(record.*field.asFloat);
}

void readEnginePreset(const juce::var& value, EnginePresetData& engine)
{
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& field : params::kEngineFields)
        if (!field.inOctaveObject())
            readField(*object, field.key, field.record, engine);

    // Older files hold one wet/dry balance "mix": below the middle the wet rises with full
    // dry, above it the dry falls with full wet.
    float mix = 0.0f;
    if (findKey(*object, "wet") == nullptr && findKey(*object, "dry") == nullptr && readFloat(*object, "mix", mix))
    {
        if (mix <= 0.5f)
        {
            engine.wet = saturateToFloat(2.0 * mix);
            engine.dry = 1.0f;
        }
        else
        {
            engine.wet = 1.0f;
            engine.dry = saturateToFloat(2.0 * (1.0 - static_cast<double>(mix)));
        }
    }

    if (const auto* octaveValue = findKey(*object, "octave"))
        if (const auto* octave = octaveValue->getDynamicObject())
            for (const auto& field : params::kEngineFields)
                if (field.inOctaveObject())
                    readField(*octave, field.key, field.octave, engine.octave);
}

void fillEnginePreset(juce::DynamicObject* object, const EnginePresetData& engine)
{
    auto* octave = new juce::DynamicObject();
    for (const auto& field : params::kEngineFields)
    {
        if (field.inOctaveObject())
            octave->setProperty(field.key, toVar(field.octave, engine.octave));
        else
            object->setProperty(field.key, toVar(field.record, engine));
    }
    object->setProperty("octave", juce::var(octave));
}

// Only plain files are read: opening a pipe or a device would block or never end.
bool isRegularFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(file.getFullPathName().toStdString()), error);
}

} // namespace

juce::String PresetManager::serializeToJson(const PresetData& preset)
{
    juce::DynamicObject::Ptr root(new juce::DynamicObject());
    root->setProperty("device", "Corvane Reverb Quillane Series");
    root->setProperty("version", "1.0");
    root->setProperty("name", preset.name);
    root->setProperty("author", preset.author);
    root->setProperty("description", preset.description);
    for (const auto& global : params::kGlobalParams)
        if (global.key != nullptr)
            root->setProperty(global.key, toVar(global.record, preset));

    auto* engineA = new juce::DynamicObject();
    fillEnginePreset(engineA, preset.engineA);
    root->setProperty("engineA", juce::var(engineA));

    auto* engineB = new juce::DynamicObject();
    fillEnginePreset(engineB, preset.engineB);
    root->setProperty("engineB", juce::var(engineB));

    // Characters beyond U+FFFF are written as themselves, not as the surrogate pairs JUCE's
    // writer makes, so every reader (older versions included) reads them back whole.
    return untrusted::joinEscapedSurrogates(juce::JSON::toString(juce::var(root.get()), true, 15));
}

bool PresetManager::deserializeFromJson(const juce::String& json, PresetData& out)
{
    if (!untrusted::isShallowJson(json, PresetManager::kMaxPresetBytes, PresetManager::kMaxNestingDepth))
        return false;

    const auto parsed = juce::JSON::parse(untrusted::joinEscapedSurrogates(json));
    const auto* root = parsed.getDynamicObject();
    if (root == nullptr)
        return false;

    readText(*root, "name", out.name);
    readText(*root, "author", out.author);
    readText(*root, "description", out.description);
    for (const auto& global : params::kGlobalParams)
        if (global.key != nullptr)
            readField(*root, global.key, global.record, out);
    if (const auto* engineA = findKey(*root, "engineA"))
        readEnginePreset(*engineA, out.engineA);
    if (const auto* engineB = findKey(*root, "engineB"))
        readEnginePreset(*engineB, out.engineB);
    return true;
}

namespace
{

void say(juce::String* whyNot, const juce::String& text)
{
    if (whyNot != nullptr)
        *whyNot = text;
}

// Why a write into `file` failed, from what the file system shows afterwards; `error` is
// the system's own text for the failure, used when nothing plainer explains it.
juce::String whyWriteFailed(const juce::File& file, const juce::String& error)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        return "A folder of that name is in the way.";
    if (!folder.isDirectory())
        return "The folder " + folder.getFullPathName() + " does not exist.";
    if (!folder.hasWriteAccess() || error.containsIgnoreCase("permission") || error.containsIgnoreCase("read-only"))
        return "The folder is read-only.";
    if (error.containsIgnoreCase("space") || error.containsIgnoreCase("quota"))
        return "The disk is full.";
    return error.isNotEmpty() ? error + "." : juce::String("The file could not be written.");
}

} // namespace

bool PresetManager::saveToFile(const PresetData& preset, const juce::File& file, juce::String* whyNot)
{
    if (file.isDirectory())
    {
        say(whyNot, whyWriteFailed(file, {}));
        return false;
    }

    const auto text = serializeToJson(preset);
    const auto numBytes = text.getNumBytesAsUTF8();

    // A load refuses a file over the size limit, and the writer escapes each control or
    // non-ASCII character in six bytes, so text that loaded from a file well under the limit
    // can come out over it. Such a preset is refused before anything is written: no file is
    // left behind that would not load.
    if (numBytes > static_cast<size_t>(kMaxPresetBytes))
    {
        say(whyNot, "The preset's name, author or description is too long to be saved.");
        return false;
    }

    // Written in full beside the target and only then moved over it, so a failed write
    // never leaves half a preset in place of a good one. The temporary name does not end
    // in ".corvane": a leftover must not show up in the folder's preset listing.
    const auto tempFile = file.getSiblingFile("." + file.getFileName() + ".tmp").getNonexistentSibling(false);
    juce::TemporaryFile temp(file, tempFile);
    {
        juce::FileOutputStream out(temp.getFile());
        const bool written = out.openedOk() && out.write(text.toRawUTF8(), numBytes);
        if (written)
            out.flush();
        if (!written || out.getStatus().failed())
        {
            say(whyNot, whyWriteFailed(file, out.getStatus().getErrorMessage()));
            return false;
        }
    }
    if (temp.getFile().getSize() == static_cast<juce::int64>(numBytes) && temp.overwriteTargetFileWithTemporary())
        return true;
    say(whyNot, whyWriteFailed(file, {}));
    return false;
}

bool PresetManager::loadFromFile(const juce::File& file, PresetData& out, juce::String* whyNot)
{
    if (!file.exists())
    {
        say(whyNot, "The file does not exist.");
        return false;
    }
    if (!file.existsAsFile() || !isRegularFile(file))
    {
        say(whyNot, "It is not a regular file.");
        return false;
    }

    // Read no more than a preset can hold: an oversized file is refused without loading it.
    juce::FileInputStream in(file);
    if (!in.openedOk())
    {
        say(whyNot, "The file cannot be read (" + in.getStatus().getErrorMessage() + ").");
        return false;
    }
    juce::MemoryBlock data;
    in.readIntoMemoryBlock(data, kMaxPresetBytes + 1);
    if (data.getSize() > static_cast<size_t>(kMaxPresetBytes))
    {
        say(whyNot, "The file is too large to be a preset.");
        return false;
    }

    // The limit holds for the text as well: UTF-16, Windows-1252 and stray bytes grow when
    // read, and a file whose text is over the limit is as much too large as one over it on disk.
    const auto text = untrusted::textOfFileBytes(data.getData(), data.getSize());
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(kMaxPresetBytes))
    {
        say(whyNot, "The file is too large to be a preset.");
        return false;
    }
    if (deserializeFromJson(text, out))
        return true;
    say(whyNot, "The file is not a Corvane preset.");
    return false;
}

namespace
{

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("KYX Effects")
        .getChildFile("Corvane")
        .getChildFile("Presets");
}

// A name's bytes in UTF-8 with the ASCII letters folded to lower case: the same key on
// every machine, whatever the locale.
std::string sortKey(const juce::String& name)
{
    auto key = name.toStdString();
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// By folded name (std::string compares bytes unsigned); names equal but for case fall back
// to the plain bytes, so the order is total and never depends on the folder's own order.
bool comesBefore(const juce::File& a, const juce::File& b)
{
    const auto x = sortKey(a.getFileNameWithoutExtension());
    const auto y = sortKey(b.getFileNameWithoutExtension());
    if (x != y)
        return x < y;
    return a.getFileName().toStdString() < b.getFileName().toStdString();
}

} // namespace

juce::File PresetManager::getPresetsDirectory()
{
    const auto folder = presetsFolder();
    if (!folder.exists())
        folder.createDirectory();
    return folder;
}

juce::Array<juce::File> PresetManager::getUserPresetFiles()
{
    juce::Array<juce::File> files;
    const auto folder = presetsFolder();
    if (!folder.isDirectory())
        return files;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.corvane"))
        if (!file.getFileName().startsWithChar('.'))
            files.add(file);
    std::sort(files.begin(), files.end(), comesBefore);
    return files;
}

juce::File PresetManager::getPresetFile(const juce::String& presetName)
{
    // Separators and other characters file systems refuse are dropped, as are control
    // characters; leading dots go too, so neither "." nor ".." nor a hidden file remains.
    auto base = juce::File::createLegalFileName(presetName);
    juce::String printable;
    for (auto p = base.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 && c != 127)
            printable += juce::String::charToString(c);
    }
    base = printable.trim();
    while (base.startsWithChar('.'))
        base = base.substring(1).trimStart();
    if (base.isEmpty())
        base = "Preset";
    return getPresetsDirectory().getChildFile(base + ".corvane");
}

// ---- applying and capturing ----------------------------------------------------------------

namespace
{

// A value that is not a number is never handed to a parameter; everything else meets only
// the parameter's own range. Parameters are reached through the processor's cached
// pointers: a program change applies presets on the audio thread.
void setParameter(CorvaneAudioProcessor& processor, int hostIndex, float value)
{
    if (!std::isfinite(value))
        return;
    auto& param = processor.parameterAt(hostIndex);
    param.setValueNotifyingHost(param.convertTo0to1(value));
}

void applyEngineParams(const EnginePresetData& engine, int engineIndex, CorvaneAudioProcessor& processor)
{
    for (int f = 0; f < params::kNumEngineFields; ++f)
    {
        const auto& field = params::kEngineFields[f];
        if (field.isParameter())
            setParameter(processor, params::engineParamIndex(engineIndex, f),
                field.inOctaveObject() ? field.octave.get(engine.octave) : field.record.get(engine));
    }
}

// The record's "tail" has no parameter and keeps its default.
EnginePresetData captureEngine(int engineIndex, CorvaneAudioProcessor& processor)
{
    EnginePresetData engine;
    for (int f = 0; f < params::kNumEngineFields; ++f)
    {
        const auto& field = params::kEngineFields[f];
        if (!field.isParameter())
            continue;
        const float value = processor.rawValueAt(params::engineParamIndex(engineIndex, f));
        if (field.inOctaveObject())
            field.octave.set(engine.octave, value);
        else
            field.record.set(engine, value);
    }
    return engine;
}

} // namespace

void PresetManager::applyPreset(const PresetData& preset, CorvaneAudioProcessor& processor)
{
    applyEngineParams(preset.engineA, 0, processor);
    applyEngineParams(preset.engineB, 1, processor);
    for (int g = 0; g < params::kNumGlobalParams; ++g)
        if (params::kGlobalParams[g].record.exists())
            setParameter(processor, 2 * params::kNumEngineParams + g, params::kGlobalParams[g].record.get(preset));
}

PresetData PresetManager::captureCurrent(const juce::String& name, CorvaneAudioProcessor& processor)
{
    PresetData preset;
    preset.name = name;
    preset.author = "KYX Effects";
    preset.description = "User created preset for Corvane Reverb";
    for (int g = 0; g < params::kNumGlobalParams; ++g)
        if (params::kGlobalParams[g].record.exists())
            params::kGlobalParams[g].record.set(preset, processor.rawValueAt(2 * params::kNumEngineParams + g));
    preset.engineA = captureEngine(0, processor);
    preset.engineB = captureEngine(1, processor);
    return preset;
}

// ---- factory presets ---------------------------------------------------------------------

namespace
{

struct EngineRow
{
    int algo;
    float decay, pot1, pot2, wet, dry, predelay, damping, lowcut, highcut, tail, pan, extFeedback, extLowEnd;
};

OctavePresetData octaveOff() { return {}; }

OctavePresetData octaveOn(int mode, float level, float dry, float feedback)
{
    OctavePresetData octave;
    octave.enabled = true;
    octave.mode = mode;
    octave.level = level;
    octave.dry = dry;
    octave.feedback = feedback;
    return octave;
}

EnginePresetData makeEngine(const EngineRow& row, const OctavePresetData& octave)
{
    EnginePresetData engine;
    engine.enabled = true;
    engine.algo = row.algo;
    engine.decay = row.decay;
    engine.pot1 = row.pot1;
    engine.pot2 = row.pot2;
    engine.wet = row.wet;
    engine.dry = row.dry;
    engine.predelay = row.predelay;
    engine.damping = row.damping;
    engine.lowcut = row.lowcut;
    engine.highcut = row.highcut;
    engine.tail = row.tail;
    engine.pan = row.pan;
    engine.ext_feedback = row.extFeedback;
    engine.ext_lowend = row.extLowEnd;
    engine.octave = octave;
    return engine;
}

PresetData makeFactoryPreset(const char* name, int routing, const EnginePresetData& a, const EnginePresetData& b)
{
    PresetData preset;
    preset.name = name;
    preset.routing = routing;
    preset.spillover = true;
    preset.masterLevel = 1.0f;
    preset.engineA = a;
    preset.engineB = b;
    return preset;
}

constexpr int kParallel = 0;
constexpr int kSeries = 1;

std::vector<PresetData> buildFactoryPresets()
{
    // algo, decay, pot1, pot2, wet, dry, predelay, damping, lowcut, highcut, tail, pan, ext_feedback, ext_lowend
    return {
        makeFactoryPreset("01 - Celestial Cathedral", kSeries,
            makeEngine({3, 0.75f, 0.45f, 0.5f, 0.5f, 1.0f, 0.05f, 0.4f, 0.0f, 0.0f, 0.7f, 0.5f, 0.45f, 0.8f},
                octaveOn(1, 0.55f, 1.0f, 0.25f)),
            makeEngine({4, 0.65f, 0.5f, 0.5f, 0.4f, 1.0f, 0.0f, 0.5f, 0.1f, 0.05f, 0.6f, 0.5f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("02 - Vintage Spring & Plate", kParallel,
            makeEngine({0, 0.5f, 0.6f, 0.45f, 0.45f, 1.0f, 0.0f, 0.55f, 0.05f, 0.0f, 0.5f, 0.3f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({1, 0.65f, 0.5f, 0.5f, 0.45f, 1.0f, 0.02f, 0.45f, 0.0f, 0.1f, 0.6f, 0.7f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("03 - Infinite Space Freeze", kSeries,
            makeEngine({6, 0.85f, 0.4f, 0.3f, 0.6f, 0.8f, 0.0f, 0.4f, 0.0f, 0.0f, 0.8f, 0.5f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({7, 0.7f, 0.5f, 0.5f, 0.5f, 1.0f, 0.05f, 0.5f, 0.1f, 0.05f, 0.7f, 0.5f, 0.45f, 0.8f},
                octaveOn(1, 0.4f, 1.0f, 0.15f))),
        makeFactoryPreset("04 - Cloud Ambient Bloom", kParallel,
            makeEngine({4, 0.8f, 0.5f, 0.5f, 0.55f, 0.9f, 0.08f, 0.35f, 0.0f, 0.05f, 0.8f, 0.4f, 0.45f, 0.8f},
                octaveOn(2, 0.45f, 1.0f, 0.2f)),
            makeEngine({5, 0.4f, 0.5f, 0.5f, 0.3f, 1.0f, 0.0f, 0.6f, 0.05f, 0.0f, 0.5f, 0.6f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("05 - Ephemeral Matrix FDN", kParallel,
            makeEngine({2, 0.65f, 0.55f, 0.5f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.6f, 0.25f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({2, 0.75f, 0.45f, 0.5f, 0.5f, 1.0f, 0.02f, 0.4f, 0.1f, 0.05f, 0.7f, 0.75f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("06 - Spiral Resonator & Hall", kSeries,
            makeEngine({8, 0.55f, 0.65f, 0.2f, 0.5f, 1.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({7, 0.7f, 0.5f, 0.5f, 0.5f, 1.0f, 0.05f, 0.45f, 0.05f, 0.05f, 0.7f, 0.5f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("07 - Expand Auto-Swell", kSeries,
            makeEngine({9, 0.7f, 0.4f, 0.6f, 0.65f, 0.7f, 0.0f, 0.45f, 0.0f, 0.0f, 0.7f, 0.5f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({1, 0.5f, 0.5f, 0.5f, 0.35f, 1.0f, 0.02f, 0.5f, 0.05f, 0.0f, 0.5f, 0.5f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("08 - Modulation Tape Wow", kParallel,
            makeEngine({10, 0.65f, 0.65f, 0.5f, 0.55f, 0.9f, 0.0f, 0.5f, 0.05f, 0.0f, 0.6f, 0.35f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({0, 0.45f, 0.5f, 0.5f, 0.35f, 1.0f, 0.0f, 0.55f, 0.0f, 0.05f, 0.5f, 0.65f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("09 - Divided Tremolo Space", kParallel,
            makeEngine({11, 0.75f, 0.5f, 0.75f, 0.55f, 0.9f, 0.0f, 0.5f, 0.0f, 0.0f, 0.7f, 0.35f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({3, 0.6f, 0.5f, 0.5f, 0.4f, 1.0f, 0.04f, 0.45f, 0.05f, 0.05f, 0.6f, 0.65f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("10 - True Stereo Studio Room", kParallel,
            makeEngine({5, 0.45f, 0.5f, 0.5f, 0.4f, 1.0f, 0.04f, 0.55f, 0.05f, 0.0f, 0.5f, 0.4f, 0.45f, 0.8f}, octaveOff()),
            makeEngine({1, 0.55f, 0.5f, 0.5f, 0.4f, 1.0f, 0.02f, 0.5f, 0.0f, 0.05f, 0.55f, 0.6f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("11 - Corvanery Bloom", kSeries,
            makeEngine({12, 0.7f, 0.35f, 0.65f, 0.55f, 1.0f, 0.1f, 0.5f, 0.0f, 0.0f, 0.75f, 0.5f, 0.6f, 0.85f}, octaveOff()),
            makeEngine({1, 0.5f, 0.5f, 0.5f, 0.35f, 1.0f, 0.02f, 0.45f, 0.05f, 0.0f, 0.5f, 0.5f, 0.45f, 0.8f}, octaveOff())),
        makeFactoryPreset("12 - Infinite Bloom & Shimmer", kParallel,
            makeEngine({12, 0.85f, 0.5f, 0.7f, 0.6f, 0.8f, 0.15f, 0.4f, 0.0f, 0.0f, 0.85f, 0.35f, 0.75f, 0.9f}, octaveOff()),
            makeEngine({3, 0.7f, 0.45f, 0.5f, 0.45f, 1.0f, 0.05f, 0.4f, 0.05f, 0.05f, 0.7f, 0.65f, 0.45f, 0.8f},
                octaveOn(1, 0.5f, 1.0f, 0.2f))),
    };
}

} // namespace

const std::vector<PresetData>& PresetManager::getFactoryPresets()
{
    static const std::vector<PresetData> factoryPresets = buildFactoryPresets();
    return factoryPresets;
}

} // namespace corvane
