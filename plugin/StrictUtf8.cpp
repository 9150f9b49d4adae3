/*
 * Decodes UTF-8 one sequence at a time. The lead byte gives the length and smallest allowed code
 * point, the continuation bytes are checked, and overlong forms, surrogates and values above
 * U+10FFFF are refused. isValidUtf8 stops at the first broken sequence. utf8WithReplacements
 * writes U+FFFD for each broken sequence and skips the bytes it used. appendUtf8 encodes in the
 * other direction.
 */
#include "StrictUtf8.h"

#include <cstdint>

namespace corvane::untrusted
{

namespace
{

bool isContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the strict UTF-8 sequence at `at`, or 0 with `consumed` set to the bytes
// that make up the broken one (its lead byte and the continuation bytes that follow).
size_t sequenceLength(const std::uint8_t* s, size_t numBytes, size_t at, size_t& consumed)
{
    const std::uint8_t b = s[at];
    // The default of one byte covers a stray continuation byte or an invalid lead byte such as
    // 0xF8.
    consumed = 1;
    if (b < 0x80)
        return 1;
    size_t length = 0;
    std::uint32_t c = 0, minimum = 0;
    if ((b & 0xE0) == 0xC0)
        length = 2, c = b & 0x1Fu, minimum = 0x80;
    else if ((b & 0xF0) == 0xE0)
        length = 3, c = b & 0x0Fu, minimum = 0x800;
    else if ((b & 0xF8) == 0xF0)
        length = 4, c = b & 0x07u, minimum = 0x10000;
    else
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        if (at + k >= numBytes || !isContinuation(s[at + k]))
            return 0;
        c = (c << 6) | (s[at + k] & 0x3Fu);
        // consumed grows with each accepted continuation byte, so a cut-off sequence is skipped as
        // one unit.
        consumed = k + 1;
    }
    // C0 80 decodes to 0, below 0x80, so it is overlong and refused with consumed 2. ED A0 80
    // decodes to 0xD800, a surrogate.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool isValidUtf8(const char* text, size_t numBytes)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text);
    size_t consumed = 0;
    for (size_t i = 0; i < numBytes;)
    {
        const size_t length = sequenceLength(s, numBytes, i, consumed);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        // For example, U+20AC encodes as E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8WithReplacements(const char* text, size_t numBytes)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text);
    std::string out;
    out.reserve(numBytes);
    size_t consumed = 0;
    for (size_t i = 0; i < numBytes;)
    {
        const size_t length = sequenceLength(s, numBytes, i, consumed);
        if (length == 0)
        {
            // One replacement per broken sequence: E2 82 followed by 'A' gives one U+FFFD and then
            // 'A'.
            out += "\xEF\xBF\xBD";
            i += consumed;
            continue;
        }
        out.append(text + i, length);
        i += length;
    }
    return out;
}

} // namespace corvane::untrusted
