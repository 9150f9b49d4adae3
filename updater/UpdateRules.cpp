#include "UpdateRules.h"

#include "UntrustedText.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::updater::rules
{
namespace
{

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && isAsciiSpace(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isAsciiSpace(t.back()))
        t.remove_suffix(1);
    return t;
}

// Leading decimal digits of a piece after any leading white space; 0 when it has none.
juce::int64 pieceValue(std::string_view piece)
{
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    size_t i = 0;
    while (i < piece.size() && isAsciiSpace(piece[i]))
        ++i;

    juce::int64 value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
    {
        const auto digit = static_cast<juce::int64>(piece[i] - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

// Works on the stored bytes: a String can hold invalid UTF-8, and stepping through a broken
// sequence as UTF-8 runs past its end. Only ASCII matters here (digits, separators, white
// space and the leading v), so every other byte simply counts as a non-digit.
std::vector<juce::int64> versionNumbers(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    auto t = trimmed(std::string_view(raw, std::strlen(raw)));
    if (!t.empty() && (t.front() == 'v' || t.front() == 'V'))
        t = trimmed(t.substr(1));

    std::vector<juce::int64> numbers;
    if (!t.empty())
    {
        size_t start = 0;
        for (size_t i = 0; i <= t.size(); ++i)
        {
            if (i == t.size() || t[i] == '.' || t[i] == '-')
            {
                numbers.push_back(pieceValue(t.substr(start, i - start)));
                start = i + 1;
            }
        }
    }
    while (numbers.size() < 3)
        numbers.push_back(0);
    return numbers;
}

// Text of a manifest key, taken only from a JSON string (numbers too when allowed).
juce::String textOf(const juce::var& object, const char* key, bool acceptNumber = false)
{
    const auto& value = object[key];
    if (value.isString())
        return value.toString();
    if (acceptNumber && (value.isInt() || value.isInt64()))
        return value.toString();
    if (acceptNumber && value.isDouble() && std::isfinite(static_cast<double>(value)))
        return value.toString();
    return {};
}

// The installer's length from a present "size": a whole number of bytes from 1 up to the
// cap, or such a number written as a string of digits. Anything else is no length at all,
// and falling back to the server's Content-Length would let a cut transfer pass as whole.
std::optional<juce::int64> usableSize(const juce::var& value)
{
    if (value.isString())
    {
        const auto digits = value.toString();
        if (digits.isEmpty() || !digits.containsOnly("0123456789"))
            return std::nullopt;
        juce::int64 n = 0;
        for (const auto c : digits)
        {
            n = n * 10 + (c - '0');
            if (n > kMaxInstallerBytes)
                return std::nullopt;
        }
        return n >= 1 ? std::optional<juce::int64>(n) : std::nullopt;
    }
    if (value.isInt() || value.isInt64())
    {
        const auto n = static_cast<juce::int64>(value);
        return n >= 1 && n <= kMaxInstallerBytes ? std::optional<juce::int64>(n) : std::nullopt;
    }
    if (value.isDouble())
    {
        const auto d = static_cast<double>(value);
        if (std::isfinite(d) && d == std::floor(d) && d >= 1.0 && d <= static_cast<double>(kMaxInstallerBytes))
            return static_cast<juce::int64>(d);
    }
    return std::nullopt;
}

bool isHttpAddress(const juce::String& text)
{
    return text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://");
}

juce::String schemeOf(const juce::String& address)
{
    const auto colon = address.indexOfChar(':');
    return colon > 0 ? address.substring(0, colon).toLowerCase() : juce::String();
}

// "host[:port]" of an absolute address, without any user part.
juce::String authorityOf(const juce::String& address)
{
    const auto afterScheme = address.fromFirstOccurrenceOf("://", false, false);
    auto end = afterScheme.length();
    for (auto stop : { '/', '?', '#' })
    {
        const auto i = afterScheme.indexOfChar(stop);
        if (i >= 0)
            end = juce::jmin(end, i);
    }
    return afterScheme.substring(0, end);
}

} // namespace

bool isNewerVersion(const juce::String& candidate, const juce::String& reference)
{
    const auto a = versionNumbers(candidate);
    const auto b = versionNumbers(reference);
    const auto n = juce::jmin(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}

bool isSafeJsonText(const juce::String& text)
{
    return untrusted::isShallowJson(text, kMaxManifestBytes, kMaxJsonDepth);
}

juce::String plainInstallerFileName(const juce::String& nameOrAddress)
{
    auto path = nameOrAddress.trim();
    if (isHttpAddress(path))
    {
        path = path.fromFirstOccurrenceOf("://", false, false);
        path = path.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);
        if (!path.containsChar('/'))
            return kDefaultInstallerName; // an address with no path names no file
    }

    const auto name = path.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    constexpr int kMaxNameChars = 128;
    if (name.isEmpty() || name.length() > kMaxNameChars || name.startsWithChar('.')
        || !name.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+"))
        return kDefaultInstallerName;
    return name;
}

void readManifest(const juce::String& body, const juce::String& baseAddress, UpdateInfo& info)
{
    const juce::String invalid = juce::String::fromUTF8(u8"Resposta de atualização inválida.");

    juce::var root;
    if (!isSafeJsonText(body) || juce::JSON::parse(body, root).failed() || root.getDynamicObject() == nullptr)
    {
        info.errorMessage = invalid;
        return;
    }

    const auto has = [&root](const char* key) { return root.getDynamicObject()->hasProperty(key); };

    const auto size = has("size") ? usableSize(root["size"]) : std::optional<juce::int64>(0);
    if (!size)
    {
        info.errorMessage = invalid;
        return;
    }

    info.latestVersion = textOf(root, "version", true);
    if (info.latestVersion.isEmpty() && has("tag_name"))
        info.latestVersion = textOf(root, "tag_name", true);
    info.latestVersion = info.latestVersion.substring(0, kMaxVersionChars);

    // Without a digit there is nothing to compare: reading it as "no newer version" would
    // tell the user they are up to date when the server said nothing of the kind.
    if (!info.latestVersion.containsAnyOf("0123456789"))
    {
        info.latestVersion = {};
        info.errorMessage = invalid;
        return;
    }

    info.title = textOf(root, "title");
    if (info.title.isEmpty() && has("name"))
        info.title = textOf(root, "name");

    info.notes = textOf(root, "notes");
    if (info.notes.isEmpty() && has("body"))
        info.notes = textOf(root, "body");

    info.pageUrl = textOf(root, "url");
    info.updateAvailable = isNewerVersion(info.latestVersion, info.currentVersion);

    // Only the Linux package is ever fetched: the other platforms' keys name installers
    // that cannot install here. With no Linux package named there is nothing to download,
    // though the new version is still reported.
    const auto linuxInstaller = textOf(root, "linux_installer");
    const auto linuxUrl = textOf(root, "linux_url");
    if (linuxUrl.isNotEmpty())
    {
        info.downloadUrl = linuxUrl;
        info.installerFileName = plainInstallerFileName(linuxInstaller.isNotEmpty() ? linuxInstaller : linuxUrl);
    }
    else if (linuxInstaller.isNotEmpty() && isHttpAddress(linuxInstaller))
    {
        info.downloadUrl = linuxInstaller;
        info.installerFileName = plainInstallerFileName(linuxInstaller);
    }
    else if (linuxInstaller.isNotEmpty())
    {
        info.installerFileName = plainInstallerFileName(linuxInstaller);
        info.downloadUrl = baseAddress + "/" + linuxInstaller;
    }

    info.fileSize = *size;
    info.sha256 = textOf(root, "sha256").trim().toLowerCase();
}

bool isAllowedAddress(const juce::String& address, bool allowPlainHttpOnLoopback)
{
    const auto scheme = schemeOf(address);
    if (!address.substring(scheme.length()).startsWith("://"))
        return false;
    const auto authority = authorityOf(address);
    if (authority.isEmpty() || authority.containsChar('@'))
        return false;
    if (scheme == "https")
        return true;
    if (scheme == "http" && allowPlainHttpOnLoopback)
        return authority == "127.0.0.1" || authority.startsWith("127.0.0.1:");
    return false;
}

juce::String resolveRedirect(const juce::String& currentAddress, const juce::String& location)
{
    const auto target = location.trim();
    if (target.isEmpty())
        return {};
    if (target.contains("://"))
        return target;

    const auto scheme = schemeOf(currentAddress);
    if (scheme.isEmpty())
        return {};
    if (target.startsWith("//"))
        return scheme + ":" + target;

    const auto origin = scheme + "://" + authorityOf(currentAddress);
    if (target.startsWithChar('/'))
        return origin + target;

    // Relative to the current document's folder.
    auto path = currentAddress.substring(origin.length());
    path = path.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);
    const auto folder = path.upToLastOccurrenceOf("/", true, false);
    return origin + (folder.isEmpty() ? juce::String("/") : folder) + target;
}

} // namespace corvane::updater::rules
