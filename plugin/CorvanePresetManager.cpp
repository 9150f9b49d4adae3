#include "CorvanePresetManager.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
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

// Full parameter IDs of each engine in the order applyEngineParams writes them. Kept as
// literals: the parameter tree finds them without building a string, which matters when
// a MIDI program change applies a preset on the audio thread.
struct EngineIds
{
    const char* enable;
    const char* algo;
    const char* decay;
    const char* pot1;
    const char* pot2;
    const char* wet;
    const char* dry;
    const char* predelay;
    const char* damping;
    const char* lowcut;
    const char* highcut;
    const char* pan;
    const char* extFeedback;
    const char* extLowEnd;
    const char* octEnable;
    const char* octMode;
    const char* octLevel;
    const char* octDry;
    const char* octFeedback;
};

constexpr EngineIds kEngineAIds {"a_enable", "a_algo", "a_decay", "a_pot1", "a_pot2", "a_wet", "a_dry", "a_predelay",
    "a_damping", "a_lowcut", "a_highcut", "a_pan", "a_ext_feedback", "a_ext_lowend", "a_oct_enable", "a_oct_mode",
    "a_oct_level", "a_oct_dry", "a_oct_feedback"};
constexpr EngineIds kEngineBIds {"b_enable", "b_algo", "b_decay", "b_pot1", "b_pot2", "b_wet", "b_dry", "b_predelay",
    "b_damping", "b_lowcut", "b_highcut", "b_pan", "b_ext_feedback", "b_ext_lowend", "b_oct_enable", "b_oct_mode",
    "b_oct_level", "b_oct_dry", "b_oct_feedback"};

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

void readEnginePreset(const juce::var& value, EnginePresetData& engine)
{
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    readBool(*object, "enabled", engine.enabled);
    readInt(*object, "algo", engine.algo);
    readFloat(*object, "decay", engine.decay);
    readFloat(*object, "pot1", engine.pot1);
    readFloat(*object, "pot2", engine.pot2);
    readFloat(*object, "wet", engine.wet);
    readFloat(*object, "dry", engine.dry);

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

    readFloat(*object, "predelay", engine.predelay);
    readFloat(*object, "damping", engine.damping);
    readFloat(*object, "lowcut", engine.lowcut);
    readFloat(*object, "highcut", engine.highcut);
    readFloat(*object, "tail", engine.tail);
    readFloat(*object, "pan", engine.pan);
    readFloat(*object, "ext_feedback", engine.ext_feedback);
    readFloat(*object, "ext_lowend", engine.ext_lowend);

    if (const auto* octaveValue = findKey(*object, "octave"))
        if (const auto* octave = octaveValue->getDynamicObject())
        {
            readBool(*octave, "enabled", engine.octave.enabled);
            readInt(*octave, "mode", engine.octave.mode);
            readFloat(*octave, "level", engine.octave.level);
            readFloat(*octave, "dry", engine.octave.dry);
            readFloat(*octave, "feedback", engine.octave.feedback);
        }
}

void fillEnginePreset(juce::DynamicObject* object, const EnginePresetData& engine)
{
    object->setProperty("enabled", engine.enabled);
    object->setProperty("algo", engine.algo);
    object->setProperty("decay", static_cast<double>(engine.decay));
    object->setProperty("pot1", static_cast<double>(engine.pot1));
    object->setProperty("pot2", static_cast<double>(engine.pot2));
    object->setProperty("wet", static_cast<double>(engine.wet));
    object->setProperty("dry", static_cast<double>(engine.dry));
    object->setProperty("predelay", static_cast<double>(engine.predelay));
    object->setProperty("damping", static_cast<double>(engine.damping));
    object->setProperty("lowcut", static_cast<double>(engine.lowcut));
    object->setProperty("highcut", static_cast<double>(engine.highcut));
    object->setProperty("tail", static_cast<double>(engine.tail));
    object->setProperty("pan", static_cast<double>(engine.pan));
    object->setProperty("ext_feedback", static_cast<double>(engine.ext_feedback));
    object->setProperty("ext_lowend", static_cast<double>(engine.ext_lowend));

    auto* octave = new juce::DynamicObject();
    octave->setProperty("enabled", engine.octave.enabled);
    octave->setProperty("mode", engine.octave.mode);
    octave->setProperty("level", static_cast<double>(engine.octave.level));
    octave->setProperty("dry", static_cast<double>(engine.octave.dry));
    octave->setProperty("feedback", static_cast<double>(engine.octave.feedback));
    object->setProperty("octave", juce::var(octave));
}

// JUCE's JSON parser recurses once per nesting level with no limit of its own, so deeply
// nested text would overflow the stack. Strings are skipped the way the parser reads
// them, so brackets inside a name do not count.
bool isSafeToParse(const juce::String& json)
{
    if (json.getNumBytesAsUTF8() > static_cast<size_t>(PresetManager::kMaxPresetBytes))
        return false;

    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto p = json.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '{' || c == '[')
        {
            if (++depth > PresetManager::kMaxNestingDepth)
                return false;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
    }
    return true;
}

// Only plain files are read: opening a pipe or a device would block or never end, and a
// program change reads files on the audio thread.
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
    root->setProperty("routing", preset.routing);
    root->setProperty("spillover", preset.spillover);
    root->setProperty("masterLevel", static_cast<double>(preset.masterLevel));

    auto* engineA = new juce::DynamicObject();
    fillEnginePreset(engineA, preset.engineA);
    root->setProperty("engineA", juce::var(engineA));

    auto* engineB = new juce::DynamicObject();
    fillEnginePreset(engineB, preset.engineB);
    root->setProperty("engineB", juce::var(engineB));

    return juce::JSON::toString(juce::var(root.get()), true, 15);
}

bool PresetManager::deserializeFromJson(const juce::String& json, PresetData& out)
{
    if (!isSafeToParse(json))
        return false;

    const auto parsed = juce::JSON::parse(json);
    const auto* root = parsed.getDynamicObject();
    if (root == nullptr)
        return false;

    readText(*root, "name", out.name);
    readText(*root, "author", out.author);
    readText(*root, "description", out.description);
    readInt(*root, "routing", out.routing);
    readBool(*root, "spillover", out.spillover);
    readFloat(*root, "masterLevel", out.masterLevel);
    if (const auto* engineA = findKey(*root, "engineA"))
        readEnginePreset(*engineA, out.engineA);
    if (const auto* engineB = findKey(*root, "engineB"))
        readEnginePreset(*engineB, out.engineB);
    return true;
}

bool PresetManager::saveToFile(const PresetData& preset, const juce::File& file)
{
    if (file.isDirectory())
        return false;

    const auto text = serializeToJson(preset);
    const auto numBytes = text.getNumBytesAsUTF8();

    // Written in full beside the target and only then moved over it, so a failed write
    // never leaves half a preset in place of a good one. The temporary name does not end
    // in ".corvane": a leftover must not show up in the folder's preset listing.
    const auto tempFile = file.getSiblingFile("." + file.getFileName() + ".tmp").getNonexistentSibling(false);
    juce::TemporaryFile temp(file, tempFile);
    {
        juce::FileOutputStream out(temp.getFile());
        if (!out.openedOk() || !out.write(text.toRawUTF8(), numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.getFile().getSize() == static_cast<juce::int64>(numBytes) && temp.overwriteTargetFileWithTemporary();
}

bool PresetManager::loadFromFile(const juce::File& file, PresetData& out)
{
    if (!file.existsAsFile() || !isRegularFile(file))
        return false;

    // Read no more than a preset can hold: an oversized file is refused without loading it.
    juce::FileInputStream in(file);
    juce::MemoryBlock data;
    if (in.openedOk())
        in.readIntoMemoryBlock(data, kMaxPresetBytes + 1);
    if (data.getSize() > static_cast<size_t>(kMaxPresetBytes))
        return false;

    return deserializeFromJson(juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize())), out);
}

juce::File PresetManager::getPresetsDirectory()
{
    const auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                            .getChildFile("KYX Effects")
                            .getChildFile("Corvane")
                            .getChildFile("Presets");
    if (!folder.exists())
        folder.createDirectory();
    return folder;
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
// the parameter's own range.
void setParameter(CorvaneAudioProcessor& processor, const char* id, float value)
{
    if (!std::isfinite(value))
        return;
    if (auto* param = processor.apvts.getParameter(id))
        param->setValueNotifyingHost(param->convertTo0to1(value));
}

float onOff(bool on) { return on ? 1.0f : 0.0f; }

float currentValue(CorvaneAudioProcessor& processor, const char* id, float fallback)
{
    const auto* value = processor.apvts.getRawParameterValue(id);
    return value != nullptr ? value->load() : fallback;
}

bool isOn(float value) { return value > 0.5f; }
int toIndex(float value) { return static_cast<int>(value + 0.5f); }

void applyEngineParams(const EnginePresetData& engine, const EngineIds& ids, CorvaneAudioProcessor& processor)
{
    setParameter(processor, ids.enable, onOff(engine.enabled));
    setParameter(processor, ids.algo, static_cast<float>(engine.algo));
    setParameter(processor, ids.decay, engine.decay);
    setParameter(processor, ids.pot1, engine.pot1);
    setParameter(processor, ids.pot2, engine.pot2);
    setParameter(processor, ids.wet, engine.wet);
    setParameter(processor, ids.dry, engine.dry);
    setParameter(processor, ids.predelay, engine.predelay);
    setParameter(processor, ids.damping, engine.damping);
    setParameter(processor, ids.lowcut, engine.lowcut);
    setParameter(processor, ids.highcut, engine.highcut);
    setParameter(processor, ids.pan, engine.pan);
    setParameter(processor, ids.extFeedback, engine.ext_feedback);
    setParameter(processor, ids.extLowEnd, engine.ext_lowend);
    setParameter(processor, ids.octEnable, onOff(engine.octave.enabled));
    setParameter(processor, ids.octMode, static_cast<float>(engine.octave.mode));
    setParameter(processor, ids.octLevel, engine.octave.level);
    setParameter(processor, ids.octDry, engine.octave.dry);
    setParameter(processor, ids.octFeedback, engine.octave.feedback);
}

EnginePresetData captureEngine(const EngineIds& ids, CorvaneAudioProcessor& processor)
{
    EnginePresetData engine;
    auto value = [&processor](const char* id, float fallback) { return currentValue(processor, id, fallback); };

    engine.enabled = isOn(value(ids.enable, onOff(engine.enabled)));
    engine.algo = toIndex(value(ids.algo, static_cast<float>(engine.algo)));
    engine.decay = value(ids.decay, engine.decay);
    engine.pot1 = value(ids.pot1, engine.pot1);
    engine.pot2 = value(ids.pot2, engine.pot2);
    engine.wet = value(ids.wet, engine.wet);
    engine.dry = value(ids.dry, engine.dry);
    engine.predelay = value(ids.predelay, engine.predelay);
    engine.damping = value(ids.damping, engine.damping);
    engine.lowcut = value(ids.lowcut, engine.lowcut);
    engine.highcut = value(ids.highcut, engine.highcut);
    engine.pan = value(ids.pan, engine.pan);
    engine.ext_feedback = value(ids.extFeedback, engine.ext_feedback);
    engine.ext_lowend = value(ids.extLowEnd, engine.ext_lowend);
    engine.tail = 0.5f;
    engine.octave.enabled = isOn(value(ids.octEnable, onOff(engine.octave.enabled)));
    engine.octave.mode = toIndex(value(ids.octMode, static_cast<float>(engine.octave.mode)));
    engine.octave.level = value(ids.octLevel, engine.octave.level);
    engine.octave.dry = value(ids.octDry, engine.octave.dry);
    engine.octave.feedback = value(ids.octFeedback, engine.octave.feedback);
    return engine;
}

} // namespace

void PresetManager::applyPreset(const PresetData& preset, CorvaneAudioProcessor& processor)
{
    applyEngineParams(preset.engineA, kEngineAIds, processor);
    applyEngineParams(preset.engineB, kEngineBIds, processor);
    setParameter(processor, "routing", static_cast<float>(preset.routing));
    setParameter(processor, "spillover", onOff(preset.spillover));
    setParameter(processor, "master_level", preset.masterLevel);
}

PresetData PresetManager::captureCurrent(const juce::String& name, CorvaneAudioProcessor& processor)
{
    PresetData preset;
    preset.name = name;
    preset.author = "KYX Effects";
    preset.description = "User created preset for Corvane Reverb";
    preset.routing = toIndex(currentValue(processor, "routing", 0.0f));
    preset.spillover = isOn(currentValue(processor, "spillover", 1.0f));
    preset.masterLevel = currentValue(processor, "master_level", 1.0f);
    preset.engineA = captureEngine(kEngineAIds, processor);
    preset.engineB = captureEngine(kEngineBIds, processor);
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
