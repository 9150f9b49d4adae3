#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Checks for text from outside (saved state, preset files) made before any JUCE parser
// sees it: JUCE's XML and JSON readers recurse without limit, and its XML reader loops
// forever or reads past its buffer on some malformed input.
namespace corvane::untrusted
{

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// off at the end.
bool isValidUtf8(const char* text, size_t numBytes);

// True for XML that JUCE's reader can take safely: valid UTF-8, elements nested no deeper
// than maxDepth, and no processing instruction, comment, DOCTYPE or CDATA section besides
// one leading XML declaration. Our own state never holds any of those.
bool isPlainXml(const char* text, size_t numBytes, int maxDepth);

// The XML text of a state blob as written by copyXmlToBinary, or an empty string when the
// blob is not one, is larger than maxBytes or fails isPlainXml.
juce::String xmlTextOfStateBlob(const void* data, int sizeInBytes, size_t maxBytes, int maxDepth);

// True for JSON text that JUCE's parser can take safely: at most maxBytes of UTF-8 and
// objects/arrays nested no deeper than maxDepth (the parser recurses once per level with no
// limit of its own). Strings are skipped the way the parser reads them, so brackets inside
// a text do not count.
bool isShallowJson(const juce::String& text, size_t maxBytes, int maxDepth);

// File bytes as text: a UTF-8 byte-order mark is skipped; a file of nothing else is empty.
juce::String textOfFileBytes(const void* data, size_t numBytes);

// JUCE's JSON writer escapes a character beyond U+FFFF as a surrogate pair, and its parser
// reads each half as a character of its own. This turns every escaped pair into the
// character itself (written as UTF-8, which every reader of our files takes) and a lone
// escaped half into U+FFFD. Escapes are followed exactly, so an escaped backslash
// followed by "u" is left alone.
juce::String joinEscapedSurrogates(const juce::String& json);

} // namespace corvane::untrusted
