#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Reads a saved plug-in state without any general XML parser: it takes exactly the text
// that copyXmlToBinary writes for our parameter tree and refuses everything else, so no
// untrusted byte ever reaches a reader whose grammar we would have to guess. Plain C++, so
// it can be fuzzed on its own.
namespace corvane::state
{

struct Limits
{
    size_t maxTextBytes; // the XML text, not counting the binary header
    int maxDepth;        // elements nested, the root counting as one
};

// One entry per id in `ids`: the value of the first usable PARAM child of the root that
// names it, or nothing. A PARAM is usable with exactly one "id" and one "value" attribute
// and a value that is a finite decimal number; other elements and attributes are ignored.
//
// The blob is refused (no result) unless it is the binary header (magic number, text
// length) followed by strict UTF-8 text holding: optional whitespace, an optional
// <?xml ...?> declaration, and one root element named `rootTag`, made only of elements,
// attributes name="value" or name='value' (with the five named entities and character
// references) and whitespace, within the limits. Comments, processing instructions,
// DOCTYPE, CDATA and text content are refused.
std::optional<std::vector<std::optional<double>>> readParameterState(const void* data, size_t numBytes,
    const std::vector<std::string>& ids, const std::string& rootTag, Limits limits);

} // namespace corvane::state
