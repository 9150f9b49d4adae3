#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points the user's home, and with it the presets folder, at a fresh folder for one test,
// so a real user's presets are never touched.
struct ScopedHome
{
    juce::TemporaryFile holder;
    juce::File home = holder.getFile();
    juce::String previous = juce::String::fromUTF8(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "");

    ScopedHome()
    {
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }
};
