#pragma once

#include "UpdateInfo.h"

// Pure rules of the update checker: no I/O, no threads, so each is table-tested.
namespace corvane::updater::rules
{

// Name the installer gets when the name the manifest gives cannot be used as a file name.
inline constexpr const char* kDefaultInstallerName = "CorvaneReverb-Linux-Installer";

// A manifest larger than this is refused unread: a real one is well under 1 KiB.
inline constexpr int kMaxManifestBytes = 64 * 1024;
// JUCE's JSON parser recurses once per level with no limit of its own.
inline constexpr int kMaxJsonDepth = 16;
// A version text longer than this is cut before it reaches the display.
inline constexpr int kMaxVersionChars = 32;
// Largest installer we accept; also the most we ever write when no size is known.
inline constexpr juce::int64 kMaxInstallerBytes = juce::int64(4) << 30;

// True when candidate names a newer version than reference. Digit runs too long for
// an integer saturate instead of wrapping.
bool isNewerVersion(const juce::String& candidate, const juce::String& reference);

// Size, UTF-8 and nesting guard run before the JSON parser sees untrusted text.
bool isSafeJsonText(const juce::String& text);

// Reduces a name from the network to a plain file name: last path segment, letters,
// digits and ". _ - +" only, no leading dot. Anything else gives the default name.
juce::String plainInstallerFileName(const juce::String& nameOrAddress);

// Fills the record from a manifest body, or sets its error text (also when it names no
// version with a digit). The download comes from "linux_url" / "linux_installer"; without
// them downloadUrl stays empty. A "size" that is present must be a whole number of bytes
// from 1 to kMaxInstallerBytes (a string of digits counts), or the manifest is refused.
// baseAddress is the update server's origin without a trailing slash.
void readManifest(const juce::String& body, const juce::String& baseAddress, UpdateInfo& info);

// Addresses we may fetch: https anywhere; plain http only to 127.0.0.1, and only when
// the caller allows it (tests serve from a loopback server).
bool isAllowedAddress(const juce::String& address, bool allowPlainHttpOnLoopback);

// The absolute address a redirect's Location header points to, or empty when it
// cannot be resolved.
juce::String resolveRedirect(const juce::String& currentAddress, const juce::String& location);

} // namespace corvane::updater::rules
