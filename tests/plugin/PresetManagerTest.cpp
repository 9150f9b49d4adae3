#include "CorvanePresetManager.h"
#include "PluginProcessor.h"
#include "ScopedHome.h"
#include "UntrustedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <sys/resource.h>

using corvane::EnginePresetData;
using corvane::PresetData;
using corvane::PresetManager;

namespace
{

float rawValue(CorvaneAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue(id)->load();
}

void setParam(CorvaneAudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.apvts.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(realValue));
}

// A record with every field away from its default, so a lost or swapped field shows.
PresetData oddRecord()
{
    PresetData p;
    p.name = "Odd \"quoted\" \\ name / \xc3\xa9t\xc3\xa9 [{";
    p.author = "Someone";
    p.description = "line one\nline two";
    p.routing = 1;
    p.spillover = false;
    p.masterLevel = 1.37f;
    float x = 0.01f;
    for (auto* e : {&p.engineA, &p.engineB})
    {
        e->enabled = false;
        e->algo = e == &p.engineA ? 7 : 12;
        for (float* f : {&e->decay, &e->pot1, &e->pot2, &e->wet, &e->dry, &e->predelay, &e->damping, &e->lowcut,
                 &e->highcut, &e->tail, &e->pan, &e->ext_feedback, &e->ext_lowend, &e->octave.level, &e->octave.dry,
                 &e->octave.feedback})
            *f = (x += 0.0537f);
        e->octave.enabled = true;
        e->octave.mode = 2;
    }
    return p;
}

// UTF-16 text as a file holds it, after its byte-order mark.
std::string utf16Bytes(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text)
    {
        const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

TEST(PresetRecords, RoundTripThroughText)
{
    std::vector<PresetData> records {PresetData(), oddRecord()};
    for (const auto& f : PresetManager::getFactoryPresets())
        records.push_back(f);
    // The longest numbers the writer makes (the ends of float and int range) read back.
    PresetData extremes;
    extremes.masterLevel = std::numeric_limits<float>::max();
    extremes.engineA.decay = std::numeric_limits<float>::denorm_min();
    extremes.engineA.pot1 = -std::numeric_limits<float>::max();
    extremes.engineA.algo = std::numeric_limits<int>::min();
    extremes.engineB.algo = std::numeric_limits<int>::max();
    extremes.engineB.pot2 = -std::numeric_limits<float>::min();
    records.push_back(extremes);

    for (const auto& original : records)
    {
        const auto text = PresetManager::serializeToJson(original);
        EXPECT_FALSE(text.containsAnyOf("\r\n")) << "one line";
        PresetData back;
        back.name = "to be replaced";
        ASSERT_TRUE(PresetManager::deserializeFromJson(text, back)) << text;
        EXPECT_EQ(back, original) << text;
    }

    // Key order and fixed keys of the written text.
    const auto text = PresetManager::serializeToJson(PresetData());
    EXPECT_TRUE(text.startsWith("{\"device\": \"Corvane Reverb Quillane Series\", \"version\": \"1.0\", \"name\": \"\", "
                                "\"author\": \"KYX Effects\", \"description\": \"\", \"routing\": 0, \"spillover\": true, "
                                "\"masterLevel\": 1.0, \"engineA\": {\"enabled\": true, \"algo\": 0, \"decay\": 0.5, "
                                "\"pot1\": 0.5, \"pot2\": 0.5, \"wet\": 0.5, \"dry\": 1.0, \"predelay\": 0.0, "
                                "\"damping\": 0.5, \"lowcut\": 0.0, \"highcut\": 0.0, \"tail\": 0.5, \"pan\": 0.5, "
                                "\"ext_feedback\": 0.449999988079071, \"ext_lowend\": 0.800000011920929, "
                                "\"octave\": {\"enabled\": false, \"mode\": 1, \"level\": 0.5, \"dry\": 1.0, "
                                "\"feedback\": 0.0}}, \"engineB\": {\"enabled\": true, \"algo\": 0,"))
        << text;
    EXPECT_TRUE(text.endsWith("\"feedback\": 0.0}}}")) << text;
}

// Each row: JSON text, and what the record read into a default record must then look like.
TEST(PresetRecords, ReadingRules)
{
    struct Row
    {
        const char* json;
        std::function<void(PresetData&)> expect; // edits a default record into the expected one
    };
    const Row rows[] = {
        {R"({"name":"Only a name"})", [](PresetData& p) { p.name = "Only a name"; }},
        {R"({})", [](PresetData&) {}},
        {R"({"device":"x","version":"9","Name":"wrong case","NAME":1})", [](PresetData&) {}},
        // Older files: one "mix" instead of wet and dry.
        {R"({"engineA":{"mix":0.25}})", [](PresetData& p) { p.engineA.wet = 0.5f; }},
        {R"({"engineA":{"mix":0.75}})", [](PresetData& p) { p.engineA.wet = 1.0f; p.engineA.dry = 0.5f; }},
        {R"({"engineB":{"mix":0.0}})", [](PresetData& p) { p.engineB.wet = 0.0f; }},
        {R"({"engineB":{"mix":1.0}})", [](PresetData& p) { p.engineB.wet = 1.0f; p.engineB.dry = 0.0f; }},
        {R"({"engineA":{"mix":0.75,"wet":0.3}})", [](PresetData& p) { p.engineA.wet = 0.3f; }},
        {R"({"engineA":{"mix":0.25,"dry":0.7}})", [](PresetData& p) { p.engineA.dry = 0.7f; }},
        {R"({"engineA":{"mix":"nan"}})", [](PresetData&) {}},
        // Wrong types are converted the way JUCE converts them...
        {R"({"routing":"1","name":12.5,"spillover":0,"masterLevel":"1.5"})",
            [](PresetData& p) { p.routing = 1; p.name = "12.5"; p.spillover = false; p.masterLevel = 1.5f; }},
        {R"({"engineA":{"algo":5.9,"enabled":"0","decay":true}})",
            [](PresetData& p) { p.engineA.algo = 5; p.engineA.enabled = false; p.engineA.decay = 1.0f; }},
        {R"({"engineA":{"algo":-5.9}})", [](PresetData& p) { p.engineA.algo = -5; }},
        {R"({"name":null,"author":null})", [](PresetData& p) { p.author = ""; }},
        // ... except objects and arrays, which have no value to convert.
        {R"({"name":{"a":1},"author":[1],"routing":{},"masterLevel":[2]})", [](PresetData&) {}},
        // No range checks here: the parameters' ranges apply later.
        {R"({"engineA":{"algo":40,"decay":7.5},"masterLevel":-3,"routing":9})",
            [](PresetData& p) { p.engineA.algo = 40; p.engineA.decay = 7.5f; p.masterLevel = -3.0f; p.routing = 9; }},
        // Numbers beyond int or float range saturate; what is not a number is dropped.
        {R"({"engineA":{"algo":1e300,"decay":1e300,"pot1":-1e300},"engineB":{"algo":-99999999999}})",
            [](PresetData& p) {
                p.engineA.algo = std::numeric_limits<int>::max();
                p.engineA.decay = std::numeric_limits<float>::max();
                p.engineA.pot1 = -std::numeric_limits<float>::max();
                p.engineB.algo = std::numeric_limits<int>::min();
            }},
        {R"({"masterLevel":1e999,"engineA":{"decay":"nan","pot1":"inf","algo":"-inf","wet":-1e999}})",
            [](PresetData&) {}},
        // Engines and octave sections that are not objects are skipped.
        {R"({"engineA":5,"engineB":"on"})", [](PresetData&) {}},
        {R"({"engineA":[{"decay":0.1}]})", [](PresetData&) {}},
        {R"({"engineA":{"decay":0.2,"octave":"on"}})", [](PresetData& p) { p.engineA.decay = 0.2f; }},
        {R"({"engineB":{"octave":{"enabled":true,"mode":0,"level":0.1,"dry":0.2,"feedback":0.3}}})",
            [](PresetData& p) {
                p.engineB.octave.enabled = true;
                p.engineB.octave.mode = 0;
                p.engineB.octave.level = 0.1f;
                p.engineB.octave.dry = 0.2f;
                p.engineB.octave.feedback = 0.3f;
            }},
        // Text after the object is ignored.
        {R"({"name":"x"} trailing)", [](PresetData& p) { p.name = "x"; }},
        // Numbers as long as any real file has: an 18-digit integer, 15 significant digits,
        // a four-digit exponent. Digits inside a text are not a number at all.
        {R"({"masterLevel":0.123456789012345,"engineA":{"algo":-999999999999999999,"decay":1e-7,"pot1":1.5E+0300},)"
         R"("engineB":{"algo":100000000000000000,"decay":-0.0000001,"pot2":1e-0300},)"
         R"("name":"9999999999999999999 1e9999999999 -x999999999999999999"})",
            [](PresetData& p) {
                p.masterLevel = 0.123456789012345f;
                p.engineA.algo = std::numeric_limits<int>::min();
                p.engineA.decay = 1e-7f;
                p.engineA.pot1 = std::numeric_limits<float>::max();
                p.engineB.algo = std::numeric_limits<int>::max();
                p.engineB.decay = -1e-7f;
                p.engineB.pot2 = 0.0f;
                p.name = "9999999999999999999 1e9999999999 -x999999999999999999";
            }},
    };

    for (const auto& row : rows)
    {
        PresetData read;
        ASSERT_TRUE(PresetManager::deserializeFromJson(row.json, read)) << row.json;
        PresetData expected;
        row.expect(expected);
        EXPECT_EQ(read, expected) << row.json << "\n got: " << PresetManager::serializeToJson(read);
    }

    // Brackets inside strings do not count as nesting.
    PresetData bracketed;
    const auto manyBrackets = juce::String::repeatedString("[{", 40);
    ASSERT_TRUE(PresetManager::deserializeFromJson("{\"name\":\"" + manyBrackets + "\\\"" + manyBrackets + "\"}", bracketed));
    EXPECT_EQ(bracketed.name, manyBrackets + "\"" + manyBrackets);

    // The record the caller gives is updated, not replaced: keys that are absent keep its values.
    PresetData kept = oddRecord();
    ASSERT_TRUE(PresetManager::deserializeFromJson(R"({"engineA":{"decay":0.125}})", kept));
    PresetData expected = oddRecord();
    expected.engineA.decay = 0.125f;
    EXPECT_EQ(kept, expected);
}

juce::String nested(int depth)
{
    return juce::String::repeatedString("[", depth) + juce::String::repeatedString("]", depth);
}

// Text that is not a preset fails and leaves the record untouched.
TEST(PresetRecords, BadTextIsRefused)
{
    juce::MemoryBlock binary;
    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = static_cast<char>((i * 151 + 7) & 0xff);
        binary.append(&byte, 1);
    }
    const auto goodText = PresetManager::serializeToJson(PresetData());

    const juce::String texts[] = {
        "",
        "   \n",
        "not json",
        "[1, 2, 3]",
        "\"a string\"",
        "42",
        "null",
        "{\"name\": \"x\"", // unterminated
        goodText.substring(0, goodText.length() / 2),
        juce::String::createStringFromData(binary.getData(), static_cast<int>(binary.getSize())),
        // Deep enough to overflow the parser's stack if it ever got there.
        "{\"a\":" + nested(100000) + "}",
        juce::String::repeatedString("{\"a\":", 50000),
        // Nested one level more than allowed, though otherwise fine.
        "{\"engineA\":" + nested(PresetManager::kMaxNestingDepth) + "}",
        // Larger than any preset: a valid object padded past the size limit.
        "{\"description\":\"" + juce::String::repeatedString("x", PresetManager::kMaxPresetBytes) + "\"}",
        // Numbers longer than any real file has, which the parser would read with an
        // overflowing integer: a 19-digit integer part, a five-digit exponent, wherever they stand.
        R"({"routing":9999999999999999999})",
        R"({"routing":1000000000000000000})",
        R"({"engineA":{"algo":-9999999999999999999}})",
        R"({"name":"x","a":[1,{"b":99999999999999999999.5}]})",
        R"({"masterLevel":1e9999999999})",
        R"({"masterLevel":-1.5E-9999999999})",
        R"({"masterLevel":0e+10000})",
        // The parser takes whatever follows a minus sign as the first digit.
        R"({"routing":-x999999999999999999})",
        R"({"routing":- 1e9999999999})",
        R"({"routing":-.0e9999999999})",
        R"({"routing":--9999999999999999999})",
    };

    for (const auto& text : texts)
    {
        PresetData record = oddRecord();
        EXPECT_FALSE(PresetManager::deserializeFromJson(text, record)) << text.substring(0, 80);
        EXPECT_EQ(record, oddRecord()) << text.substring(0, 80);
    }

    // Just inside both limits still reads.
    PresetData record;
    EXPECT_TRUE(PresetManager::deserializeFromJson(
        "{\"engineA\":" + nested(PresetManager::kMaxNestingDepth - 1) + ",\"name\":\"deep\"}", record));
    EXPECT_EQ(record.name, "deep");
    const auto padding = PresetManager::kMaxPresetBytes - static_cast<int>(std::strlen("{\"description\":\"\"}"));
    EXPECT_TRUE(PresetManager::deserializeFromJson(
        "{\"description\":\"" + juce::String::repeatedString("x", padding) + "\"}", record));
    EXPECT_EQ(record.description.length(), padding);
}

// Text beyond U+FFFF (emoji) once came back as two broken halves: JUCE's writer escapes it
// as a surrogate pair and its parser reads each half alone. Each row goes through text
// and back; escaped input as older versions wrote it reads whole too.
TEST(PresetRecords, TextBeyondTheBasicPlaneReadsBackWhole)
{
    const juce::String texts[] = {
        juce::String::fromUTF8(u8"\U0001F3B8 Hall \U0001F30A"),
        juce::String::fromUTF8(u8"caf\u00e9 \u00b7 \u4e2d \U0001D11E\U0001F600\U0010FFFD"),
        juce::String::fromUTF8(u8"back\\uD83D\\uDE00slash \\\U0001F600 \"quoted\""),
        juce::String::fromUTF8(u8"\\u"),
    };
    for (const auto& text : texts)
    {
        PresetData preset;
        preset.name = text;
        preset.author = text + "!";
        preset.description = "x" + text;
        const auto json = PresetManager::serializeToJson(preset);
        if (!text.containsChar('\\'))
        {
            EXPECT_FALSE(json.containsIgnoreCase("\\ud8") || json.containsIgnoreCase("\\ud9")
                         || json.containsIgnoreCase("\\uda") || json.containsIgnoreCase("\\udb"))
                << json; // written as the characters themselves
        }
        PresetData back;
        ASSERT_TRUE(PresetManager::deserializeFromJson(json, back)) << json;
        EXPECT_EQ(back, preset) << json;
    }

    struct Row
    {
        const char* json;
        const char* name;
    };
    const Row escaped[] = {
        {"{\"name\":\"\\ud83c\\udfb8 Hall\"}", u8"\U0001F3B8 Hall"},
        {"{\"name\":\"\\uD83D\\uDE00\\u00e9\"}", u8"\U0001F600\u00e9"},
        {"{\"name\":\"lone \\ud83c end\"}", u8"lone \uFFFD end"},
        {"{\"name\":\"lone \\udfb8\\ud83c\"}", u8"lone \uFFFD\uFFFD"},
        {"{\"name\":\"kept \\\\ud83c\\\\udfb8\"}", "kept \\ud83c\\udfb8"},
    };
    for (const auto& row : escaped)
    {
        PresetData back;
        ASSERT_TRUE(PresetManager::deserializeFromJson(juce::String::fromUTF8(row.json), back)) << row.json;
        EXPECT_EQ(back.name, juce::String::fromUTF8(row.name)) << row.json;
    }
}

// Files in a folder of their own, removed afterwards.
class PresetFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write(const juce::String& name, const void* data, size_t size)
    {
        auto file = folder.getChildFile(name);
        file.replaceWithData(data, size);
        return file;
    }
    juce::File write(const juce::String& name, const juce::String& text)
    {
        return write(name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    // Loads `file`, expects `name` in it, and expects a save and reload to give back exactly
    // the record that was loaded.
    void expectLoadsAsSaved(const juce::File& file, const juce::String& name)
    {
        PresetData loaded;
        ASSERT_TRUE(PresetManager::loadFromFile(file, loaded));
        EXPECT_EQ(loaded.name, name);

        const auto copy = folder.getChildFile("Copy.corvane");
        ASSERT_TRUE(PresetManager::saveToFile(loaded, copy));
        PresetData reloaded;
        ASSERT_TRUE(PresetManager::loadFromFile(copy, reloaded));
        EXPECT_EQ(reloaded, loaded);
    }

    // Saves `record` over a good preset file. A save that succeeds must load back as the
    // record; one that fails must say why and leave the old file and the folder as they were.
    // Returns whether it saved.
    bool saveOverGoodFile(const PresetData& record)
    {
        const auto file = folder.getChildFile("Target.corvane");
        EXPECT_TRUE(PresetManager::saveToFile(oddRecord(), file));
        const auto before = file.loadFileAsString();
        const auto listing = [this] { return folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"); };
        const auto filesBefore = listing();

        juce::String why;
        if (PresetManager::saveToFile(record, file, &why))
        {
            PresetData reloaded;
            const bool loaded = PresetManager::loadFromFile(file, reloaded, &why);
            EXPECT_TRUE(loaded) << "saved as " << file.getSize() << " bytes, then: " << why;
            if (loaded)
            {
                EXPECT_EQ(reloaded, record);
            }
            return true;
        }
        EXPECT_EQ(why, juce::String(kTooLargeToSave));
        EXPECT_EQ(file.loadFileAsString(), before);
        EXPECT_EQ(listing(), filesBefore) << "temporary file left";
        return false;
    }

    static constexpr const char* kTooLargeToSave = "The preset's name, author or description is too long to be saved.";
};

TEST_F(PresetFiles, SaveAndLoad)
{
    const auto file = folder.getChildFile("Mine.corvane");
    ASSERT_TRUE(PresetManager::saveToFile(oddRecord(), file));
    const auto text = file.loadFileAsString();
    EXPECT_EQ(text, PresetManager::serializeToJson(oddRecord()));
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    EXPECT_NE(static_cast<const unsigned char*>(bytes.getData())[0], 0xef) << "no byte-order mark";

    PresetData back;
    ASSERT_TRUE(PresetManager::loadFromFile(file, back));
    EXPECT_EQ(back, oddRecord());

    // Saving over a longer file replaces it whole, and leaves no temporary file behind.
    write("Long.corvane", juce::String::repeatedString("z", 50000));
    const auto longFile = folder.getChildFile("Long.corvane");
    ASSERT_TRUE(PresetManager::saveToFile(PresetData(), longFile));
    EXPECT_EQ(longFile.loadFileAsString(), PresetManager::serializeToJson(PresetData()));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F(PresetFiles, FailedSaveKeepsTheOldFile)
{
    const auto file = folder.getChildFile("Good.corvane");
    ASSERT_TRUE(PresetManager::saveToFile(oddRecord(), file));
    const auto before = file.loadFileAsString();

    // A write that stops part way (here at a file-size limit, which holds even for root)
    // fails and leaves the old file as it was.
    rlimit previousLimit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previousLimit;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = PresetManager::saveToFile(PresetData(), file);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1) << "temporary file left";

    // A target that is a folder, or inside a missing folder.
    const auto sub = folder.getChildFile("Sub.corvane");
    ASSERT_TRUE(sub.createDirectory());
    EXPECT_FALSE(PresetManager::saveToFile(PresetData(), sub));
    EXPECT_TRUE(sub.isDirectory());
    EXPECT_FALSE(PresetManager::saveToFile(PresetData(), folder.getChildFile("missing/x.corvane")));
}

TEST_F(PresetFiles, BadFilesAreRefused)
{
    const auto good = PresetManager::serializeToJson(oddRecord());
    juce::MemoryBlock binary;
    for (int i = 0; i < 2048; ++i)
    {
        const auto byte = static_cast<char>((i * 97 + 13) & 0xff);
        binary.append(&byte, 1);
    }
    const char utf16[] = "\xff\xfe[\0]\0";

    const juce::File files[] = {
        folder.getChildFile("missing.corvane"),
        folder, // a folder, not a file
        write("empty.corvane", ""),
        write("binary.corvane", binary.getData(), binary.getSize()),
        write("utf16array.corvane", utf16, sizeof(utf16) - 1),
        write("bom-only.corvane", "\xef\xbb\xbf", 3), // once read one byte past the buffer
        write("bom-lead-byte.corvane", "\xef\xbb\xbf\xf0", 4),
        write("truncated.corvane", good.substring(0, good.length() - 10)),
        write("notjson.corvane", "name = Big Hall"),
        write("array.corvane", "[{\"name\": \"in an array\"}]"),
        write("deep.corvane", "{\"a\":" + nested(500000) + "}"),
        write("huge.corvane", "{\"description\":\"" + juce::String::repeatedString("y", 300000) + "\"}"),
        juce::File("/dev/zero"), // never ends
        write("long-integer.corvane", good.replace("\"routing\": 1", "\"routing\": 9999999999999999999")),
        write("long-exponent.corvane", good.replace("\"masterLevel\": ", "\"masterLevel\": 1e9999999999, \"x\": ")),
    };

    for (const auto& file : files)
    {
        PresetData record = oddRecord();
        EXPECT_FALSE(PresetManager::loadFromFile(file, record)) << file.getFullPathName();
        EXPECT_EQ(record, oddRecord()) << file.getFullPathName();
    }

    // A number too long to be real gets the same answer as any other text that is no preset.
    for (const auto* name : {"notjson.corvane", "long-integer.corvane", "long-exponent.corvane"})
    {
        PresetData record;
        juce::String why;
        EXPECT_FALSE(PresetManager::loadFromFile(folder.getChildFile(name), record, &why));
        EXPECT_EQ(why, "The file is not a Corvane preset.") << name;
    }
}

// A file well under the size limit can hold text that the writer makes six times longer
// (each control or non-ASCII character escaped as \uXXXX). What imports either saves to a
// file that imports again, or its save is refused with nothing written.
TEST_F(PresetFiles, WhatLoadsSavesToWhatLoadsOrIsRefused)
{
    struct Row
    {
        const char* what;
        std::string text; // UTF-8, raw inside the JSON string
    };
    const Row rows[] = {
        {"44.7 KB of control characters", std::string(44700, '\x01')},
        {"121 KB of e-acute", juce::String::repeatedString(juce::String::fromUTF8(u8"\u00e9"), 60500).toStdString()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const std::string bytes = "{\"name\":\"Big\",\"description\":\"" + row.text + "\"}";
        ASSERT_LT(bytes.size(), 256u * 1024u);
        PresetData loaded;
        ASSERT_TRUE(PresetManager::loadFromFile(write("Big.corvane", bytes.data(), bytes.size()), loaded));
        ASSERT_EQ(loaded.description.getNumBytesAsUTF8(), row.text.size());
        saveOverGoodFile(loaded);
    }
}

// The limit of a save is the limit of a load, 256 KB of file: a record whose file is exactly
// that saves and loads back, one byte more is refused.
TEST_F(PresetFiles, SaveAtTheSizeLimit)
{
    PresetData record = oddRecord();
    record.description.clear();
    const auto rest = static_cast<int>(PresetManager::serializeToJson(record).getNumBytesAsUTF8());
    record.description = juce::String::repeatedString("x", 256 * 1024 - rest);
    ASSERT_EQ(PresetManager::serializeToJson(record).getNumBytesAsUTF8(), 256u * 1024u);
    EXPECT_TRUE(saveOverGoodFile(record));
    EXPECT_EQ(folder.getChildFile("Target.corvane").getSize(), 256 * 1024);

    record.description << "x";
    EXPECT_FALSE(saveOverGoodFile(record));
}

// Files under the size limit whose text grows past it when read (UTF-16 to UTF-8, a
// Windows-1252 byte to two, a stray byte to U+FFFD) are refused as too large, the same
// answer as a file over the limit, not as something that is no preset.
TEST_F(PresetFiles, TextLargerThanItsFileIsTooLarge)
{
    // A name of `count` CJK characters: two bytes each in UTF-16, three in UTF-8.
    const auto utf16 = [](bool bigEndian, int count) {
        return utf16Bytes(u"{\"name\":\"" + std::u16string(static_cast<size_t>(count), u'\x4e2d') + u"\"}", bigEndian);
    };
    struct Row
    {
        const char* what;
        std::string bytes;
        bool loads;
    };
    const Row rows[] = {
        {"UTF-16LE, 200 KB", utf16(false, 100000), false},
        {"UTF-16BE, 200 KB", utf16(true, 100000), false},
        {"Windows-1252, 150 KB", "{\"name\":\"" + std::string(150000, '\xe9') + "\"}", false},
        {"UTF-8 mark and stray bytes, 100 KB", "\xef\xbb\xbf{\"name\":\"" + std::string(100000, '\xff') + "\"}", false},
        // Its text fits: it loads.
        {"UTF-16LE, 160 KB", utf16(false, 80000), true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_LT(row.bytes.size(), 256u * 1024u);
        PresetData record = oddRecord();
        juce::String why;
        EXPECT_EQ(PresetManager::loadFromFile(write("Wide.corvane", row.bytes.data(), row.bytes.size()), record, &why),
            row.loads);
        if (row.loads)
        {
            EXPECT_EQ(record.name.length(), 80000);
        }
        else
        {
            EXPECT_EQ(why, juce::String("The file is too large to be a preset."));
            EXPECT_EQ(record, oddRecord());
        }
    }
}

// How file bytes become text. After a UTF-8 mark nothing but UTF-8 is read (a UTF-16 mark
// behind it once made JUCE decode UTF-16 from an odd address); a surrogate or overlong
// form reads as U+FFFD, what a save would write back; other encodings read as before.
TEST(PresetText, FileBytesAsText)
{
    struct Row
    {
        std::string bytes;
        const char* text; // UTF-8
    };
    const Row rows[] = {
        {"\xef\xbb\xbf\xff\xfe{}", u8"\uFFFD\uFFFD{}"},
        {"\xef\xbb\xbf\xfe\xff{}", u8"\uFFFD\uFFFD{}"},
        {"\xef\xbb\xbf" "caf\xe9", u8"caf\uFFFD"},
        {"\xef\xbb\xbf" "a\xed\xa0\x80z", u8"a\uFFFDz"},
        {"a\xed\xa0\x80z", u8"a\uFFFDz"},
        {"a\xed\xbf\xbf\xc0\xafz", u8"a\uFFFD\uFFFDz"},
        {"ok \xc3\xa9 \xf0\x9f\x98\x80", u8"ok \u00e9 \U0001F600"},
        {"caf\xe9", u8"caf\u00e9"},             // Windows-1252
        {std::string("\xff\xfe{\0}\0", 6), "{}"}, // UTF-16 with its mark
        {std::string("\xfe\xff\0{\0}", 6), "{}"},
        {std::string("\xff\xfe" "a\0\x3d\xd8\x00\xde", 8), u8"a\U0001F600"},
        {std::string("\xfe\xff" "\0a\xd8\x3d\xde\x00", 8), u8"a\U0001F600"},
        // A surrogate without its other half, also a first half that ends the file.
        {std::string("\xff\xfe" "a\0\x00\xd8", 6), u8"a\uFFFD"},
        {std::string("\xfe\xff" "\0a\xdb\xff", 6), u8"a\uFFFD"},
        {std::string("\xff\xfe" "\x00\xdc\x3d\xd8z\0", 8), u8"\uFFFD\uFFFDz"},
        {std::string("\xff\xfe" "a\0b", 5), "a"}, // a byte short of a unit is dropped
        {"\xef\xbb\xbf", ""},
        {"x", "x"},
    };
    for (const auto& row : rows)
    {
        // Copied to the start of a fresh block, so the UTF-8 mark sits on an aligned address.
        juce::MemoryBlock block(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(corvane::untrusted::textOfFileBytes(block.getData(), block.getSize()), juce::String::fromUTF8(row.text))
            << juce::String::toHexString(block.getData(), static_cast<int>(block.getSize()));
    }
}

// A name holding an encoded surrogate loads as what a save writes: save and reload give
// back exactly the record that was loaded.
TEST_F(PresetFiles, EncodedSurrogateLoadsAsWhatIsSaved)
{
    const std::string bytes = "{\"name\":\"a\xed\xa0\x80z\",\"author\":\"\xed\xbf\xbf\"}";
    expectLoadsAsSaved(write("Odd.corvane", bytes.data(), bytes.size()), juce::String::fromUTF8(u8"a\uFFFDz"));
}

// The same for a UTF-16 file: a surrogate without its other half loads as U+FFFD.
TEST_F(PresetFiles, Utf16SurrogateLoadsAsWhatIsSaved)
{
    struct Row
    {
        bool bigEndian;
        std::u16string name;
        const char* loaded; // UTF-8
    };
    const Row rows[] = {
        {false, u"a\xD800z", u8"a\uFFFDz"},
        {true, u"a\xD800z", u8"a\uFFFDz"},
        {false, u"a\xDC00z", u8"a\uFFFDz"},
        {true, u"a\xDFFFz", u8"a\uFFFDz"},
        {false, u"end \xDBFF", u8"end \uFFFD"}, // the closing quote is not its other half
        {true, u"end \xD83D", u8"end \uFFFD"},
        {false, u"\xDE00\xD83D", u8"\uFFFD\uFFFD"},
        {true, u"\xD83D\xD83D\xDE00", u8"\uFFFD\U0001F600"},
        {false, u"\xD83C\xDFB8 Hall", u8"\U0001F3B8 Hall"},
    };
    for (const auto& row : rows)
    {
        const auto bytes = utf16Bytes(u"{\"name\":\"" + row.name + u"\"}", row.bigEndian);
        const auto file = write("Wide.corvane", bytes.data(), bytes.size());
        SCOPED_TRACE(juce::String::toHexString(bytes.data(), static_cast<int>(bytes.size())));
        expectLoadsAsSaved(file, juce::String::fromUTF8(row.loaded));
    }
}

TEST(PresetFolder, FileNamesStayInsideTheFolder)
{
    ScopedHome home;
    const auto folder = PresetManager::getPresetsDirectory();
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(folder, home.home.getChildFile(".config/KYX Effects/Corvane/Presets"));

    struct Row { const char* name; const char* fileName; };
    const Row rows[] = {
        {"06 - Spiral Resonator & Hall", "06 - Spiral Resonator & Hall.corvane"},
        {"../../../etc/passwd", "etcpasswd.corvane"},
        {"..", "Preset.corvane"},
        {" . . /", "Preset.corvane"},
        {"", "Preset.corvane"},
        {"/abs/path", "abspath.corvane"},
        {"a\\b:c", "abc.corvane"},
        {".hidden", "hidden.corvane"},
        {"tab\there\nnewline", "tabherenewline.corvane"},
    };
    for (const auto& row : rows)
    {
        const auto file = PresetManager::getPresetFile(row.name);
        EXPECT_EQ(file.getParentDirectory(), folder) << row.name;
        EXPECT_EQ(file.getFileName(), juce::String(row.fileName)) << row.name;
    }
}

// ---- applying, capturing, factory presets ---------------------------------------------------

TEST(FactoryPresets, ListAndNamedValues)
{
    const auto& list = PresetManager::getFactoryPresets();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(&list, &PresetManager::getFactoryPresets());

    const char* names[] = {"01 - Celestial Cathedral", "02 - Vintage Spring & Plate", "03 - Infinite Space Freeze",
        "04 - Cloud Ambient Bloom", "05 - Ephemeral Matrix FDN", "06 - Spiral Resonator & Hall",
        "07 - Expand Auto-Swell", "08 - Modulation Tape Wow", "09 - Divided Tremolo Space",
        "10 - True Stereo Studio Room", "11 - Corvanery Bloom", "12 - Infinite Bloom & Shimmer"};
    const int routings[] = {1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0};
    const int algosA[] = {3, 0, 6, 4, 2, 8, 9, 10, 11, 5, 12, 12};
    const int algosB[] = {4, 1, 7, 5, 2, 7, 1, 0, 3, 1, 1, 3};
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        EXPECT_EQ(p.name, names[i]);
        EXPECT_EQ(p.author, "KYX Effects");
        EXPECT_TRUE(p.description.isEmpty());
        EXPECT_EQ(p.routing, routings[i]) << i;
        EXPECT_TRUE(p.spillover);
        EXPECT_EQ(p.masterLevel, 1.0f);
        EXPECT_TRUE(p.engineA.enabled && p.engineB.enabled);
        EXPECT_EQ(p.engineA.algo, algosA[i]) << i;
        EXPECT_EQ(p.engineB.algo, algosB[i]) << i;
        // Octave on only where the tables have it.
        EXPECT_EQ(p.engineA.octave.enabled, i == 0 || i == 3) << i;
        EXPECT_EQ(p.engineB.octave.enabled, i == 2 || i == 11) << i;
    }

    const auto& bloom = list[11];
    EXPECT_EQ(bloom.engineA.ext_lowend, 0.9f);
    EXPECT_EQ(bloom.engineB.octave.feedback, 0.2f);
    EXPECT_EQ(list[3].engineA.octave.mode, 2);
    EXPECT_EQ(list[0].engineA.octave.level, 0.55f);
    EXPECT_EQ(list[2].engineA.dry, 0.8f);
    EXPECT_EQ(list[4].engineB.pan, 0.75f);
}

TEST(ApplyCapture, FactoryPresetsReachTheParametersAndComeBack)
{
    for (const auto& preset : PresetManager::getFactoryPresets())
    {
        CorvaneAudioProcessor p;
        setParam(p, "master_bypass", 1.0f);
        setParam(p, "spill_fade_in", 333.0f);
        setParam(p, "spill_tail_ms", 4000.0f);
        setParam(p, "midi_channel", 9.0f);
        setParam(p, "spillover", 0.0f);
        PresetManager::applyPreset(preset, p);

        // Not part of a preset.
        EXPECT_EQ(rawValue(p, "master_bypass"), 1.0f) << preset.name;
        EXPECT_EQ(rawValue(p, "spill_fade_in"), 333.0f);
        EXPECT_EQ(rawValue(p, "spill_tail_ms"), 4000.0f);
        EXPECT_EQ(rawValue(p, "midi_channel"), 9.0f);

        const auto captured = PresetManager::captureCurrent("Captured", p);
        EXPECT_EQ(captured.name, "Captured");
        EXPECT_EQ(captured.author, "KYX Effects");
        EXPECT_EQ(captured.description, "User created preset for Corvane Reverb");
        EXPECT_EQ(captured.routing, preset.routing);
        EXPECT_TRUE(captured.spillover);
        EXPECT_NEAR(captured.masterLevel, preset.masterLevel, 0.005f);

        // Apart from tail (always 0.5 when captured), every field comes back within a step.
        for (auto [got, want] : {std::pair {captured.engineA, preset.engineA}, std::pair {captured.engineB, preset.engineB}})
        {
            EXPECT_EQ(got.tail, 0.5f);
            EXPECT_EQ(got.enabled, want.enabled);
            EXPECT_EQ(got.algo, want.algo) << preset.name;
            EXPECT_EQ(got.octave.enabled, want.octave.enabled);
            EXPECT_EQ(got.octave.mode, want.octave.mode);
            const std::pair<float, float> floats[] = {{got.decay, want.decay}, {got.pot1, want.pot1},
                {got.pot2, want.pot2}, {got.wet, want.wet}, {got.dry, want.dry}, {got.predelay, want.predelay},
                {got.damping, want.damping}, {got.lowcut, want.lowcut}, {got.highcut, want.highcut},
                {got.pan, want.pan}, {got.ext_feedback, want.ext_feedback}, {got.ext_lowend, want.ext_lowend},
                {got.octave.level, want.octave.level}, {got.octave.dry, want.octave.dry},
                {got.octave.feedback, want.octave.feedback}};
            for (size_t k = 0; k < std::size(floats); ++k)
                EXPECT_NEAR(floats[k].first, floats[k].second, 0.0005f) << preset.name << " field " << k;
        }
    }

    CorvaneAudioProcessor p;
    PresetManager::applyPreset(PresetManager::getFactoryPresets()[10], p);
    EXPECT_EQ(rawValue(p, "a_algo"), 12.0f);
    EXPECT_NEAR(rawValue(p, "a_ext_feedback"), 0.6f, 1e-6f);
    EXPECT_NEAR(rawValue(p, "a_ext_lowend"), 0.85f, 1e-6f);
    EXPECT_EQ(rawValue(p, "routing"), 1.0f);
}

TEST(ApplyCapture, RecordValuesMeetOnlyTheParameterRanges)
{
    // A file holding only a name resets every applied parameter to the record defaults,
    // engine B to Spring.
    CorvaneAudioProcessor p;
    PresetManager::applyPreset(PresetManager::getFactoryPresets()[11], p);
    PresetData onlyName;
    ASSERT_TRUE(PresetManager::deserializeFromJson(R"({"name":"n"})", onlyName));
    PresetManager::applyPreset(onlyName, p);
    CorvaneAudioProcessor fresh;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        const float expected = id == "b_algo" ? 0.0f : rawValue(fresh, id.toRawUTF8());
        EXPECT_EQ(rawValue(p, id.toRawUTF8()), expected) << id;
    }

    // Out-of-range values clamp at the range ends; values that are not finite change nothing.
    PresetData wild;
    ASSERT_TRUE(PresetManager::deserializeFromJson(
        R"({"routing":9,"masterLevel":1e300,"engineA":{"algo":40,"decay":-5,"octave":{"mode":-3}},)"
        R"("engineB":{"algo":-99999999999,"wet":1e999,"pan":"nan"}})",
        wild));
    wild.engineB.dry = std::numeric_limits<float>::quiet_NaN();
    wild.engineB.pot1 = std::numeric_limits<float>::infinity();
    setParam(p, "b_dry", 0.125f);
    setParam(p, "b_pot1", 0.25f);
    PresetManager::applyPreset(wild, p);
    EXPECT_EQ(rawValue(p, "routing"), 1.0f);
    EXPECT_EQ(rawValue(p, "master_level"), 2.0f);
    EXPECT_EQ(rawValue(p, "a_algo"), 12.0f);
    EXPECT_EQ(rawValue(p, "a_decay"), 0.0f);
    EXPECT_EQ(rawValue(p, "a_oct_mode"), 0.0f);
    EXPECT_EQ(rawValue(p, "b_algo"), 0.0f);
    EXPECT_EQ(rawValue(p, "b_wet"), 0.5f); // 1e999 and "nan" were dropped on reading
    EXPECT_EQ(rawValue(p, "b_pan"), 0.5f);
    EXPECT_EQ(rawValue(p, "b_dry"), 0.125f);
    EXPECT_EQ(rawValue(p, "b_pot1"), 0.25f);
    for (auto* param : p.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue()));
}

} // namespace
