/*
 * Builds and runs the plug-in window: the constructor installs the look and feel, adds the engine
 * panels, the centre panel and a hidden setup overlay, registers for update results and starts a
 * 50 ms timer. Each tick polls the processor's load snapshot, so the preset line and the modified
 * mark follow loads made anywhere, and follows sample-rate changes for the footer. The centre
 * panel's preset callbacks lead to factory loads, Save, or async file choosers whose results end
 * in saveAs, importPreset or exportPreset. Writes go through the replaceable writePresetFile hook
 * and failures through showFailure, so tests can run every action without windows.
 */
#include "CorvaneEditor.h"

#include "BinaryData.h"
#include "CorvaneColours.h"
#include "CorvaneFonts.h"
#include "CorvanePresetManager.h"
#include "PanelBackground.h"
#include "PluginProcessor.h"

#include <cmath>

using namespace CorvaneColours;

namespace
{
// Both bands are removed in resized and drawn in paint; the two must use the same heights or the
// rules miss the panels.
constexpr int kHeaderHeight = 78;
constexpr int kFooterHeight = 30;
// The centre column keeps this width at any window size; the engine panels split whatever is left.
constexpr int kCentreWidth = 312;
constexpr int kColumnGap = 14;
const char* const kPresetPattern = "*.corvane";
const char* const kPresetExtension = ".corvane";
const char* const kNoNameReason =
    "A preset needs a name: nothing is left of this one without its leading dots, the spaces at either end "
    "and the \".corvane\" ending.";

// Called with false at construction; updateCheckFinished replaces the text once the check has a
// result.
juce::String setupText(bool updateAvailable)
{
    return updateAvailable ? juce::String::fromUTF8(u8"Setup / MIDI  \u2022  UPDATE") : juce::String("Setup / MIDI");
}
} // namespace

CorvaneEditor::CorvaneEditor(CorvaneAudioProcessor& processor, juce::AudioProcessorValueTreeState& state,
                             corvane::updater::CorvaneUpdateChecker& updateChecker)
    : juce::AudioProcessorEditor(processor),
      corvaneProcessor(processor),
      checker(updateChecker),
      apvts(state),
      panelA(state, 'a'),
      panelB(state, 'b'),
      centerPanel(state),
      setupOverlay(state, updateChecker),
      setupButton(setupText(false))
{
    setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(panelA);
    addAndMakeVisible(panelB);
    addAndMakeVisible(centerPanel);
    // Added hidden: only the setup button's click shows it, and toFront puts it above the panels
    // and gives it focus.
    addChildComponent(setupOverlay);

    setupButton.onClick = [this] {
        setupOverlay.setVisible(true);
        setupOverlay.toFront(true);
    };
    addAndMakeVisible(setupButton);
    // Children added after the look and feel was installed have not been told about it;
    // the sliders' text boxes, for one, were made with the default colours.
    sendLookAndFeelChange();

    // Registered before the check starts, so a result cannot arrive with no listener in place.
    checker.addUpdateListener(this);
    checker.checkForUpdatesAsync(false);

    panelA.onChange = [this] { enginesChanged(); };
    panelB.onChange = [this] { enginesChanged(); };

    // Default hooks for real use; tests overwrite these members after construction, before any
    // action runs.
    showFailure = [this](const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message, "OK", this);
    };
    launchChooser = [](juce::FileChooser& chooser, int flags, std::function<void(const juce::FileChooser&)> done) {
        chooser.launchAsync(flags, std::move(done));
    };
    writePresetFile = [](const corvane::PresetData& preset, const juce::File& file, juce::String* whyNot) {
        return corvane::PresetManager::saveToFile(preset, file, whyNot);
    };

    // The engine fields must be in lcdState before syncWithProcessor, because clearMark there
    // redraws the LCD from that record.
    copyEngineFields();
    // The line shows the last load made while no editor was open, or nothing; the mark
    // starts off. A load under way now is shown when it finishes.
    syncWithProcessor();
    // Taking the current rate here keeps the first tick from repainting for a change that never
    // happened.
    shownRate = corvaneProcessor.getSampleRate();
    startTimer(50);

    centerPanel.onPresetSelected = [this](int id) { selectFactoryPreset(id); };
    centerPanel.onSave = [this](int id) { saveSelected(id); };
    centerPanel.onSaveAs = [this] { launchSaveAs(); };
    centerPanel.onImport = [this] { launchImport(); };
    centerPanel.onExport = [this] { launchExport(); };

    // The limits are 0.8 and 1.5 times the default 1180 x 760, and the fixed ratio of about 1.553
    // keeps every size between them in the default's proportions.
    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio((double) kDefaultWidth / (double) kDefaultHeight);
    setSize(kDefaultWidth, kDefaultHeight);
}

CorvaneEditor::~CorvaneEditor()
{
    // Stopped first so no tick reads the processor or panels while the editor is being torn down.
    stopTimer();
    // A check still running when the window closes must find nobody to tell.
    checker.removeUpdateListener(this);
    // Detached before the lookAndFeel member is destroyed, so no component keeps a pointer to it.
    setLookAndFeel(nullptr);
    fileChooser.reset();
}

// ---- the modified mark -----------------------------------------------------------------------

void CorvaneEditor::copyEngineFields()
{
    // Copies what the engine panels show, not parameter values; it does not redraw, so each caller
    // refreshes the LCD itself.
    auto& state = centerPanel.lcdState;
    state.algoA = panelA.algoBox.getText();
    state.aOn = panelA.footswitch.getToggleState();
    state.aOct = panelA.octToggle.getToggleState();
    state.algoB = panelB.algoBox.getText();
    state.bOn = panelB.footswitch.getToggleState();
    state.bOct = panelB.octToggle.getToggleState();
}

void CorvaneEditor::enginesChanged()
{
    // The mark is not set here: these changes also arrive, later, from preset loads.
    copyEngineFields();
    centerPanel.refreshLcd();
}

void CorvaneEditor::setMark()
{
    // The lit Save button doubles as the mark; dontSendNotification keeps this from reaching
    // buttonClicked.
    centerPanel.lcdState.modified = true;
    centerPanel.saveButton.setToggleState(true, juce::dontSendNotification);
    centerPanel.refreshLcd();
}

void CorvaneEditor::clearMark()
{
    centerPanel.lcdState.modified = false;
    centerPanel.saveButton.setToggleState(false, juce::dontSendNotification);
    centerPanel.refreshLcd();
}

void CorvaneEditor::markClean()
{
    // The processor's present values become the comparison base, so the next sync finds no
    // difference and leaves the mark off.
    presetValues = corvaneProcessor.presetParameterValues();
    clearMark();
}

bool CorvaneEditor::isModified() const
{
    return centerPanel.lcdState.modified;
}

void CorvaneEditor::showLoad(int what, const juce::String& userPresetName)
{
    // Save keeps a target only for a file-based load; importPreset clears savedPresetFile, so
    // after an import Save asks for a file.
    saveTarget = what == CorvaneAudioProcessor::kLoadedFile ? corvaneProcessor.savedPresetFile : juce::File();
    const int numFactory = (int) corvane::PresetManager::getFactoryPresets().size();
    // Load codes 0..N-1 are factory presets shown as items 1..N (code 3 shows item 4); codes from
    // N below kLoadedState are user presets shown by name; anything else shows no item.
    if (what >= 0 && what < numFactory)
        centerPanel.showLoaded(what + 1, {});
    else if (what >= numFactory && what < CorvaneAudioProcessor::kLoadedState)
        centerPanel.showLoaded(0, userPresetName);
    else if (what == CorvaneAudioProcessor::kLoadedFile)
        centerPanel.showLoaded(0, corvaneProcessor.importedPresetName);
    else
        centerPanel.showLoaded(0, {});
}

void CorvaneEditor::syncWithProcessor()
{
    // Nothing while a load is under way: it is looked at again at the next tick.
    const auto snapshot = corvaneProcessor.presetLoadSnapshot();
    // An empty snapshot means a load is still running; returning leaves seenLoads unchanged so the
    // finished load is noticed later.
    if (! snapshot)
        return;

    // seenLoads starts empty, so the first call always counts as a new load and shows the last
    // load the processor made, if any.
    if (seenLoads != snapshot->loadsDone)
    {
        seenLoads = snapshot->loadsDone;
        showLoad(snapshot->what, snapshot->userPresetName);
        // The base comes from the snapshot taken with the load, not from a fresh read, so a change
        // made right after the load still sets the mark.
        presetValues = snapshot->presetValues;
        clearMark();
        return;
    }
    if (snapshot->presetValues != presetValues)
    {
        // The stored values follow every change seen, so each tick compares only with the previous
        // one; once set, the mark stays until a load or save clears it.
        presetValues = snapshot->presetValues;
        if (! isModified())
            setMark();
    }
}

void CorvaneEditor::timerCallback()
{
    syncWithProcessor();

    // The sample rate changes with the audio device, unannounced: the footer and the
    // Pre-delay texts follow it.
    const double rate = corvaneProcessor.getSampleRate();
    // Exact comparison is enough: any different rate, even 44100 to 48000 and back, triggers one
    // redraw per change.
    if (rate != shownRate)
    {
        shownRate = rate;
        panelA.checkRunningRate();
        panelB.checkRunningRate();
        repaint();
    }
}

void CorvaneEditor::reportFailure(const juce::String& title, const juce::File& file, const juce::String& why)
{
    // The message puts the full path on its first line and the reason beneath; with no hook set
    // the failure passes silently.
    if (showFailure)
        showFailure(title, file.getFullPathName() + "\n" + why);
}

// ---- preset actions ------------------------------------------------------------------------

bool CorvaneEditor::selectFactoryPreset(int id)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    // Ids are the combo's 1-based item ids; 0 (no item) and anything past the list are refused
    // without loading.
    if (id < 1 || id > (int) factory.size())
        return false;
    // Passing id - 1 as the load code lets showLoad map it back: id 4 loads factory[3] with code
    // 3, which shows item 4 again.
    corvaneProcessor.loadPreset(factory[(size_t) id - 1], id - 1);
    // Updates the line at once when the load has already finished; otherwise the next tick picks
    // it up.
    syncWithProcessor();
    return true;
}

bool CorvaneEditor::saveSelected(int id)
{
    // With no factory preset selected, Save writes the file the user chose in Save as, when
    // that is what the line shows; anything else (an import, a user file a program change
    // loaded, a restored state) has no file the user chose to write: ask for one.
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    if (id < 1 || id > (int) factory.size())
    {
        if (saveTarget != juce::File())
            return saveAs(saveTarget);
        launchSaveAs();
        return false;
    }
    // The file takes the factory preset's name, so Save on item 4 writes a user file named after
    // that item.
    const auto preset = corvane::PresetManager::captureCurrent(factory[(size_t) id - 1].name, corvaneProcessor);
    // The name is reduced to a plain file name inside the presets folder.
    const auto file = corvane::PresetManager::getPresetFile(preset.name);
    juce::String why;
    if (! writePresetFile(preset, file, &why))
    {
        reportFailure("Could not save the preset", file, why);
        return false;
    }
    // The save loads nothing: the line still shows the factory item, and only the mark clears
    // against the current values.
    markClean();
    corvaneProcessor.refreshUserPresets();
    return true;
}

juce::String CorvaneEditor::presetNameFor(const juce::File& chosen)
{
    // Only our own extension is one: "Take 1.5" is a name, not "Take 1" with an extension.
    // Spaces at either end do not belong to a name: "Late.corvane " still has the ending.
    const auto typed = chosen.getFileName().trim();
    const juce::String extension(kPresetExtension);
    auto name = typed.endsWithIgnoreCase(extension) ? typed.dropLastCharacters(extension.length()) : typed;
    // A leading dot would hide the file from the Import chooser and from program changes;
    // spaces around it would still hide it, or leave a blank name. The ending goes first, so
    // ".corvane" alone leaves nothing rather than "corvane".
    name = name.trim();
    // Each pass drops one dot and the spaces after it, so ". .x" becomes " .x", then ".x", then
    // "x".
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();
    return name;
}

juce::File CorvaneEditor::presetFileFor(const juce::File& chosen)
{
    // No name, no file: refused rather than written as a nameless hidden ".corvane".
    const auto name = presetNameFor(chosen);
    // The file sits beside the chosen one: a chosen "Take 1.5" becomes "Take 1.5.corvane" in the
    // same folder.
    return name.isEmpty() ? juce::File() : chosen.getSiblingFile(name + kPresetExtension);
}

bool CorvaneEditor::needsOverwriteQuestion(const juce::File& chosen)
{
    const auto target = presetFileFor(chosen);
    // The chooser already warned about the file it returned; only a different, existing target
    // needs a question. "Late" over an existing "Late.corvane" asks; "Late.corvane" itself does
    // not.
    return target != juce::File() && target != chosen && target.exists();
}

bool CorvaneEditor::saveAs(const juce::File& chosen)
{
    // An empty file is what a cancelled chooser returns; it is not reported as a failure.
    if (chosen == juce::File())
        return false;
    const auto file = presetFileFor(chosen);
    if (file == juce::File())
    {
        reportFailure("Could not save the preset", chosen, kNoNameReason);
        return false;
    }
    // Loads finished before the settings are read: one that begins from here on, while the
    // file is written, has the sound when the write ends.
    const auto loadsSeen = corvaneProcessor.presetLoadsDone();
    // The preset's name is the cleaned name, the same one the file name was built from.
    const auto preset = corvane::PresetManager::captureCurrent(presetNameFor(chosen), corvaneProcessor);
    juce::String why;
    if (! writePresetFile(preset, file, &why))
    {
        reportFailure("Could not save the preset", file, why);
        return false;
    }
    // The saved file is now the loaded preset, as after an import of it: the line names it
    // and the mark clears. Unless a program change came in since: the line shows that.
    corvaneProcessor.noteFileSaved(preset.name, file, loadsSeen);
    // Sync right away so the line names the saved file without waiting for a tick.
    syncWithProcessor();
    corvaneProcessor.refreshUserPresets();
    return true;
}

bool CorvaneEditor::importPreset(const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;
    corvane::PresetData preset;
    juce::String why;
    if (! corvane::PresetManager::loadFromFile(chosen, preset, &why))
    {
        reportFailure("Could not import the preset", chosen, why);
        return false;
    }
    // Both fields are set before loadPreset, since showLoad reads them when the kLoadedFile load
    // is seen.
    corvaneProcessor.importedPresetName = preset.name;
    corvaneProcessor.savedPresetFile = juce::File();
    corvaneProcessor.loadPreset(preset, CorvaneAudioProcessor::kLoadedFile);
    syncWithProcessor();
    return true;
}

bool CorvaneEditor::exportPreset(const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;
    // Export uses the same name rules and refusals as Save as, but loads nothing: the line, the
    // mark and Save's target stay as they were.
    const auto file = presetFileFor(chosen);
    if (file == juce::File())
    {
        reportFailure("Could not export the preset", chosen, kNoNameReason);
        return false;
    }
    const auto preset = corvane::PresetManager::captureCurrent(presetNameFor(chosen), corvaneProcessor);
    juce::String why;
    if (! writePresetFile(preset, file, &why))
    {
        reportFailure("Could not export the preset", file, why);
        return false;
    }
    corvaneProcessor.refreshUserPresets();
    return true;
}

juce::File CorvaneEditor::exportStartFile(const juce::String& presetName)
{
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    const auto folder = desktop.isDirectory() ? desktop : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Characters not allowed in a file name are replaced first; a name reduced to nothing starts
    // the chooser at "Preset.corvane".
    auto name = juce::File::createLegalFileName(presetName).trim();
    while (name.startsWithChar('.'))
        name = name.substring(1).trimStart();
    return folder.getChildFile((name.isEmpty() ? juce::String("Preset") : name) + ".corvane");
}

void CorvaneEditor::writeChosen(const juce::File& chosen, std::function<void(const juce::File&)> write)
{
    // An empty result is a cancelled chooser: nothing is written or asked.
    if (chosen == juce::File())
        return;
    if (! needsOverwriteQuestion(chosen))
    {
        write(chosen);
        return;
    }

    const auto target = presetFileFor(chosen);
    // The answer can arrive after the window has closed; the SafePointer is null then, and the
    // write is skipped.
    juce::Component::SafePointer<CorvaneEditor> safeThis(this);
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle("Replace preset?")
                                     .withMessage("\"" + target.getFileName() + "\" already exists in "
                                                  + target.getParentDirectory().getFullPathName()
                                                  + ". Replace it?")
                                     .withButton("Replace")
                                     .withButton("Cancel")
                                     .withAssociatedComponent(this),
                                 [safeThis, chosen, write](int result) {
                                     // Result 1 is the first button, Replace; Cancel or closing
                                     // the box writes nothing.
                                     if (safeThis != nullptr && result == 1)
                                         write(chosen);
                                 });
}

void CorvaneEditor::launchSaveAs()
{
    // The member keeps the chooser alive while it is open asynchronously; opening another chooser
    // replaces it.
    fileChooser = std::make_unique<juce::FileChooser>("Save Preset As...",
                                                      corvane::PresetManager::getPresetsDirectory(), kPresetPattern,
                                                      true, false, nullptr);
    launchChooser(*fileChooser,
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting,
                  [this](const juce::FileChooser& chooser) {
                      writeChosen(chooser.getResult(), [this](const juce::File& f) { saveAs(f); });
                  });
}

void CorvaneEditor::launchImport()
{
    fileChooser = std::make_unique<juce::FileChooser>("Import Preset...",
                                                      corvane::PresetManager::getPresetsDirectory(), kPresetPattern,
                                                      true, false, nullptr);
    launchChooser(*fileChooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                  [this](const juce::FileChooser& chooser) { importPreset(chooser.getResult()); });
}

void CorvaneEditor::launchExport()
{
    // Export starts from the name the LCD shows, on the desktop or in the home folder.
    fileChooser = std::make_unique<juce::FileChooser>("Export Preset...",
                                                      exportStartFile(centerPanel.lcdState.presetName),
                                                      kPresetPattern, true, false, nullptr);
    launchChooser(*fileChooser,
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting,
                  [this](const juce::FileChooser& chooser) {
                      writeChosen(chooser.getResult(), [this](const juce::File& f) { exportPreset(f); });
                  });
}

// ---- updates -------------------------------------------------------------------------------

void CorvaneEditor::updateCheckFinished(const corvane::updater::UpdateInfo& info)
{
    // With an update the button turns gold and gains its mark; without, it keeps the dim default
    // look.
    setupButton.setButtonText(setupText(info.updateAvailable));
    setupButton.setColour(juce::TextButton::textColourOffId, info.updateAvailable ? goldLight : textDim);
    setupButton.setColour(juce::TextButton::buttonColourId, info.updateAvailable ? gold.withAlpha(0.18f) : ink3);
}

// ---- window, layout and painting -----------------------------------------------------------

void CorvaneEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();
    // The window icon can only be set once a top-level component has a native peer, which may
    // appear only after the editor is placed in its window.
    auto* top = getTopLevelComponent();
    if (top == nullptr)
        return;
    if (auto* peer = top->getPeer())
    {
        const auto icon = juce::ImageFileFormat::loadFrom(BinaryData::corvaneicon256_png,
                                                          (size_t) BinaryData::corvaneicon256_pngSize);
        // An icon image that fails to load leaves the window's icon as it was.
        if (icon.isValid())
            peer->setIcon(icon);
    }
}

void CorvaneEditor::resized()
{
    auto area = getLocalBounds();
    auto header = area.removeFromTop(kHeaderHeight);
    // The 172-pixel strip less 22 on the right leaves exactly 150, so the 150 x 30 button is
    // centred only vertically.
    setupButton.setBounds(header.removeFromRight(172).withTrimmedRight(22).withSizeKeepingCentre(150, 30));
    area.removeFromBottom(kFooterHeight);

    area = {area.getX() + 22, area.getY() + 14, juce::jmax(area.getWidth() - 44, 0),
            juce::jmax(area.getHeight() - 28, 0)};
    // At the default 1180 x 760 the inner area is 1136 wide, and (1136 - 340) / 2 gives 398 per
    // engine panel; at the minimum width, 280.
    const int engineWidth = juce::jmax(area.getWidth() - (kCentreWidth + 2 * kColumnGap), 0) / 2;
    panelA.setBounds(area.removeFromLeft(engineWidth));
    area.removeFromLeft(kColumnGap);
    centerPanel.setBounds(area.removeFromLeft(kCentreWidth));
    area.removeFromLeft(kColumnGap);
    panelB.setBounds(area);

    // The overlay covers the whole editor, header and footer included.
    setupOverlay.setBounds(getLocalBounds());
}

juce::String CorvaneEditor::footerText(double sampleRate)
{
    // Tenths of a kilohertz, halves away from zero: 22050 Hz reads 22.1.
    const double tenths = sampleRate > 0.0 ? std::round(sampleRate / 100.0) : 480.0;
    return juce::String::fromUTF8(u8"MIDI IN  \u00B7  ") + juce::String(tenths / 10.0, 1) + " KHZ";
}

void CorvaneEditor::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();

    g.fillAll(ink);

    // A radial gradient from the top centre, fading to transparent 0.55 of the height down.
    g.setGradientFill(juce::ColourGradient(gold.withAlpha(0.1f), (float) w / 2.0f, 0.0f,
                                           juce::Colours::transparentBlack, (float) w / 2.0f, 0.55f * (float) h, true));
    g.fillRect(bounds);

    g.setColour(lineNavy);
    g.drawRoundedRectangle((float) x + 0.5f, (float) y + 0.5f, juce::jmax((float) w - 1.0f, 0.0f),
                           juce::jmax((float) h - 1.0f, 0.0f), 4.0f, 1.0f);

    // With a window shorter than the header, the rule goes at its bottom edge instead of below it.
    const int hh = juce::jmin(h, kHeaderHeight);
    g.setColour(hairline());
    g.fillRect(x, y + hh - 1, w, 1);

    // The header column: maker, product, series, centred.
    const juce::Rectangle<float> column((float) x + (float) (w - 400) / 2.0f,
                                        (float) y - (float) (kHeaderHeight - hh) / 2.0f, 400.0f,
                                        (float) kHeaderHeight);
    const auto line = [&column](float top, float height) {
        return juce::Rectangle<float>(column.getX(), column.getY() + top, column.getWidth(), height);
    };
    g.setFont(CorvaneFonts::sans(9.5f, true));
    g.setColour(goldDeep);
    drawTracked(g, "KYX EFFECTS", line(8.0f, 16.0f), 2.1f, juce::Justification::centred);
    g.setFont(CorvaneFonts::display(36.0f));
    g.setColour(goldLight);
    drawTracked(g, "CORVANE", line(22.0f, 36.0f), 5.5f, juce::Justification::centred);
    g.setFont(CorvaneFonts::sans(10.0f, false));
    g.setColour(textMute);
    drawTracked(g, juce::String::fromUTF8(u8"QUILLANE SERIES  \u00B7  DUAL REVERB"), line(56.0f, 14.0f), 2.0f,
                juce::Justification::centred);

    // The footer's rule is drawn at the top of the footer band, and the rate text is right-aligned
    // inside 22-pixel margins.
    const int fh = juce::jmin(h, kFooterHeight);
    g.setColour(hairline());
    g.fillRect(x, y + h - fh, w, 1);
    g.setFont(CorvaneFonts::mono(9.5f));
    g.setColour(textMute);
    drawTracked(g, footerText(corvaneProcessor.getSampleRate()),
                juce::Rectangle<int>(x + 22, y + h - fh, juce::jmax(w - 44, 0), fh).toFloat(), 1.2f,
                juce::Justification::right);
}
