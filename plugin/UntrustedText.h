#pragma once

#include "StrictUtf8.h"

#include <juce_core/juce_core.h>

#include <cstddef>

// Checks for text from outside (preset files, the update manifest) made before JUCE's JSON
// parser sees it: that parser recurses without limit and overflows on long numbers. Saved states never reach a JUCE parser (StateReader.h).
namespace corvane::untrusted
{

// True for JSON text that JUCE's parser can take safely: at most maxBytes of UTF-8,
// objects/arrays nested no deeper than maxDepth (the parser recurses once per level with no
// limit of its own), and numbers no longer than a real file has: at most 18 digits before
// the point and 4 in the exponent, and a minus sign always right before a digit (the parser
// overflows an integer on longer ones). Strings are skipped the way the parser reads them,
// so brackets and digits inside a text do not count.
bool isShallowJson(const juce::String& text, size_t maxBytes, int maxDepth);

// File bytes as text. After a UTF-8 byte-order mark the rest is UTF-8 whatever follows.
// UTF-8, also with the surrogates and overlong forms some writers produce, is read with
// every such sequence as U+FFFD, so a name holds only what a save writes back; so is UTF-16
// with its mark, each surrogate that is not half of a pair read as U+FFFD. Other bytes
// (Windows-1252) are read as JUCE reads them.
juce::String textOfFileBytes(const void* data, size_t numBytes);

// JUCE's JSON writer escapes a character beyond U+FFFF as a surrogate pair, and its parser
// reads each half as a character of its own. This turns every escaped pair into the
// character itself (written as UTF-8, which every reader of our files takes) and a lone
// escaped half into U+FFFD. Escapes are followed exactly, so an escaped backslash
// followed by "u" is left alone.
juce::String joinEscapedSurrogates(const juce::String& json);

} // namespace corvane::untrusted
