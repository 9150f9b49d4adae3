#include "UntrustedText.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace corvane::untrusted
{

namespace
{

bool hasUtf8Bom(const char* text, size_t numBytes)
{
    return numBytes >= 3 && static_cast<std::uint8_t>(text[0]) == 0xEF && static_cast<std::uint8_t>(text[1]) == 0xBB
           && static_cast<std::uint8_t>(text[2]) == 0xBF;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long escapedUnit(const std::string& s, size_t at)
{
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u')
        return -1;
    long unit = 0;
    for (size_t k = at + 2; k < at + 6; ++k)
    {
        const int digit = hexValue(s[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// UTF-16 after its byte-order mark, as JUCE reads it (an odd last byte dropped, the text
// ending at a zero unit) except that JUCE keeps every surrogate as a character of its own:
// here a pair becomes its character and a half without its other half U+FFFD.
juce::String textOfUtf16(const char* text, size_t numBytes)
{
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian(text);
    const auto unitAt = [text, bigEndian](size_t index) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text) + 2 + 2 * index;
        return bigEndian ? (std::uint32_t(bytes[0]) << 8) | bytes[1] : (std::uint32_t(bytes[1]) << 8) | bytes[0];
    };
    const auto isHigh = [](std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

    std::string utf8;
    const size_t numUnits = numBytes / 2 - 1;
    for (size_t i = 0; i < numUnits; ++i)
    {
        const auto unit = unitAt(i);
        if (unit == 0)
            break;
        if (isHigh(unit) && i + 1 < numUnits && isLow(unitAt(i + 1)))
        {
            appendUtf8(utf8, 0x10000u + ((unit - 0xD800u) << 10) + (unitAt(i + 1) - 0xDC00u));
            ++i;
        }
        else
        {
            appendUtf8(utf8, isHigh(unit) || isLow(unit) ? 0xFFFDu : unit);
        }
    }
    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

bool isAsciiDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Steps over a run of ASCII digits (the only digits JUCE's parser takes) and counts them.
size_t skipDigits(juce::String::CharPointerType& p)
{
    size_t count = 0;
    for (; isAsciiDigit(*p); ++p)
        ++count;
    return count;
}

// JUCE's parser reads a number's integer part into a 64-bit integer and its exponent into
// an int, unchecked: 19 digits overflow the one, 10 the other. No real file comes near: our
// writer puts at most an int's 10 digits before the point (a double from 1e6 on gets an
// exponent), a manifest's size has 10, and a double's exponent has at most 3 digits.
constexpr size_t kMaxIntegerDigits = 18;
constexpr size_t kMaxExponentDigits = 4;

// Steps over the rest of a number whose first digit was just read, as the parser reads it.
bool skipNumber(juce::String::CharPointerType& p)
{
    if (1 + skipDigits(p) > kMaxIntegerDigits)
        return false;
    if (*p == '.')
        skipDigits(++p);
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (skipDigits(p) > kMaxExponentDigits)
            return false;
    }
    return true;
}

} // namespace

juce::String textOfFileBytes(const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*>(data);
    if (text == nullptr || numBytes > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};
    const bool marked = hasUtf8Bom(text, numBytes);
    if (marked)
        text += 3, numBytes -= 3;
    if (numBytes == 0)
        return {};

    // JUCE's own test for UTF-8 lets surrogates and overlong forms through; they are
    // replaced here rather than kept as characters no save can write back.
    const auto size = static_cast<int>(numBytes);
    const bool utf16 = numBytes >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian(text)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian(text));
    if (marked || isValidUtf8(text, numBytes) || (!utf16 && juce::CharPointer_UTF8::isValidString(text, size)))
    {
        const auto utf8 = utf8WithReplacements(text, numBytes);
        return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
    }
    if (utf16)
        return textOfUtf16(text, numBytes);
    // Other bytes (Windows-1252) as JUCE reads them.
    return juce::String::createStringFromData(text, size);
}

juce::String joinEscapedSurrogates(const juce::String& json)
{
    const std::string in = json.toStdString();
    if (in.find("\\u") == std::string::npos)
        return json;

    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();)
    {
        if (in[i] != '\\')
        {
            out += in[i++];
            continue;
        }
        const long unit = escapedUnit(in, i);
        if (unit < 0xD800 || unit > 0xDFFF)
        {
            // Any other escape (or a backslash at the very end) is copied whole.
            const size_t length = unit >= 0 ? 6 : std::min<size_t>(2, in.size() - i);
            out.append(in, i, length);
            i += length;
            continue;
        }
        const long low = unit <= 0xDBFF ? escapedUnit(in, i + 6) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            appendUtf8(out, 0x10000u + ((static_cast<std::uint32_t>(unit) - 0xD800u) << 10)
                                + (static_cast<std::uint32_t>(low) - 0xDC00u));
            i += 12;
        }
        else
        {
            appendUtf8(out, 0xFFFD);
            i += 6;
        }
    }
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

bool isShallowJson(const juce::String& text, size_t maxBytes, int maxDepth)
{
    if (text.getNumBytesAsUTF8() > maxBytes)
        return false;

    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                // Read as the parser reads it: ++ would step over bytes that are no part of
                // a broken character, a closing quote among them.
                p.getAndAdvance();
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
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == '}' || c == ']') && depth > 0)
        {
            --depth;
        }
        else if (c == '-' && !isAsciiDigit(*p))
        {
            return false; // the parser would take whatever follows as the first digit
        }
        else if (isAsciiDigit(c) && !skipNumber(p))
        {
            return false;
        }
    }
    return true;
}

} // namespace corvane::untrusted
