#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 checks and decoding for bytes from outside, in plain C++ so the state reader that
// uses them can be fuzzed without the rest of the plug-in.
namespace corvane::untrusted
{

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut
// off at the end.
bool isValidUtf8(const char* text, size_t numBytes);

// The text as strict UTF-8, each sequence that is not (a surrogate, an overlong form, a
// stray or cut-off byte) replaced by one U+FFFD.
std::string utf8WithReplacements(const char* text, size_t numBytes);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void appendUtf8(std::string& out, std::uint32_t c);

} // namespace corvane::untrusted
