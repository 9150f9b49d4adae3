#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CenterPanel.h"
#include "CorvaneLookAndFeel.h"
#include "CorvaneUpdateChecker.h"
#include "EnginePanel.h"
#include "ParameterTable.h"
#include "SetupOverlay.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CorvaneAudioProcessor;
namespace corvane
{
struct PresetData;
}

// The plug-in window's content: header, both engine panels, the centre panel, the footer,
// the "Setup / MIDI" button and its overlay. It carries out the preset actions the centre
// panel asks for and keeps the modified mark in step with the engines' settings.
class CorvaneEditor : public juce::AudioProcessorEditor,
                      public corvane::updater::CorvaneUpdateChecker::Listener,
                      private juce::Timer
{
    // First, so that every member below can be built with them.
    CorvaneAudioProcessor& corvaneProcessor;
    corvane::updater::CorvaneUpdateChecker& checker;

public:
    // The checker is the program's own unless a test hands in one that talks to a local server.
    CorvaneEditor(CorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts,
                  corvane::updater::CorvaneUpdateChecker& checker =
                      corvane::updater::CorvaneUpdateChecker::getInstance());
    ~CorvaneEditor() override;

    void parentHierarchyChanged() override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void updateCheckFinished(const corvane::updater::UpdateInfo& info) override;

    // Preset actions. The file choosers end in these; tests call them directly.
    // Each returns true when it did what it was asked (a write or read that succeeded).
    bool selectFactoryPreset(int id);
    bool saveSelected(int id);
    bool saveAs(const juce::File& chosen);
    bool importPreset(const juce::File& chosen);
    bool exportPreset(const juce::File& chosen);

    // Save choosers write the chosen name with ".corvane" added, unless it already ends in
    // ".corvane" in any case; the preset's name is the chosen name without that ending,
    // without spaces at either end and without leading dots, which would hide the file.
    // A name with nothing left gives no file (juce::File()) and is refused. When the file
    // written is not the one the chooser already warned about and it exists, the user is
    // asked first.
    static juce::String presetNameFor(const juce::File& chosen);
    static juce::File presetFileFor(const juce::File& chosen);
    static bool needsOverwriteQuestion(const juce::File& chosen);

    // The footer's text for a sample rate in Hz; a rate not known yet (0) reads 48.0 kHz.
    static juce::String footerText(double sampleRate);

    // True while the settings differ from the last loaded or saved preset.
    bool isModified() const;

    // Brings the preset line and the mark up to date with the processor: a preset loaded
    // anywhere (a program change, a restored state) shows on the line and clears the mark;
    // any other change of a parameter a preset holds sets the mark. A timer calls it.
    void syncWithProcessor();

    // Where Export's chooser starts: the desktop folder, or HOME where there is none, with
    // the preset's name as the file name.
    static juce::File exportStartFile(const juce::String& presetName);

    // How the editor shows a failed preset action, and how it opens a file chooser. Tests
    // replace both, so that nothing opens a window.
    std::function<void(const juce::String& title, const juce::String& message)> showFailure;
    std::function<void(juce::FileChooser&, int flags, std::function<void(const juce::FileChooser&)>)> launchChooser;
    // How Save, Save as and Export write a preset file (PresetManager::saveToFile). Tests wrap
    // it, to act while a file is written.
    std::function<bool(const corvane::PresetData&, const juce::File&, juce::String* whyNot)> writePresetFile;

    static constexpr int kDefaultWidth = 1180;
    static constexpr int kDefaultHeight = 760;
    static constexpr int kMinWidth = 944;
    static constexpr int kMinHeight = 608;
    static constexpr int kMaxWidth = 1770;
    static constexpr int kMaxHeight = 1140;

    juce::AudioProcessorValueTreeState& apvts;
    CorvaneLookAndFeel lookAndFeel;
    EnginePanel panelA;
    EnginePanel panelB;
    CenterPanel centerPanel;
    SetupOverlay setupOverlay;
    juce::TextButton setupButton;
    std::unique_ptr<juce::FileChooser> fileChooser;

private:
    using ParameterValues = std::array<float, corvane::params::kNumParams>;

    void timerCallback() override;
    void enginesChanged();
    void copyEngineFields();
    void setMark();
    void clearMark();
    // Clears the mark and takes the current settings as the ones the mark compares with.
    void markClean();
    // Shows load `what` (CorvaneAudioProcessor::lastPresetLoad); a user file's name comes
    // with the load.
    void showLoad(int what, const juce::String& userPresetName);
    void reportFailure(const juce::String& title, const juce::File& file, const juce::String& why);
    void launchSaveAs();
    void launchImport();
    void launchExport();
    // Runs `write` for the file a save chooser returned, asking first when it would replace
    // a file the chooser did not warn about.
    void writeChosen(const juce::File& chosen, std::function<void(const juce::File&)> write);

    // The settings as last loaded or saved, and the processor's load count they go with;
    // no count until a load has been shown.
    ParameterValues presetValues {};
    std::optional<std::uint32_t> seenLoads;
    // The file Save writes when no factory preset is selected: the one Save as wrote, while
    // the line shows it; otherwise none, and Save asks.
    juce::File saveTarget;
    // The sample rate the footer and the Pre-delay texts were last drawn for.
    double shownRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvaneEditor)
};

// The editor the processor creates.
class CorvaneAudioProcessorEditor : public CorvaneEditor
{
public:
    using CorvaneEditor::CorvaneEditor;
};
