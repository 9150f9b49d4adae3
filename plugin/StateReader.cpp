/*
 * Walks the text of a state blob once and keeps only numbers. textOfBlob checks the binary header,
 * cuts the text to its stored length or first zero byte, and requires strict UTF-8. A Reader then
 * steps forward through an optional declaration and the element tree, keeping a stack of open
 * element names. Values of PARAM children of the root go into the slot of the matching id.
 * Anything outside the accepted grammar, extra depth, or text after the root refuses the whole
 * blob.
 */
#include "StateReader.h"

#include "StrictUtf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace corvane::state
{

namespace
{

// copyXmlToBinary's layout: this magic number, the text length, the text, a zero byte.
constexpr std::uint32_t kMagicXmlNumber = 0x21324356;
constexpr size_t kHeaderBytes = 8;

// Least significant byte first: the bytes 01 00 00 00 give 1.
std::uint32_t littleEndianAt(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A stored value as a finite number: optional surrounding whitespace, then a decimal
// number and nothing else ("nan", "inf", words and empty text are not numbers).
std::optional<double> numberOf(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // std::from_chars takes no leading '+', so "+5" becomes "5"; "+-5" keeps its '+' and is
    // refused below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    // This filter is what keeps out "inf", "nan" and hex forms, which from_chars would otherwise
    // read.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used: "1-2" passes the filter, but from_chars stops after "1", so it
    // is refused. Out-of-range text such as "1e999" fails with an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A single pass over the text; every loop advances, and nothing recurses.
class Reader
{
public:
    // p only moves forward and never passes end; every read checks against end.
    Reader(const char* text, size_t numBytes) : p(text), end(text + numBytes) {}

    bool atEnd() const { return p == end; }
    bool startsWith(std::string_view s) const
    {
        return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
    }
    bool skip(std::string_view s)
    {
        if (!startsWith(s))
            return false;
        p += s.size();
        return true;
    }
    bool skipSpace()
    {
        const char* start = p;
        while (p != end && isSpace(*p))
            ++p;
        // Reports whether any whitespace was skipped, so callers can require a space before each
        // attribute.
        return p != start;
    }

    bool readName(std::string_view& name)
    {
        if (p == end || !isNameStart(*p))
            return false;
        const char* start = p;
        while (p != end && isNameChar(*p))
            ++p;
        name = std::string_view(start, static_cast<size_t>(p - start));
        return true;
    }

    // name = "value" or name = 'value', the value's entities resolved.
    bool readAttribute(std::string_view& name, std::string& value)
    {
        if (!readName(name))
            return false;
        skipSpace();
        if (!skip("="))
            return false;
        skipSpace();
        if (p == end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        value.clear();
        while (p != end && *p != quote)
        {
            const char c = *p;
            // A raw '<' or a control byte other than tab, CR or LF refuses the attribute.
            if (c == '<' || (static_cast<unsigned char>(c) < 0x20 && !isSpace(c)))
                return false;
            if (c == '&')
            {
                if (!readReference(value))
                    return false;
                // No ++p here: readReference has already moved past the ';'.
                continue;
            }
            value += c;
            ++p;
        }
        // A value with no closing quote refuses the attribute.
        if (p == end)
            return false;
        ++p;
        return true;
    }

private:
    // &amp; &lt; &gt; &quot; &apos;, &#NNN; or &#xHHH; of a character XML allows.
    bool readReference(std::string& out)
    {
        static constexpr struct
        {
            std::string_view text;
            char c;
        } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        // Named entities are tried first; a bare '&' or an unknown name falls through to the "&#"
        // check and fails.
        for (const auto& named : kNamed)
            if (skip(named.text))
            {
                out += named.c;
                return true;
            }

        if (!skip("&#"))
            return false;
        const bool hex = skip("x");
        std::uint32_t c = 0;
        int digits = 0;
        // Digits are read up to ';'. "&#x41;" gives 0x41, 'A'. The check after each digit keeps c
        // within 0x10FFFF, so the multiply cannot wrap.
        for (; p != end && *p != ';'; ++p, ++digits)
        {
            const char d = *p;
            int digit = -1;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            if (digit < 0)
                return false;
            c = c * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
            if (c > 0x10FFFF)
                return false;
        }
        // "&#;" and a reference with no ';' before the end are refused.
        if (p == end || digits == 0)
            return false;
        ++p;
        // These are the code points XML allows, so zero, most control characters, surrogates,
        // U+FFFE and U+FFFF are refused.
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800)
                             || (c >= 0xE000 && c != 0xFFFE && c != 0xFFFF);
        if (!allowed)
            return false;
        untrusted::appendUtf8(out, c);
        return true;
    }

    const char* p;
    const char* end;
};

// A start tag's attributes up to and including its ">" or "/>"; `id` and `value` hold the
// one "id" and "value" attribute, `usable` whether there was exactly one of each.
bool readAttributes(Reader& in, bool& selfClosing, std::string& id, std::string& value, bool& usable)
{
    int ids = 0, values = 0;
    std::string text;
    for (;;)
    {
        // Each attribute must follow whitespace, so <a b="1"c="2"> is refused.
        const bool spaced = in.skipSpace();
        if (in.skip("/>"))
        {
            selfClosing = true;
            break;
        }
        if (in.skip(">"))
        {
            selfClosing = false;
            break;
        }
        std::string_view name;
        if (!spaced || !in.readAttribute(name, text))
            return false;
        // A repeated id or value keeps its last text but makes the element unusable. Any other
        // attribute name is read and dropped.
        if (name == "id")
            ++ids, id = text;
        else if (name == "value")
            ++values, value = text;
    }
    usable = ids == 1 && values == 1;
    return true;
}

// The text of the blob: the stored length, cut at the blob's end and at a zero byte, as
// JUCE reads it.
std::optional<std::string_view> textOfBlob(const void* data, size_t numBytes, size_t maxTextBytes)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The buffer must be longer than the header, so at least one text byte remains.
    if (bytes == nullptr || numBytes <= kHeaderBytes || littleEndianAt(bytes) != kMagicXmlNumber)
        return std::nullopt;
    const std::uint32_t storedLength = littleEndianAt(bytes + 4);
    if (storedLength == 0 || storedLength > 0x7FFFFFFFu)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(bytes + kHeaderBytes);
    // A stored length beyond the buffer is clipped: with 100 bytes and a stored length of 500, 92
    // bytes remain.
    size_t length = std::min(numBytes - kHeaderBytes, static_cast<size_t>(storedLength));
    // The first zero byte ends the text, so the writer's closing zero is never part of it.
    if (const auto* zero = static_cast<const char*>(std::memchr(text, 0, length)))
        length = static_cast<size_t>(zero - text);
    if (length == 0 || length > maxTextBytes || !untrusted::isValidUtf8(text, length))
        return std::nullopt;
    return std::string_view(text, length);
}

} // namespace

std::optional<std::vector<std::optional<double>>> readParameterState(const void* data, size_t numBytes,
    const std::vector<std::string>& ids, const std::string& rootTag, Limits limits)
{
    const auto text = textOfBlob(data, numBytes, limits.maxTextBytes);
    // With a depth limit below one, not even the root could be opened.
    if (!text || limits.maxDepth < 1)
        return std::nullopt;
    Reader in(text->data(), text->size());

    // The declaration JUCE writes first: pseudo-attributes only.
    in.skipSpace();
    // The declaration's pseudo-attributes are parsed only to be checked, then dropped. "<?xml?>"
    // is accepted because "?>" is tried before the space rule.
    if (in.skip("<?xml"))
    {
        std::string_view name;
        std::string value;
        for (;;)
        {
            const bool spaced = in.skipSpace();
            if (in.skip("?>"))
                break;
            if (!spaced || !in.readAttribute(name, value))
                return std::nullopt;
        }
        in.skipSpace();
    }

    std::vector<std::optional<double>> result(ids.size());
    std::vector<std::string_view> open; // names of the elements not yet closed
    // The names are views into the text. Depth is capped at maxDepth, so this reserve avoids any
    // later reallocation.
    open.reserve(static_cast<size_t>(limits.maxDepth));
    std::string id, value;
    // The loop always reads at least one element, so empty text is refused. It ends when the root
    // closes, and a second root then counts as trailing content.
    do
    {
        in.skipSpace();
        if (in.skip("</"))
        {
            std::string_view name;
            // A closing tag must name the innermost open element.
            if (open.empty() || !in.readName(name) || name != open.back())
                return std::nullopt;
            in.skipSpace();
            if (!in.skip(">"))
                return std::nullopt;
            open.pop_back();
            continue;
        }

        std::string_view name;
        if (!in.skip("<") || !in.readName(name))
            return std::nullopt; // text, a comment, an instruction, DOCTYPE or CDATA
        // The depth cap, and the first element must be the root.
        if (open.size() >= static_cast<size_t>(limits.maxDepth) || (open.empty() && name != rootTag))
            return std::nullopt;
        bool selfClosing = false, usable = false;
        if (!readAttributes(in, selfClosing, id, value, usable))
            return std::nullopt;

        // Only PARAM children of the root count; the first usable one of an id wins.
        if (open.size() == 1 && name == "PARAM" && usable)
            for (size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id)
                {
                    // If the value is not a number, the slot stays empty, so a later PARAM with
                    // the same id can still fill it.
                    if (!result[i])
                        result[i] = numberOf(value);
                    break;
                }
        // A self-closing element is never pushed, so it needs no closing tag.
        if (!selfClosing)
            open.push_back(name);
    } while (!open.empty());

    in.skipSpace();
    // Only whitespace may follow the root.
    if (!in.atEnd())
        return std::nullopt;
    return result;
}

} // namespace corvane::state
