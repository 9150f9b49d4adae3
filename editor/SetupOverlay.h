#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CorvaneUpdateChecker.h"

#include <array>
#include <memory>

// The "GLOBAL SETUP & MIDI" card shown over the whole editor: spillover and its times,
// the MIDI input channel, the update controls and a help panel of the MIDI numbers.
// A press outside the card or "Close setup" hides it; hiding keeps every setting.
class SetupOverlay : public juce::Component,
                     public corvane::updater::CorvaneUpdateChecker::Listener,
                     private juce::Timer
{
public:
    // The checker is the program's own unless a test hands in one that talks to a local server.
    explicit SetupOverlay(juce::AudioProcessorValueTreeState& apvts,
                          corvane::updater::CorvaneUpdateChecker& checker =
                              corvane::updater::CorvaneUpdateChecker::getInstance());
    ~SetupOverlay() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    void updateCheckStarted() override;
    void updateCheckFinished(const corvane::updater::UpdateInfo& info) override;
    void updateDownloadProgress(float fraction) override;
    void updateDownloadFinished(bool success, const juce::String& message) override;

    struct HelpRow
    {
        const char* key;
        const char* text;
    };
    // What the processor answers to; kept in step with its controller map.
    static const std::array<HelpRow, 9> midiHelpRows;

    static constexpr int kCardWidth = 720;
    static constexpr int kCardHeight = 520;

    juce::Rectangle<int> card;
    juce::Rectangle<int> tableArea;
    juce::Rectangle<int> spillHeadArea;
    juce::Rectangle<int> midiHeadArea;
    juce::Rectangle<int> updatesHeadArea;

    juce::ToggleButton spillToggle;
    juce::Slider fadeInSlider;
    juce::Slider tailSlider;
    juce::ComboBox midiChannelBox;
    juce::TextButton closeButton;
    juce::TextButton checkButton;
    juce::TextButton updateButton;
    juce::Label versionLabel;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spillAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> fadeInAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> tailAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> midiChannelAttachment;

private:
    void updateSpillState();
    void showJobStatus(const juce::String& text);
    void timerCallback() override;

    corvane::updater::CorvaneUpdateChecker& checker;
    // What the update jobs last said on the status line, and whether a dropped request's
    // note stands in for it until the running job ends.
    juce::String jobStatus;
    bool busyNoteShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetupOverlay)
};
