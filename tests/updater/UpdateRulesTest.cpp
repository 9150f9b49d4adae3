/*
 * Table-driven GoogleTest cases for the updater rules: version comparison through
 * CorvaneUpdateChecker::isNewerVersion, manifest reading through rules::readManifest into an
 * UpdateInfo, and the address and redirect rules. Each table row pairs an input with its expected
 * result, and the loop reports the failing row by name or input. The manifest expectations rest on
 * appVersion() being at least 1.0.0 and below 1.2.0, since "1.0.0" must not count as newer while
 * "V1.2.0" must.
 */
#include "CorvaneUpdateChecker.h"
#include "UpdateRules.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace corvane::updater;

namespace
{

// Base address that a bare installer name is joined onto with a slash, so "Setup.deb" becomes
// kBase + "/Setup.deb".
const juce::String kBase = "https://updates.example.test";
// The one error text readManifest must set for every unusable answer; it is built from UTF-8 so
// the accented letters compare equal.
const juce::String kInvalid = juce::String::fromUTF8(u8"Resposta de atualização inválida.");

// Pieces are compared as numbers, not text: "1.10.0" against "1.9.0" compares 10 with 9 and is
// newer. A leading v or V and spaces are ignored. A suffix such as "-1" or a fourth piece such as
// ".5" does not make a version newer. Against an empty reference any version with a digit is
// newer.
TEST(VersionCompare, Table)
{
    struct Row
    {
        const char* candidate;
        const char* reference;
        bool newer;
    };
    // The candidate is always the first argument, so swapping a row's columns changes what it
    // tests.
    const Row rows[] = {
        { "1.0.1", "1.0.0", true },
        { "V2", "1.9.9", true },
        { "v2", "1.9.9", true },
        { "1.10.0", "1.9.0", true },
        { "1.0.0", "1.0.0", false },
        { "1.0.0-1", "1.0.0", false },
        { "1.0.0.5", "1.0.0", false },
        { "", "1.0.0", false },
        { "0.9", "1.0.0", false },
        { "  v 1.2 ", "1.1.9", true },
        { "1.0.rc1", "1.0.0", false }, // a piece without digits counts as 0
        { "1.7b", "1.6", true },
        { "1..1", "1.0.0", true },     // the empty piece is the 0 in the middle
        { "1.0.0", "", true },
        // Digit runs beyond 64 bits saturate: a wrapped value would make these fail.
        { "99999999999999999999999", "1.0.0", true },
        { "1.18446744073709551617", "1.1", true },
        { "1.0.0", "99999999999999999999999", false },
        { "99999999999999999999999", "99999999999999999999998", false },
    };
    // The streamed text names both versions, because a failing EXPECT_EQ alone would show only the
    // two booleans.
    for (const auto& row : rows)
        EXPECT_EQ(CorvaneUpdateChecker::isNewerVersion(row.candidate, row.reference), row.newer)
            << row.candidate << " against " << row.reference;
}

// A String can hold invalid UTF-8 taken unchecked from a buffer. Walked as UTF-8, a lead
// byte without its continuation bytes (0xE9 even reads as a tab) steps over the bytes after
// it: over a separator, and at the end of the text past its last byte.
TEST(VersionCompare, InvalidUtf8IsReadSafely)
{
    // Builds the String from the exact bytes with an explicit length, so invalid sequences reach
    // isNewerVersion unchanged.
    const auto raw = [](const char* bytes) { return juce::String::fromUTF8(bytes, static_cast<int>(std::strlen(bytes))); };
    struct Row
    {
        const char* candidate;
        const char* reference;
        bool newer;
    };
    // In "1.  \xE9.5" the dot after the bad byte must still split pieces: "  \xE9" has no digits
    // and counts as 0, so the version reads 1.0.5, newer than 1.0.0. A lone "\xC3" must end the
    // walk at the text's end and compare as no version.
    const Row rows[] = {
        { "1.  \xE9.5", "1.0.0", true },
        { "2.0.1", "2. \xE9.1", false },
        { "v3\xE2", "2.\xFF", true },
        { "\xC3", "1.0.0", false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(CorvaneUpdateChecker::isNewerVersion(raw(row.candidate), raw(row.reference)), row.newer)
            << row.candidate << " against " << row.reference;
}

// The manifest rules, one row per case: keys and fallbacks, the download address rule,
// and bodies that are not a usable JSON object.
TEST(Manifest, Table)
{
    struct Row
    {
        const char* name;
        juce::String body;
        juce::String latest;
        bool available;
        juce::String error;
        juce::String fileName;
        juce::String address;
        juce::int64 size;
    };
    // Fallback installer name, used when the name taken from a key or address is unusable, such as
    // "$(id).deb" or an address ending in a slash.
    const juce::String def = rules::kDefaultInstallerName;
    const auto longVersion = juce::String::repeatedString("9", 100);
    // A backslash followed by a lone lead byte, then a number too long for 64 bits; the whole body
    // must be refused.
    const char brokenBytes[] = "{\"version\":\"2.0\",\"a\":\"\\\xE9\",\"b\":9999999999999999999}";
    const auto brokenEscape = juce::String::fromUTF8(brokenBytes, static_cast<int>(std::strlen(brokenBytes)));
    // For names, only the last path piece is kept ("../x" and "/etc/x" both give "x"), while the
    // download address keeps the raw name joined to kBase. Sizes are accepted up to 4294967296 and
    // refused from 4294967297. latestVersion is cut to rules::kMaxVersionChars for display, yet
    // the full text still decides that an update is available.
    const Row rows[] = {
        { "tag_name only", R"({"tag_name":"V1.2.0"})", "V1.2.0", true, {}, "", "", 0 },
        { "empty version falls back", R"({"version":"","tag_name":"2.0"})", "2.0", true, {}, "", "", 0 },
        { "suffix is not newer", R"({"version":"1.0.0-1"})", "1.0.0-1", false, {}, "", "", 0 },
        { "numeric version", R"({"version":2})", "2", true, {}, "", "", 0 },
        { "same version", R"({"version":"1.0.0","linux_installer":"a.deb"})", "1.0.0", false, {}, "a.deb", kBase + "/a.deb", 0 },
        { "version not text", R"({"version":{"a":1},"tag_name":"3.0"})", "3.0", true, {}, "", "", 0 },
        { "display cap", "{\"version\":\"" + longVersion + "\"}", longVersion.substring(0, rules::kMaxVersionChars), true, {}, "", "", 0 },
        // No usable version is a bad answer, never "up to date".
        { "empty object", "{}", "", false, kInvalid, "", "", 0 },
        { "no version key", R"({"title":"Corvane","linux_installer":"a.deb"})", "", false, kInvalid, "", "", 0 },
        { "empty version", R"({"version":""})", "", false, kInvalid, "", "", 0 },
        { "version without a digit", R"({"version":"latest"})", "", false, kInvalid, "", "", 0 },
        { "tag_name without a digit", R"({"version":"","tag_name":"v."})", "", false, kInvalid, "", "", 0 },
        { "version not text, no tag", R"({"version":true})", "", false, kInvalid, "", "", 0 },
        { "array", "[1,2,3]", "", false, kInvalid, "", "", 0 },
        { "number", "42", "", false, kInvalid, "", "", 0 },
        { "html page", "<html><body>502 Bad Gateway</body></html>", "", false, kInvalid, "", "", 0 },
        { "empty body", "", "", false, kInvalid, "", "", 0 },
        { "too deep", R"({"version":"2.0","x":)" + juce::String::repeatedString("[", 40) + juce::String::repeatedString("]", 40) + "}", "", false, kInvalid, "", "", 0 },
        { "too large", "{\"version\":\"2.0\",\"pad\":\"" + juce::String::repeatedString("x", rules::kMaxManifestBytes) + "\"}", "", false, kInvalid, "", "", 0 },
        // The Linux keys, under the same address and name rules the other platforms' keys follow.
        { "linux_url and linux_installer", R"({"version":"2.0","linux_url":"https://cdn.example.test/a.deb","linux_installer":"Setup.deb"})", "2.0", true, {}, "Setup.deb", "https://cdn.example.test/a.deb", 0 },
        { "linux_url alone", R"({"version":"2.0","linux_url":"https://cdn.example.test/dl/a.deb?t=1"})", "2.0", true, {}, "a.deb", "https://cdn.example.test/dl/a.deb?t=1", 0 },
        { "linux_url without a file name", R"({"version":"2.0","linux_url":"https://cdn.example.test/"})", "2.0", true, {}, def, "https://cdn.example.test/", 0 },
        { "linux_installer alone", R"({"version":"2.0","linux_installer":"Setup.deb"})", "2.0", true, {}, "Setup.deb", kBase + "/Setup.deb", 0 },
        { "linux_installer address", R"({"version":"2.0","linux_installer":"HTTPS://cdn.example.test/x/C-2.deb"})", "2.0", true, {}, "C-2.deb", "HTTPS://cdn.example.test/x/C-2.deb", 0 },
        { "hostile relative name", R"({"version":"2.0","linux_installer":"../x"})", "2.0", true, {}, "x", kBase + "/../x", 0 },
        { "hostile absolute name", R"({"version":"2.0","linux_url":"https://cdn.example.test/a","linux_installer":"/etc/x"})", "2.0", true, {}, "x", "https://cdn.example.test/a", 0 },
        { "hostile shell name", R"({"version":"2.0","linux_installer":"$(id).deb"})", "2.0", true, {}, def, kBase + "/$(id).deb", 0 },
        // The macOS keys name a package that cannot install here: no download, no fallback.
        { "macOS keys only", R"({"version":"2.0","mac_url":"https://cdn.example.test/a.pkg","mac_installer":"Setup.pkg"})", "2.0", true, {}, "", "", 0 },
        { "macOS and Linux keys", R"({"version":"2.0","mac_url":"https://cdn.example.test/a.pkg","linux_installer":"Setup.deb"})", "2.0", true, {}, "Setup.deb", kBase + "/Setup.deb", 0 },
        { "size", R"({"version":"2.0","size":123456})", "2.0", true, {}, "", "", 123456 },
        { "size at the cap", R"({"version":"2.0","size":4294967296})", "2.0", true, {}, "", "", 4294967296 },
        { "size with an exponent", R"({"version":"2.0","size":1.5E+0006})", "2.0", true, {}, "", "", 1500000 },
        { "size as digits in a text", R"({"version":"2.0","size":"300000"})", "2.0", true, {}, "", "", 300000 },
        { "size as digits in a text at the cap", R"({"version":"2.0","size":"004294967296"})", "2.0", true, {}, "", "", 4294967296 },
        // A size that is given but is no usable length makes the answer a bad one: without
        // it a cut download would be measured against the server's own Content-Length.
        { "size fractional", R"({"version":"2.0","size":300000.5})", "", false, kInvalid, "", "", 0 },
        { "size negative", R"({"version":"2.0","size":-300000})", "", false, kInvalid, "", "", 0 },
        { "size zero", R"({"version":"2.0","size":0})", "", false, kInvalid, "", "", 0 },
        { "size above the cap", R"({"version":"2.0","size":4294967297})", "", false, kInvalid, "", "", 0 },
        { "18-digit size", R"({"version":"2.0","size":100000000000000000})", "", false, kInvalid, "", "", 0 },
        { "size huge", R"({"version":"2.0","size":1e300})", "", false, kInvalid, "", "", 0 },
        { "size true", R"({"version":"2.0","size":true})", "", false, kInvalid, "", "", 0 },
        { "size null", R"({"version":"2.0","size":null})", "", false, kInvalid, "", "", 0 },
        { "size object", R"({"version":"2.0","size":{"bytes":300000}})", "", false, kInvalid, "", "", 0 },
        { "size array", R"({"version":"2.0","size":[300000]})", "", false, kInvalid, "", "", 0 },
        { "size empty text", R"({"version":"2.0","size":""})", "", false, kInvalid, "", "", 0 },
        { "size text not all digits", R"({"version":"2.0","size":"12a"})", "", false, kInvalid, "", "", 0 },
        { "size text with a sign", R"({"version":"2.0","size":"-300000"})", "", false, kInvalid, "", "", 0 },
        { "size text with a fraction", R"({"version":"2.0","size":"300000.5"})", "", false, kInvalid, "", "", 0 },
        { "size text zero", R"({"version":"2.0","size":"0"})", "", false, kInvalid, "", "", 0 },
        { "size text above the cap", R"({"version":"2.0","size":"4294967297"})", "", false, kInvalid, "", "", 0 },
        { "size text of 30 digits", R"({"version":"2.0","size":"100000000000000000000000000000"})", "", false, kInvalid, "", "", 0 },
        { "size refused with a package named", R"({"version":"2.0","linux_installer":"Setup.deb","size":0})", "", false, kInvalid, "", "", 0 },
        { "long digits in a text", R"({"version":"2.0","notes":"99999999999999999999 1e99999999999"})", "2.0", true, {}, "", "", 0 },
        // Numbers longer than any real manifest has, which the parser would read with an
        // overflowing integer, are a bad answer.
        { "19-digit size", R"({"version":"2.0","size":9999999999999999999})", "", false, kInvalid, "", "", 0 },
        { "19-digit version", R"({"version":-1000000000000000000})", "", false, kInvalid, "", "", 0 },
        { "10-digit exponent", R"({"version":"2.0","size":1e9999999999})", "", false, kInvalid, "", "", 0 },
        { "10-digit exponent in an array", R"({"version":"2.0","x":[0.5e-9999999999]})", "", false, kInvalid, "", "", 0 },
        { "sign before no digit", R"({"version":"2.0","size":-x999999999999999999})", "", false, kInvalid, "", "", 0 },
        // A broken character after a backslash ends where the parser ends it, before the quote.
        { "broken escape", brokenEscape, "", false, kInvalid, "", "", 0 },
    };

    // Each row starts from a fresh UpdateInfo, so any field readManifest leaves alone must still
    // hold its default: an empty string or a size of 0.
    for (const auto& row : rows)
    {
        UpdateInfo info;
        info.currentVersion = appVersion();
        rules::readManifest(row.body, kBase, info);
        // The trace is set before the expectations, so every failure below it names the row.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(info.latestVersion, row.latest);
        EXPECT_EQ(info.updateAvailable, row.available);
        EXPECT_EQ(info.errorMessage, row.error);
        EXPECT_EQ(info.installerFileName, row.fileName);
        EXPECT_EQ(info.downloadUrl, row.address);
        EXPECT_EQ(info.fileSize, row.size);
    }
}

// When two keys carry the same field, "title" wins over "name" and "notes" over "body". The sha256
// text is trimmed and lowercased, " ABCD " becoming "abcd".
TEST(Manifest, TextKeysAndFallbacks)
{
    UpdateInfo info;
    info.currentVersion = appVersion();
    rules::readManifest(R"({"version":"1.1","name":"N","body":"B","url":"https://example.test/p","sha256":" ABCD "})", kBase, info);
    EXPECT_EQ(info.title, "N");
    EXPECT_EQ(info.notes, "B");
    EXPECT_EQ(info.pageUrl, "https://example.test/p");
    EXPECT_EQ(info.sha256, "abcd");

    // currentVersion is not set here, since only the text fields are checked; "url":7 shows that a
    // number is not turned into text.
    UpdateInfo first;
    rules::readManifest(R"({"version":"1.1","title":"T","name":"N","notes":"X","body":"B","url":7})", kBase, first);
    EXPECT_EQ(first.title, "T");
    EXPECT_EQ(first.notes, "X");
    EXPECT_EQ(first.pageUrl, ""); // text fields are read only from strings
}

TEST(Addresses, OnlyHttpsAndTheTestLoopback)
{
    struct Row
    {
        const char* address;
        bool allowLoopback;
        bool allowed;
    };
    const Row rows[] = {
        { "https://updates.example.test/x.pkg", false, true },
        { "HTTPS://updates.example.test/x.pkg", false, true },
        { "http://updates.example.test/x.pkg", false, false },
        { "http://127.0.0.1:8080/x", false, false },
        { "http://127.0.0.1:8080/x", true, true },
        { "http://127.0.0.1/x", true, true },
        { "http://localhost:8080/x", true, false },
        { "http://127.0.0.1.evil.test/x", true, false },
        { "http://127.0.0.1@evil.test/x", true, false },
        { "https://user@evil.test/x", false, false },
        { "file:///etc/passwd", true, false },
        { "ftp://updates.example.test/x", true, false },
        { "https:/x", false, false },
        { "", true, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(rules::isAllowedAddress(row.address, row.allowLoopback), row.allowed) << row.address;
}

// The current address carries a port, a directory and a query, so each row shows which of them the
// resolved target keeps.
TEST(Addresses, RedirectTargets)
{
    const juce::String current = "https://a.test:8443/dir/file.json?q=1";
    // An absolute target is returned as given, even with http: resolveRedirect does not apply the
    // https rule itself.
    EXPECT_EQ(rules::resolveRedirect(current, "https://b.test/x"), "https://b.test/x");
    EXPECT_EQ(rules::resolveRedirect(current, "http://b.test/x"), "http://b.test/x");
    // A target starting with "//" takes only the scheme of the current address.
    EXPECT_EQ(rules::resolveRedirect(current, "//b.test/x"), "https://b.test/x");
    EXPECT_EQ(rules::resolveRedirect(current, "/x"), "https://a.test:8443/x");
    // A relative name replaces the last path piece, "file.json?q=1", and keeps the directory,
    // "/dir/".
    EXPECT_EQ(rules::resolveRedirect(current, "y.pkg"), "https://a.test:8443/dir/y.pkg");
    // A target of only spaces resolves to an empty string rather than to the current address.
    EXPECT_EQ(rules::resolveRedirect(current, "  "), "");
}

} // namespace
