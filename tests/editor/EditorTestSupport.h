#pragma once

// Shared by the editor tests: a temporary HOME, message-loop pumping, snapshots and
// pixel probes. Everything here works without an X display.

#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneLookAndFeel.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

namespace editortest
{

// Points HOME at a fresh temporary folder, so nothing a test does (the presets folder,
// settings) reaches the real one; restores HOME and deletes the folder afterwards.
class ScopedTempHome
{
public:
    ScopedTempHome()
        : previous(std::getenv("HOME") != nullptr ? juce::String::fromUTF8(std::getenv("HOME")) : juce::String()),
          home(juce::File::createTempFile("corvane-editor-home"))
    {
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        setenv("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    const juce::File& folder() const { return home; }

private:
    juce::String previous;
    juce::File home;
};

// Delivers the messages posted so far (async combo notifications, attachment updates) and
// those they post in turn, however slowly the machine runs: the queue is first in, first
// out, so a marker posted behind them runs after them. Then runs the loop for `milliseconds`
// more, for whatever else is due.
inline void pumpMessages(int milliseconds = 50)
{
    auto* messageManager = juce::MessageManager::getInstance();
    for (int round = 0; round < 3; ++round)
    {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([reached] { reached->store(true); });
        while (! reached->load())
            if (! messageManager->runDispatchLoopUntil(1))
                return; // the loop was told to quit
    }
    messageManager->runDispatchLoopUntil(milliseconds);
}

// Pumps the message loop until `done` holds or the time runs out; returns `done()`. For
// what a timer or another thread brings, whose moment no test can know.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 10)
        pumpMessages(10);
    return done();
}

inline juce::Image snapshot(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Writes a snapshot into the build folder for a person to look at.
inline juce::File writeSnapshot(const juce::Image& image, const juce::String& name)
{
    const juce::File folder(CORVANE_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

inline bool closeTo(juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    return std::abs((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

// Distance between two colours, largest channel difference.
inline int colourDistance(juce::Colour a, juce::Colour b)
{
    return juce::jmax(std::abs((int) a.getRed() - (int) b.getRed()), std::abs((int) a.getGreen() - (int) b.getGreen()),
                      std::abs((int) a.getBlue() - (int) b.getBlue()));
}

// A synthetic double-click in the middle of a component.
inline void doubleClick(juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, centre, now, 2, false);
    component.mouseDoubleClick(event);
}

inline void setChoice(CorvaneAudioProcessor& processor, const juce::String& id, int index)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1((float) index));
}

inline void setSwitch(CorvaneAudioProcessor& processor, const juce::String& id, bool on)
{
    processor.apvts.getParameter(id)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

inline float rawValue(CorvaneAudioProcessor& processor, const juce::String& id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

// A real processor behind the components under test, with the editor's look and feel,
// in a temporary HOME.
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() : processor(std::make_unique<CorvaneAudioProcessor>()) {}

    // Installs the look and feel the editor will install on itself, sizes the component
    // and lets pending attachment messages through.
    template <typename ComponentType>
    void show(ComponentType& component, int width, int height)
    {
        component.setLookAndFeel(&lookAndFeel);
        component.setBounds(0, 0, width, height);
        pumpMessages(20);
    }

    ScopedTempHome home;
    CorvaneLookAndFeel lookAndFeel;
    std::unique_ptr<CorvaneAudioProcessor> processor;
};

} // namespace editortest
