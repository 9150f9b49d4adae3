#include "UpdateRules.h"

#include "UntrustedText.h"

#include <cmath>
#include <limits>
#include <vector>

namespace corvane::updater::rules
{
namespace
{

juce::String normaliseVersion(const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithChar('v') || t.startsWithChar('V'))
        t = t.substring(1).trim();
    return t;
}

// Leading decimal digits of a piece after any leading white space; 0 when it has none.
juce::int64 pieceValue(const juce::String& piece)
{
    constexpr auto kMax = std::numeric_limits<juce::int64>::max();
    auto p = piece.getCharPointer();
    while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
        ++p;

    juce::int64 value = 0;
    for (; !p.isEmpty() && *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<juce::int64>(*p - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

std::vector<juce::int64> versionNumbers(const juce::String& text)
{
    const auto t = normaliseVersion(text);
    std::vector<juce::int64> numbers;
    if (t.isNotEmpty())
    {
        int start = 0;
        for (int i = 0; i <= t.length(); ++i)
        {
            if (i == t.length() || t[i] == '.' || t[i] == '-')
            {
                numbers.push_back(pieceValue(t.substring(start, i)));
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

juce::int64 sizeOf(const juce::var& object)
{
    const auto& value = object["size"];
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return 0;
    const auto d = static_cast<double>(value);
    if (!std::isfinite(d) || d != std::floor(d) || d < 1.0 || d > static_cast<double>(kMaxInstallerBytes))
        return 0;
    return static_cast<juce::int64>(d);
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

    info.latestVersion = textOf(root, "version", true);
    if (info.latestVersion.isEmpty() && has("tag_name"))
        info.latestVersion = textOf(root, "tag_name", true);
    info.latestVersion = info.latestVersion.substring(0, kMaxVersionChars);

    info.title = textOf(root, "title");
    if (info.title.isEmpty() && has("name"))
        info.title = textOf(root, "name");

    info.notes = textOf(root, "notes");
    if (info.notes.isEmpty() && has("body"))
        info.notes = textOf(root, "body");

    info.pageUrl = textOf(root, "url");
    info.updateAvailable = isNewerVersion(info.latestVersion, info.currentVersion);

    const auto macInstaller = textOf(root, "mac_installer");
    const auto macUrl = textOf(root, "mac_url");
    if (macUrl.isNotEmpty())
    {
        info.downloadUrl = macUrl;
        info.installerFileName = macInstaller.isNotEmpty() ? plainInstallerFileName(macInstaller) : juce::String(kDefaultInstallerName);
    }
    else if (macInstaller.isNotEmpty() && isHttpAddress(macInstaller))
    {
        info.downloadUrl = macInstaller;
        info.installerFileName = plainInstallerFileName(macInstaller);
    }
    else if (macInstaller.isNotEmpty())
    {
        info.installerFileName = plainInstallerFileName(macInstaller);
        info.downloadUrl = baseAddress + "/" + macInstaller;
    }
    else
    {
        info.installerFileName = kDefaultInstallerName;
        info.downloadUrl = baseAddress + "/" + kDefaultInstallerName;
    }

    info.fileSize = sizeOf(root);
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
