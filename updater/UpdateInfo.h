#pragma once

#include <juce_core/juce_core.h>

namespace corvane::updater
{

// The result of one update check. Listeners receive a copy.
struct UpdateInfo
{
    juce::String currentVersion;
    juce::String latestVersion;
    juce::String title;
    juce::String notes;
    juce::String pageUrl;
    juce::String downloadUrl;
    juce::String installerFileName;
    juce::int64 fileSize = 0; // installer size in bytes when the manifest gives it, else 0
    bool updateAvailable = false;
    juce::String errorMessage; // empty when the check succeeded
    juce::String sha256;       // lower-case hex digest of the installer when the manifest gives one
};

// The version of this program, compared against the manifest and shown to the user.
juce::String appVersion();

} // namespace corvane::updater
