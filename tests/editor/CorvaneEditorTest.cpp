// The whole editor against a real processor and a loopback update server: layout at the
// allowed sizes, the modified mark, every preset action, the update mark and teardown.

#include "CorvaneEditor.h"
#include "CorvaneFonts.h"
#include "CorvanePresetManager.h"
#include "UpdateServerFixture.h"

#include <atomic>
#include <thread>
#include <utility>

using namespace editortest;

namespace
{
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

const juce::String kUpdateText = juce::String::fromUTF8(u8"Setup / MIDI  \u2022  UPDATE");

// Records update-check results, to see a check finish after the editor has gone.
struct FinishedProbe : corvane::updater::CorvaneUpdateChecker::Listener
{
    void updateCheckFinished(const corvane::updater::UpdateInfo&) override { ++finished; }
    int finished = 0;
};

// Holds a load at the last parameter a preset sets, once, until released: the load has
// begun and not finished. Listens to "master_level".
struct HoldAtLastParameter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override
    {
        if (held.exchange(true))
            return;
        reached.signal();
        release.wait(10000);
    }
    void parameterGestureChanged(int, bool) override {}
    std::atomic<bool> held {false};
    juce::WaitableEvent reached, release;
};
} // namespace

class CorvaneEditorTest : public UpdateServerFixture
{
protected:
    void makeEditor()
    {
        editor = std::make_unique<CorvaneAudioProcessorEditor>(*processor, processor->apvts, *checker);
        // Failures and choosers are recorded here instead of opening windows.
        editor->showFailure = [this](const juce::String& title, const juce::String& message) {
            failures.add(title + ": " + message);
        };
        editor->launchChooser = [this](juce::FileChooser&, int flags, std::function<void(const juce::FileChooser&)>) {
            chooserFlags.push_back(flags);
        };
        pumpMessages(20);
    }

    // A parameter change as the user makes it, then the editor's next look at the processor.
    void change(const char* id, float normalised)
    {
        processor->apvts.getParameter(id)->setValueNotifyingHost(normalised);
        pumpMessages(10);
        editor->syncWithProcessor();
    }

    // One block on a thread of its own, as an audio device runs it: the controls then hear
    // of its parameter changes later, through the message loop.
    void sendMidi(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        std::thread audio([this, &midi] {
            juce::AudioBuffer<float> buffer(2, 0);
            processor->processBlock(buffer, midi);
        });
        audio.join();
    }

    int selectedId() const { return editor->centerPanel.presetCombo.getSelectedId(); }
    juce::String lcdNumber() const { return editor->centerPanel.lcd.state.presetNumber; }
    juce::String lcdName() const { return editor->centerPanel.lcd.state.presetName; }

    ~CorvaneEditorTest() override { editor.reset(); }

    bool modified() const { return editor->isModified(); }
    bool saveLit() const { return editor->centerPanel.saveButton.getToggleState(); }

    corvane::PresetData current() { return corvane::PresetManager::captureCurrent("probe", *processor); }

    juce::File presets() const { return corvane::PresetManager::getPresetsDirectory(); }

    std::unique_ptr<CorvaneEditor> editor;
    juce::StringArray failures;
    std::vector<int> chooserFlags;
};

// ---- sizes and layout ------------------------------------------------------------------------

TEST_F(CorvaneEditorTest, OpensAtTheDefaultSizeWithTheWrittenColumns)
{
    makeEditor();
    EXPECT_EQ(editor->getWidth(), 1180);
    EXPECT_EQ(editor->getHeight(), 760);

    const struct
    {
        int width, height;
        juce::Rectangle<int> setup, a, centre, b;
    } rows[] = {
        {1180, 760, {1008, 24, 150, 30}, {22, 92, 398, 624}, {434, 92, 312, 624}, {760, 92, 398, 624}},
        {944, 608, {772, 24, 150, 30}, {22, 92, 280, 472}, {316, 92, 312, 472}, {642, 92, 280, 472}},
        {1770, 1140, {1598, 24, 150, 30}, {22, 92, 693, 1004}, {729, 92, 312, 1004}, {1055, 92, 693, 1004}},
    };
    for (const auto& row : rows)
    {
        editor->setSize(row.width, row.height);
        EXPECT_EQ(editor->setupButton.getBounds(), row.setup) << row.width;
        EXPECT_EQ(editor->panelA.getBounds(), row.a) << row.width;
        EXPECT_EQ(editor->centerPanel.getBounds(), row.centre) << row.width;
        EXPECT_EQ(editor->panelB.getBounds(), row.b) << row.width;
        EXPECT_EQ(editor->setupOverlay.getBounds(), editor->getLocalBounds()) << row.width;
        EXPECT_TRUE(editor->getLocalBounds().contains(editor->setupOverlay.card)) << row.width;
    }
}

TEST_F(CorvaneEditorTest, ResizingKeepsTheAspectWithinTheLimits)
{
    makeEditor();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_TRUE(editor->isResizable());
    EXPECT_EQ(constrainer->getMinimumWidth(), 944);
    EXPECT_EQ(constrainer->getMinimumHeight(), 608);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1770);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1140);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1180.0 / 760.0);

    const struct
    {
        juce::Rectangle<int> asked;
        juce::Rectangle<int> got;
    } rows[] = {
        {{0, 0, 3000, 3000}, {0, 0, 1770, 1140}},
        {{0, 0, 500, 300}, {0, 0, 944, 608}},
        {{0, 0, 1398, 760}, {0, 0, 1398, 900}},
    };
    for (const auto& row : rows)
    {
        auto bounds = row.asked;
        constrainer->checkBounds(bounds, editor->getBounds(), {}, false, false, false, true);
        EXPECT_NEAR(bounds.getWidth(), row.got.getWidth(), 1) << row.asked.toString();
        EXPECT_NEAR(bounds.getHeight(), row.got.getHeight(), 1) << row.asked.toString();
    }
}

namespace
{
// The controls of a panel: its visible children, with a knob counted as one control.
juce::Array<juce::Component*> controlsOf(juce::Component& panel)
{
    juce::Array<juce::Component*> controls;
    for (auto* child : panel.getChildren())
        if (child->isVisible())
            controls.add(child);
    return controls;
}

void expectWholeAndApart(juce::Component& panel, const juce::String& where)
{
    const auto controls = controlsOf(panel);
    for (auto* c : controls)
    {
        const auto r = c->getBounds();
        EXPECT_GT(r.getWidth(), 0) << where << " " << c->getName() << " " << r.toString();
        EXPECT_GT(r.getHeight(), 0) << where << " " << c->getName() << " " << r.toString();
        EXPECT_TRUE(panel.getLocalBounds().contains(r)) << where << " " << c->getName() << " " << r.toString();
        // Name, value and a knob of a size a mouse can still take hold of.
        if (auto* knob = dynamic_cast<LabeledKnob*>(c))
        {
            EXPECT_GE(knob->slider.getWidth(), 24) << where << " " << knob->nameLabel.getText() << " " << r.toString();
        }
    }
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->getBounds().intersects(controls[j]->getBounds()))
                << where << ": " << controls[i]->getBounds().toString() << " overlaps "
                << controls[j]->getBounds().toString();
}
} // namespace

// From the smallest to the largest window, with and without the Bloom row of five knobs,
// every control keeps a size and no two overlap.
TEST_F(CorvaneEditorTest, EveryControlStaysWholeAndApartAtEveryAllowedSize)
{
    makeEditor();
    for (const bool bloom : {false, true})
    {
        setChoice(*processor, "a_algo", bloom ? EnginePanel::kBloomIndex : 0);
        for (int width = 944; width <= 1770; width += 2)
        {
            const int height = juce::roundToInt(width * 760.0 / 1180.0);
            editor->setSize(width, height);
            const auto where = juce::String(width) + "x" + juce::String(height) + (bloom ? " bloom" : "");
            expectWholeAndApart(*editor, where);
            expectWholeAndApart(editor->panelA, where + " A");
            expectWholeAndApart(editor->panelB, where + " B");
            expectWholeAndApart(editor->centerPanel, where + " centre");
            // The footswitch's drawing has a fixed size.
            EXPECT_EQ(editor->panelA.footswitch.getHeight(), EnginePanel::kFootswitchHeight) << where;
            EXPECT_GE(editor->centerPanel.outputKnob.getHeight(), 56) << where;
            EXPECT_GE(editor->centerPanel.lcd.getHeight(), CenterPanel::kLcdLeastHeight) << where;
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST_F(CorvaneEditorTest, SnapshotsOfTheEditorAndTheOpenSetupCard)
{
    makeEditor();
    ASSERT_TRUE(waitIdle());
    writeSnapshot(snapshot(*editor), "editor-1180x760");

    editor->setupButton.onClick();
    EXPECT_TRUE(editor->setupOverlay.isVisible());
    // The card lies above the panels and the setup button (only the window's resize
    // corner stays above it).
    for (juce::Component* c : {(juce::Component*) &editor->panelA, (juce::Component*) &editor->panelB,
                               (juce::Component*) &editor->centerPanel, (juce::Component*) &editor->setupButton})
        EXPECT_LT(editor->getIndexOfChildComponent(c), editor->getIndexOfChildComponent(&editor->setupOverlay));
    const auto open = snapshot(*editor);
    writeSnapshot(open, "editor-setup-open-1180x760");
    const auto card = editor->setupOverlay.card;
    EXPECT_TRUE(closeTo(open.getPixelAt(card.getX() + 300, card.getY() + 200), CorvaneColours::ink3));

    editor->setupOverlay.setVisible(false);
    editor->setSize(944, 608);
    writeSnapshot(snapshot(*editor), "editor-944x608");
    editor->setSize(1770, 1140);
    writeSnapshot(snapshot(*editor), "editor-1770x1140");
}

TEST_F(CorvaneEditorTest, FooterShowsTheSampleRateInTenthsOfAKilohertz)
{
    const struct
    {
        double rate;
        const char* shown;
    } rows[] = {{44100.0, "44.1"}, {96000.0, "96.0"}, {22050.0, "22.1"}, {0.0, "48.0"},
                {48000.0, "48.0"}, {88200.0, "88.2"}, {11025.0, "11.0"}, {-1.0, "48.0"}};
    for (const auto& row : rows)
        EXPECT_EQ(CorvaneEditor::footerText(row.rate), utf8(u8"MIDI IN  \u00B7  ") + row.shown + " KHZ") << row.rate;
}

// The audio device can change the rate at any time, unannounced: the editor's timer finds
// it and both Pre-delay texts follow (Plate's ring caps 300 ms at 192 kHz; Bloom's at 388).
TEST_F(CorvaneEditorTest, PredelayTextsFollowARateChangeOnTheirOwn)
{
    setChoice(*processor, "a_algo", 1);
    setChoice(*processor, "b_algo", 12);
    for (const auto* id : {"a_predelay", "b_predelay"})
        processor->apvts.getParameter(id)->setValueNotifyingHost(1.0f);
    processor->setRateAndBufferSizeDetails(48000.0, 64);
    processor->prepareToPlay(48000.0, 64);
    makeEditor();
    EXPECT_EQ(editor->panelA.predelayKnob.valueLabel.getText(), "300 ms");
    EXPECT_EQ(editor->panelB.predelayKnob.valueLabel.getText(), "1550 ms");

    processor->setRateAndBufferSizeDetails(192000.0, 64);
    processor->prepareToPlay(192000.0, 64);
    EXPECT_TRUE(pumpUntil([this] { return editor->panelA.predelayKnob.valueLabel.getText() == "171 ms"; }));
    EXPECT_EQ(editor->panelA.predelayKnob.valueLabel.getText(), "171 ms");
    EXPECT_EQ(editor->panelB.predelayKnob.valueLabel.getText(), "388 ms");
}

// "Atualizar agora" does not fit its 59-pixel button on one line; it is set smaller, on
// two lines, inside the button.
TEST_F(CorvaneEditorTest, ButtonCaptionsThatDoNotFitAreFitted)
{
    const auto widthOf = [](const juce::String& s, float size) {
        return CorvaneFonts::sans(size, true).getStringWidthFloat(s);
    };
    const auto fitted = CorvaneLookAndFeel::fitButtonText("Atualizar agora", 59, 26);
    ASSERT_EQ(fitted.lines.size(), 2);
    EXPECT_EQ(fitted.lines.joinIntoString(" "), "ATUALIZAR AGORA");
    for (const auto& line : fitted.lines)
        EXPECT_LE(widthOf(line, fitted.fontSize), 59.0f - 4.0f) << line;
    EXPECT_LE(2.0f * CorvaneFonts::sans(fitted.fontSize, true).getHeight(), 26.0f);

    // Captions that fit stay as they were.
    const auto save = CorvaneLookAndFeel::fitButtonText("Save", 65, 26);
    EXPECT_EQ(save.lines, juce::StringArray("SAVE"));
    EXPECT_EQ(save.fontSize, CorvaneLookAndFeel::kButtonFontSize);

    const auto update = CorvaneLookAndFeel::fitButtonText(kUpdateText, 150, 30);
    ASSERT_EQ(update.lines.size(), 1);
    EXPECT_LE(widthOf(update.lines[0], update.fontSize), 150.0f - 4.0f);
}

// ---- the modified mark ---------------------------------------------------------------------

// Every parameter a preset holds sets the mark when it moves; the others do not.
TEST_F(CorvaneEditorTest, EveryChangeOfAPresetParameterSetsTheMark)
{
    makeEditor();
    EXPECT_FALSE(modified());
    EXPECT_EQ(editor->centerPanel.lcdState.algoA, editor->panelA.algoBox.getText());

    const struct
    {
        const char* parameter;
        float normalised;
        bool marks;
    } rows[] = {
        {"a_decay", 0.9f, true},       {"b_wet", 0.1f, true},         {"a_oct_mode", 1.0f, true},
        {"b_oct_level", 0.1f, true},   {"a_lowcut", 0.7f, true},      {"b_pan", 0.0f, true},
        {"a_ext_feedback", 0.1f, true}, {"routing", 1.0f, true},      {"master_level", 0.2f, true},
        {"spillover", 0.0f, true},     {"a_algo", 0.5f, true},        {"b_algo", 0.0f, true},
        {"a_oct_enable", 1.0f, true},  {"b_oct_enable", 1.0f, true},  {"a_enable", 0.0f, true},
        {"b_enable", 0.0f, true},      {"master_bypass", 1.0f, false}, {"midi_channel", 0.5f, false},
        {"spill_fade_in", 0.9f, false}, {"spill_tail_ms", 0.9f, false},
    };
    for (const auto& row : rows)
    {
        ASSERT_TRUE(editor->selectFactoryPreset(2));
        ASSERT_FALSE(modified());
        auto* parameter = processor->apvts.getParameter(row.parameter);
        ASSERT_NE(parameter, nullptr) << row.parameter;
        ASSERT_NE(parameter->getValue(), row.normalised) << row.parameter;
        change(row.parameter, row.normalised);
        EXPECT_EQ(modified(), row.marks) << row.parameter;
        EXPECT_EQ(saveLit(), row.marks) << row.parameter;
        EXPECT_EQ(editor->centerPanel.lcd.state.modified, row.marks) << row.parameter;
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    }

    // The editor's own timer finds a change without help; a controller is a change too.
    ASSERT_TRUE(editor->selectFactoryPreset(2));
    sendMidi({juce::MidiMessage::controllerEvent(1, 17, 3)});
    EXPECT_TRUE(pumpUntil([this] { return modified(); }));

    // The LCD's engine fields follow the panels.
    setSwitch(*processor, "b_enable", false);
    EXPECT_FALSE(editor->centerPanel.lcdState.bOn);
    EXPECT_EQ(editor->centerPanel.lcdState.algoB, editor->panelB.algoBox.getText());
}

// ---- the preset line -------------------------------------------------------------------------

// The line names what is loaded, whichever way it was loaded, and a load never leaves the
// mark lit, though its parameter notifications arrive after it.
TEST_F(CorvaneEditorTest, ThePresetLineShowsWhatIsLoaded)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    auto user = factory[4];
    user.name = "Night Drive";
    ASSERT_TRUE(corvane::PresetManager::saveToFile(user, presets().getChildFile("night.corvane")));
    auto imported = factory[6];
    imported.name = "From A Friend";
    const auto importFile = home.folder().getChildFile("friend.corvane");
    ASSERT_TRUE(corvane::PresetManager::saveToFile(imported, importFile));
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    processor->refreshUserPresets();

    makeEditor();
    // At first start nothing is selected.
    EXPECT_EQ(selectedId(), 0);
    EXPECT_EQ(lcdNumber(), "P00");
    EXPECT_EQ(lcdName(), "");

    const struct
    {
        const char* route;
        std::function<void()> load;
        int id;
        juce::String name;
    } rows[] = {
        {"combo", [this] { editor->centerPanel.presetCombo.setSelectedId(3, juce::sendNotificationSync); }, 3,
         factory[2].name},
        {"next chevron", [this] { editor->centerPanel.nextButton.triggerClick(); }, 4, factory[3].name},
        {"program change 6", [this] { sendMidi({juce::MidiMessage::programChange(1, 6)}); }, 7, factory[6].name},
        {"save as", [this] { editor->saveAs(home.folder().getChildFile("Saved Here.corvane")); }, 0, "Saved Here"},
        {"user program change", [this] { sendMidi({juce::MidiMessage::programChange(1, 12)}); }, 0, "Night Drive"},
        {"previous chevron from none", [this] { editor->centerPanel.prevButton.triggerClick(); }, 12, factory[11].name},
        // The folder is read again before the editor looks: a file sorted first now has
        // program 12, but the line names what was loaded.
        {"user program change, then the folder changes",
         [this, &factory] {
             sendMidi({juce::MidiMessage::programChange(1, 12)});
             auto first = factory[1];
             first.name = "Aardvark";
             corvane::PresetManager::saveToFile(first, presets().getChildFile("aaa.corvane"));
             processor->refreshUserPresets();
             EXPECT_EQ(processor->userPresetName(0), "Aardvark");
         },
         0, "Night Drive"},
        {"import", [this, importFile] { editor->importPreset(importFile); }, 0, "From A Friend"},
        {"program change 0", [this] { sendMidi({juce::MidiMessage::programChange(1, 0)}); }, 1, factory[0].name},
        {"restored state", [this, &state] { processor->setStateInformation(state.getData(), (int) state.getSize()); },
         0, ""},
    };
    // Each row edits to a value of its own: a save keeps the last row's.
    float edited = 0.1f;
    for (const auto& row : rows)
    {
        change("a_decay", edited += 0.01f);
        ASSERT_TRUE(modified()) << row.route;
        row.load();
        // The editor looks before the controls have heard of the load (their notifications
        // come later), then long enough for every control and the timer.
        editor->syncWithProcessor();
        pumpMessages(200);
        EXPECT_EQ(selectedId(), row.id) << row.route;
        EXPECT_EQ(lcdNumber(), "P" + juce::String(row.id).paddedLeft('0', 2)) << row.route;
        EXPECT_EQ(lcdName(), row.name) << row.route;
        EXPECT_FALSE(modified()) << row.route;
        EXPECT_FALSE(saveLit()) << row.route;
        EXPECT_EQ(editor->centerPanel.lcd.state.modified, false) << row.route;
    }

    // A new editor shows the last load made while it was closed.
    sendMidi({juce::MidiMessage::programChange(1, 9)});
    editor.reset();
    makeEditor();
    EXPECT_EQ(selectedId(), 10);
    EXPECT_EQ(lcdName(), factory[9].name);
}

// The editor's timer can look while a program change is half applied on the audio thread:
// it must take neither the half-changed settings for an edit nor the load as finished.
TEST_F(CorvaneEditorTest, ALoadUnderWayIsLeftAloneUntilItFinishes)
{
    HoldAtLastParameter hold;

    const auto& factory = corvane::PresetManager::getFactoryPresets();
    makeEditor();
    ASSERT_TRUE(editor->selectFactoryPreset(2));
    const auto before = current();
    auto* last = processor->apvts.getParameter("master_level");
    last->addListener(&hold);

    std::thread audio([this] {
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::programChange(1, 6), 0);
        juce::AudioBuffer<float> buffer(2, 0);
        processor->processBlock(buffer, midi);
    });
    const bool reached = hold.reached.wait(10000);
    if (reached)
    {
        EXPECT_NE(current(), before) << "the load has changed settings already";
        editor->syncWithProcessor();
        EXPECT_FALSE(modified());
        EXPECT_FALSE(saveLit());
        EXPECT_EQ(selectedId(), 2);
    }
    hold.release.signal();
    audio.join();
    last->removeListener(&hold);
    ASSERT_TRUE(reached);

    editor->syncWithProcessor();
    EXPECT_EQ(selectedId(), 7);
    EXPECT_EQ(lcdName(), factory[6].name);
    EXPECT_FALSE(modified());
}

// An editor opened while a program change is under way takes nothing from it, neither the
// name it is about to write nor its settings, and shows it once it has finished.
TEST_F(CorvaneEditorTest, AnEditorOpenedDuringALoadShowsItWhenItFinishes)
{
    for (const char* name : {"Alpha", "Bravo"})
    {
        corvane::PresetData preset;
        preset.name = name;
        ASSERT_TRUE(corvane::PresetManager::saveToFile(preset, presets().getChildFile(juce::String(name) + ".corvane")));
    }
    processor->refreshUserPresets();
    sendMidi({juce::MidiMessage::programChange(1, 12)});

    // The editor is built at the load's last parameter, on the loading thread: the load has
    // begun and not finished.
    struct OpenAtLastParameter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override
        {
            if (auto once = std::exchange(open, nullptr))
                once();
        }
        void parameterGestureChanged(int, bool) override {}
        std::function<void()> open;
    } opener;
    juce::String nameWhileLoading = "not opened";
    opener.open = [this, &nameWhileLoading] {
        makeEditor();
        nameWhileLoading = lcdName();
    };
    auto* last = processor->apvts.getParameter("master_level");
    last->addListener(&opener);
    processor->loadPresetByIndex(13);
    last->removeListener(&opener);

    EXPECT_EQ(nameWhileLoading, "");
    EXPECT_FALSE(modified());
    editor->syncWithProcessor();
    EXPECT_EQ(lcdNumber(), "P00");
    EXPECT_EQ(lcdName(), "Bravo");
    EXPECT_FALSE(modified());
}

// A program change that lands while Save as writes its file has the sound: the line shows
// it, and a later Save does not write its settings into the file Save as chose. So does
// one still under way when Save as reads the settings.
TEST_F(CorvaneEditorTest, AProgramChangeDuringSaveAsStaysTheLoadedPreset)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    const auto mine = presets().getChildFile("Mine.corvane");
    makeEditor();
    const auto write = editor->writePresetFile;

    HoldAtLastParameter hold;
    auto* last = processor->apvts.getParameter("master_level");
    std::thread audio;
    const struct
    {
        const char* when;
        // Before Save as reads the settings, and between its write and its record.
        std::function<void()> beforeCapture, duringWrite;
        bool savesTheEdit;
    } rows[] = {
        {"lands during the write", [] {}, [this] { sendMidi({juce::MidiMessage::programChange(1, 6)}); }, true},
        {"under way at the capture",
         [this, &hold, &audio, last] {
             last->addListener(&hold);
             audio = std::thread([this] { sendMidi({juce::MidiMessage::programChange(1, 6)}); });
             ASSERT_TRUE(hold.reached.wait(10000));
         },
         [&hold, &audio, last] {
             hold.release.signal();
             audio.join();
             last->removeListener(&hold);
         },
         false},
    };
    for (const auto& row : rows)
    {
        ASSERT_TRUE(editor->selectFactoryPreset(3)) << row.when;
        change("a_decay", 0.9f);
        const auto edited = current();
        ASSERT_TRUE(! mine.exists() || mine.deleteFile()) << row.when;
        editor->writePresetFile = [&write, &row](const corvane::PresetData& preset, const juce::File& file,
                                                 juce::String* why) {
            const bool written = write(preset, file, why);
            row.duringWrite();
            return written;
        };

        row.beforeCapture();
        ASSERT_TRUE(editor->saveAs(presets().getChildFile("Mine"))) << row.when;
        editor->writePresetFile = write;
        corvane::PresetData saved;
        ASSERT_TRUE(corvane::PresetManager::loadFromFile(mine, saved)) << row.when;
        EXPECT_EQ(saved.name, "Mine") << row.when;
        if (row.savesTheEdit)
        {
            EXPECT_EQ(saved.engineA.decay, edited.engineA.decay) << row.when;
        }

        editor->syncWithProcessor();
        pumpMessages(100);
        EXPECT_EQ(selectedId(), 7) << row.when;
        EXPECT_EQ(lcdName(), factory[6].name) << row.when;
        EXPECT_FALSE(modified()) << row.when;

        const auto mineText = mine.loadFileAsString();
        change("a_decay", 0.2f);
        editor->centerPanel.saveButton.triggerClick();
        pumpMessages(20);
        EXPECT_EQ(mine.loadFileAsString(), mineText) << row.when;
        EXPECT_TRUE(presets().getChildFile(factory[6].name + ".corvane").existsAsFile()) << row.when;
        EXPECT_TRUE(failures.isEmpty()) << row.when;
    }
}

// Choosing the selected factory preset again goes back to it after an edit.
TEST_F(CorvaneEditorTest, ChoosingTheSelectedPresetAgainReappliesIt)
{
    makeEditor();
    auto& combo = editor->centerPanel.presetCombo;
    combo.itemChosen(5);
    pumpMessages(20);
    ASSERT_EQ(selectedId(), 5);
    const auto stored = current();
    change("a_wet", 0.05f);
    change("routing", 1.0f - processor->apvts.getParameter("routing")->getValue());
    ASSERT_TRUE(modified());

    combo.itemChosen(5);
    pumpMessages(20);
    EXPECT_EQ(current(), stored);
    EXPECT_FALSE(modified());
    EXPECT_EQ(selectedId(), 5);

    // A dismissed menu changes nothing.
    change("a_wet", 0.05f);
    combo.itemChosen(0);
    pumpMessages(20);
    EXPECT_TRUE(modified());
}

// ---- preset actions ------------------------------------------------------------------------

TEST_F(CorvaneEditorTest, FactoryPresetAppliesAndClearsTheMark)
{
    makeEditor();
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    change("a_oct_enable", 1.0f);
    ASSERT_TRUE(modified());

    ASSERT_TRUE(editor->selectFactoryPreset(3));
    EXPECT_FALSE(modified());
    EXPECT_FALSE(saveLit());
    EXPECT_EQ((int) rawValue(*processor, "a_algo"), factory[2].engineA.algo);
    EXPECT_EQ((int) rawValue(*processor, "b_algo"), factory[2].engineB.algo);

    // Out of range: nothing happens, not even to the mark.
    change("a_enable", 0.0f);
    const auto before = current();
    for (int id : {0, -1, 13, 99})
    {
        EXPECT_FALSE(editor->selectFactoryPreset(id));
        EXPECT_TRUE(modified()) << id;
        EXPECT_EQ(current(), before) << id;
    }
}

TEST_F(CorvaneEditorTest, SaveWritesTheSelectedPresetsNameIntoThePresetsFolder)
{
    makeEditor();
    change("a_oct_enable", 1.0f);
    ASSERT_TRUE(modified());

    ASSERT_TRUE(editor->saveSelected(5));
    const auto file = presets().getChildFile("05 - Ephemeral Matrix FDN.corvane");
    ASSERT_TRUE(file.existsAsFile());
    corvane::PresetData saved;
    ASSERT_TRUE(corvane::PresetManager::loadFromFile(file, saved));
    EXPECT_EQ(saved.name, "05 - Ephemeral Matrix FDN");
    EXPECT_TRUE(saved.engineA.octave.enabled);
    EXPECT_FALSE(modified());
    EXPECT_FALSE(saveLit());
    // The saved file is at once a program change's to load.
    EXPECT_EQ(processor->userPresetName(0), "05 - Ephemeral Matrix FDN");

    // With no factory preset selected, Save asks for a name as Save as does.
    change("a_oct_enable", 0.0f);
    EXPECT_FALSE(editor->saveSelected(0));
    ASSERT_EQ(chooserFlags.size(), 1u);
    EXPECT_NE(chooserFlags[0] & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_FALSE(presets().getChildFile("Preset 0.corvane").exists());
    EXPECT_TRUE(modified());
}

// Only a trailing ".corvane", in any case, is the extension: any other name is the preset's
// name whole but for spaces at either end and leading dots, which would hide the file, and the
// file is that name with ".corvane" added. The chooser warned about the name it returned; a
// different file written over an existing one is asked about first.
TEST_F(CorvaneEditorTest, SaveAsAndExportKeepTheTypedNameWhole)
{
    makeEditor();
    const struct
    {
        const char* chosen;
        const char* file;
        const char* name;
        bool asks;
    } rows[] = {
        {"Take 1.5", "Take 1.5.corvane", "Take 1.5", false},
        {"Mix v2.1.corvane", "Mix v2.1.corvane", "Mix v2.1", false},
        {"Plain", "Plain.corvane", "Plain", true},
        {"Late Night.txt", "Late Night.txt.corvane", "Late Night.txt", false},
        {"Kept.CORVANE", "Kept.corvane", "Kept", true},
        {".Late", "Late.corvane", "Late", false},
        // The chooser asked about the hidden file; the one written is another.
        {".Late.corvane", "Late.corvane", "Late", true},
        {"..Mix v2.1", "Mix v2.1.corvane", "Mix v2.1", true},
        // Outer spaces go, around the dots and the ending too; inner ones stay.
        {"  .Late  ", "Late.corvane", "Late", true},
        {"Late .corvane", "Late.corvane", "Late", true},
        {"Late.corvane ", "Late.corvane", "Late", true},
        {".. Mix v2.1", "Mix v2.1.corvane", "Mix v2.1", true},
        {"Take 1.corvane", "Take 1.corvane", "Take 1", false},
    };
    const struct
    {
        const char* action;
        std::function<bool(const juce::File&)> write;
        bool namesTheLine;
    } actions[] = {
        {"save as", [this](const juce::File& f) { return editor->saveAs(f); }, true},
        {"export", [this](const juce::File& f) { return editor->exportPreset(f); }, false},
    };
    for (const auto& action : actions)
    {
        // Other presets already there; "Take 1" is not "Take 1.5"'s to replace, and a hidden
        // file of a typed name is not the one written.
        const auto folder = home.folder().getChildFile(action.action);
        ASSERT_TRUE(folder.createDirectory());
        for (const char* existing : {"Take 1.corvane", "Plain.corvane", "Kept.corvane", ".Late.corvane"})
            ASSERT_TRUE(folder.getChildFile(existing).replaceWithText("{\"name\":\"other\"}"));

        for (const auto& row : rows)
        {
            const auto where = juce::String(action.action) + " " + row.chosen;
            const auto chosen = folder.getChildFile(row.chosen);
            const auto expected = folder.getChildFile(row.file);
            EXPECT_EQ(CorvaneEditor::presetFileFor(chosen).getFullPathName(), expected.getFullPathName()) << where;
            EXPECT_EQ(CorvaneEditor::needsOverwriteQuestion(chosen), row.asks) << where;
            const bool chosenExisted = chosen.exists();
            const auto chosenText = chosen.loadFileAsString();

            change("b_enable", 1.0f - processor->apvts.getParameter("b_enable")->getValue());
            const bool engineB = current().engineB.enabled;
            ASSERT_TRUE(action.write(chosen)) << where;
            corvane::PresetData saved;
            ASSERT_TRUE(corvane::PresetManager::loadFromFile(expected, saved)) << where;
            EXPECT_EQ(saved.name, row.name) << where;
            EXPECT_EQ(saved.engineB.enabled, engineB) << where;
            if (juce::String(row.file) != row.chosen)
            {
                EXPECT_EQ(chosen.exists(), chosenExisted) << where;
                EXPECT_EQ(chosen.loadFileAsString(), chosenText) << where;
            }
            // Export leaves the line on what Save as wrote last.
            EXPECT_EQ(lcdName(), action.namesTheLine ? row.name : "Take 1") << where;
            if (action.namesTheLine)
            {
                // Save then writes the same file under the same name.
                change("b_enable", 1.0f - processor->apvts.getParameter("b_enable")->getValue());
                ASSERT_TRUE(editor->saveSelected(selectedId())) << where;
                ASSERT_TRUE(corvane::PresetManager::loadFromFile(expected, saved)) << where;
                EXPECT_EQ(saved.name, row.name) << where;
                EXPECT_EQ(saved.engineB.enabled, ! engineB) << where;
            }
        }
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 8) << action.action;
    }

    // A cancelled chooser gives an empty file: nothing happens.
    change("b_enable", 1.0f - processor->apvts.getParameter("b_enable")->getValue());
    ASSERT_TRUE(modified());
    EXPECT_FALSE(editor->saveAs(juce::File()));
    EXPECT_FALSE(editor->exportPreset(juce::File()));
    EXPECT_TRUE(modified());
    EXPECT_TRUE(failures.isEmpty());
}

// A typed name with nothing left once the ".corvane" ending, spaces at either end and leading
// dots are gone would give a nameless or hidden file: Save as and Export refuse it, say why,
// and touch nothing.
TEST_F(CorvaneEditorTest, SaveAsAndExportRefuseANameThatIsOnlyDotsSpacesAndTheEnding)
{
    makeEditor();
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    const auto folder = presets();
    // Files of the typed names, of one with the ending added, and of what the dots alone would
    // leave, already there.
    for (const char* existing : {".corvane", "...corvane", "corvane.corvane", " .corvane", "   .corvane"})
        ASSERT_TRUE(folder.getChildFile(existing).replaceWithText("{\"name\":\"kept\"}"));
    const auto folderNow = [folder] {
        juce::StringArray files;
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
            files.add(f.getFileName() + " " + f.loadFileAsString());
        files.sort(false);
        return files;
    };
    ASSERT_TRUE(editor->selectFactoryPreset(4));

    const char* const rows[] = {".corvane", "...corvane", "..CorVane", "   ", " .corvane", "  .  ", "..   .corvane"};
    const struct
    {
        const char* action;
        std::function<bool(const juce::File&)> write;
        const char* title;
    } actions[] = {
        {"save as", [this](const juce::File& f) { return editor->saveAs(f); }, "Could not save the preset"},
        {"export", [this](const juce::File& f) { return editor->exportPreset(f); }, "Could not export the preset"},
    };
    for (const auto& action : actions)
        for (const char* row : rows)
        {
            const auto where = juce::String(action.action) + " " + row;
            const auto chosen = folder.getChildFile(row);
            EXPECT_EQ(CorvaneEditor::presetFileFor(chosen).getFullPathName(), "") << where;
            EXPECT_FALSE(CorvaneEditor::needsOverwriteQuestion(chosen)) << where;

            change("a_enable", 1.0f - processor->apvts.getParameter("a_enable")->getValue());
            ASSERT_TRUE(modified()) << where;
            const auto settings = current();
            const auto files = folderNow();
            failures.clear();

            EXPECT_FALSE(action.write(chosen)) << where;
            ASSERT_EQ(failures.size(), 1) << where;
            EXPECT_TRUE(failures[0].startsWith(action.title)) << failures[0];
            EXPECT_TRUE(failures[0].contains(chosen.getFullPathName())) << failures[0];
            EXPECT_TRUE(failures[0].contains("A preset needs a name")) << failures[0];
            EXPECT_TRUE(failures[0].contains("spaces at either end")) << failures[0];
            EXPECT_EQ(folderNow(), files) << where;
            EXPECT_EQ(selectedId(), 4) << where;
            EXPECT_EQ(lcdNumber(), "P04") << where;
            EXPECT_EQ(lcdName(), factory[3].name) << where;
            EXPECT_TRUE(modified()) << where;
            EXPECT_TRUE(saveLit()) << where;
            EXPECT_EQ(current(), settings) << where;
        }
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

// Save as makes the saved file the loaded preset, as Import does; Save then writes that
// file and no other, in this editor and in one opened later.
TEST_F(CorvaneEditorTest, AfterSaveAsSaveWritesTheChosenFileAndNoOther)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    // A user file named after factory preset 3, made earlier.
    auto earlier = factory[0];
    earlier.name = factory[2].name;
    const auto earlierFile = presets().getChildFile(factory[2].name + ".corvane");
    ASSERT_TRUE(corvane::PresetManager::saveToFile(earlier, earlierFile));
    const auto earlierText = earlierFile.loadFileAsString();
    const auto mine = presets().getChildFile("Mine.corvane");
    const auto savedDecay = [&mine] {
        corvane::PresetData saved;
        return corvane::PresetManager::loadFromFile(mine, saved) ? saved.engineA.decay : -1.0f;
    };

    makeEditor();
    ASSERT_TRUE(editor->selectFactoryPreset(3));
    change("a_decay", 0.9f);
    ASSERT_TRUE(editor->saveAs(presets().getChildFile("Mine")));
    EXPECT_EQ(selectedId(), 0);
    EXPECT_EQ(lcdNumber(), "P00");
    EXPECT_EQ(lcdName(), "Mine");
    EXPECT_FALSE(modified());
    EXPECT_FALSE(saveLit());
    EXPECT_EQ(CorvaneEditor::exportStartFile(editor->centerPanel.lcdState.presetName).getFileName(), "Mine.corvane");

    for (const bool reopened : {false, true})
    {
        if (reopened)
        {
            editor.reset();
            makeEditor();
            EXPECT_EQ(lcdName(), "Mine");
        }
        change("a_decay", reopened ? 0.3f : 0.2f);
        ASSERT_TRUE(modified());
        editor->centerPanel.saveButton.triggerClick();
        pumpMessages(20);
        EXPECT_NEAR(savedDecay(), current().engineA.decay, 1e-6f) << reopened;
        EXPECT_EQ(earlierFile.loadFileAsString(), earlierText) << reopened;
        EXPECT_TRUE(chooserFlags.empty()) << reopened;
        EXPECT_TRUE(failures.isEmpty()) << reopened;
        EXPECT_FALSE(modified()) << reopened;
        EXPECT_EQ(lcdName(), "Mine") << reopened;
    }

    // A preset the user did not choose to save into (an import, a user file a program
    // change loaded) is not written by Save: it asks for a name.
    auto friendly = factory[6];
    friendly.name = "From A Friend";
    const auto outside = home.folder().getChildFile("friend.corvane");
    ASSERT_TRUE(corvane::PresetManager::saveToFile(friendly, outside));
    const struct
    {
        const char* route;
        std::function<void()> load;
        juce::String name;
    } rows[] = {
        // Program 12 is the earlier file, 13 the one Save as wrote.
        {"user program change", [this] { sendMidi({juce::MidiMessage::programChange(1, 13)}); }, "Mine"},
        {"import from outside the presets folder", [this, outside] { editor->importPreset(outside); },
         "From A Friend"},
    };
    float edited = 0.61f;
    for (const auto& row : rows)
    {
        row.load();
        editor->syncWithProcessor();
        ASSERT_EQ(lcdName(), row.name) << row.route;
        change("a_decay", edited += 0.01f);
        ASSERT_TRUE(modified()) << row.route;
        const auto mineText = mine.loadFileAsString();
        const auto outsideText = outside.loadFileAsString();
        chooserFlags.clear();
        editor->centerPanel.saveButton.triggerClick();
        pumpMessages(20);
        ASSERT_EQ(chooserFlags.size(), 1u) << row.route;
        EXPECT_NE(chooserFlags[0] & juce::FileBrowserComponent::saveMode, 0) << row.route;
        EXPECT_EQ(mine.loadFileAsString(), mineText) << row.route;
        EXPECT_EQ(outside.loadFileAsString(), outsideText) << row.route;
        EXPECT_EQ(earlierFile.loadFileAsString(), earlierText) << row.route;
        EXPECT_EQ(corvane::PresetManager::getUserPresetFiles().size(), 2) << row.route;
        EXPECT_TRUE(modified()) << row.route;
    }
}

// A failed save, export or import says which file and what went wrong, in a message the
// editor hands to its message sink; nothing is lost and the mark stays lit.
TEST_F(CorvaneEditorTest, FailedFileActionsSayWhatWentWrong)
{
    makeEditor();
    const auto folder = home.folder();
    const auto inTheWay = presets().getChildFile("05 - Ephemeral Matrix FDN.corvane");
    inTheWay.createDirectory();
    const auto readOnly = folder.getChildFile("locked");
    readOnly.createDirectory();
    const auto kept = readOnly.getChildFile("kept.corvane");
    ASSERT_TRUE(kept.replaceWithText("{\"name\":\"kept\"}"));
    readOnly.setReadOnly(true, false);
    // Root writes into read-only folders; that row is left out then.
    const bool canLock = ! readOnly.hasWriteAccess();
    const auto garbage = folder.getChildFile("garbage.corvane");
    garbage.replaceWithText("this is not a preset { at all");
    ASSERT_TRUE(editor->selectFactoryPreset(4));

    const struct
    {
        const char* action;
        std::function<bool()> run;
        juce::File named;
        const char* title;
        const char* why;
    } rows[] = {
        {"save over a folder", [this] { return editor->saveSelected(5); }, inTheWay, "Could not save the preset",
         "A folder of that name is in the way."},
        {"save as into a missing folder", [this, folder] { return editor->saveAs(folder.getChildFile("gone/x.txt")); },
         folder.getChildFile("gone/x.txt.corvane"), "Could not save the preset", "does not exist."},
        {"save as over a read-only file", [this, kept] { return editor->saveAs(kept); }, kept,
         "Could not save the preset", "The folder is read-only."},
        {"export into a read-only folder", [this, readOnly] { return editor->exportPreset(readOnly.getChildFile("e")); },
         readOnly.getChildFile("e.corvane"), "Could not export the preset", "The folder is read-only."},
        {"import a file that is not a preset", [this, garbage] { return editor->importPreset(garbage); }, garbage,
         "Could not import the preset", "The file is not a Corvane preset."},
        {"import a missing file", [this, folder] { return editor->importPreset(folder.getChildFile("absent.corvane")); },
         folder.getChildFile("absent.corvane"), "Could not import the preset", "The file does not exist."},
        {"import a folder", [this, folder] { return editor->importPreset(folder); }, folder,
         "Could not import the preset", "It is not a regular file."},
    };
    for (const auto& row : rows)
    {
        if (! canLock && juce::String(row.why).contains("read-only"))
            continue;
        change("a_enable", 1.0f - processor->apvts.getParameter("a_enable")->getValue());
        ASSERT_TRUE(modified()) << row.action;
        const auto before = current();
        failures.clear();

        EXPECT_FALSE(row.run()) << row.action;
        EXPECT_EQ(selectedId(), 4) << row.action;
        EXPECT_EQ(lcdName(), corvane::PresetManager::getFactoryPresets()[3].name) << row.action;
        ASSERT_EQ(failures.size(), 1) << row.action;
        EXPECT_TRUE(failures[0].startsWith(row.title)) << failures[0];
        EXPECT_TRUE(failures[0].contains(row.named.getFullPathName())) << failures[0];
        EXPECT_TRUE(failures[0].contains(row.why)) << failures[0];
        EXPECT_TRUE(modified()) << row.action;
        EXPECT_TRUE(saveLit()) << row.action;
        EXPECT_EQ(current(), before) << row.action;
    }
    readOnly.setReadOnly(false, false);
    EXPECT_TRUE(inTheWay.isDirectory());
    EXPECT_EQ(kept.loadFileAsString(), "{\"name\":\"kept\"}");
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

TEST_F(CorvaneEditorTest, ImportAppliesAGoodFile)
{
    makeEditor();
    change("a_enable", 0.0f);
    ASSERT_TRUE(modified());

    auto wanted = corvane::PresetManager::getFactoryPresets()[6];
    wanted.name = "Imported";
    const auto good = home.folder().getChildFile("good.corvane");
    ASSERT_TRUE(corvane::PresetManager::saveToFile(wanted, good));
    ASSERT_TRUE(editor->importPreset(good));
    EXPECT_EQ((int) rawValue(*processor, "a_algo"), wanted.engineA.algo);
    EXPECT_EQ((int) rawValue(*processor, "b_algo"), wanted.engineB.algo);
    EXPECT_FALSE(modified());

    // A cancelled chooser gives an empty file: nothing happens and nothing is said.
    change("a_enable", 0.0f);
    EXPECT_FALSE(editor->importPreset(juce::File()));
    EXPECT_TRUE(modified());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(CorvaneEditorTest, ExportWritesTheFileAndKeepsTheMark)
{
    makeEditor();
    change("b_oct_enable", 1.0f);
    ASSERT_TRUE(modified());

    const auto chosen = home.folder().getChildFile("Desk Copy");
    ASSERT_TRUE(editor->exportPreset(chosen));
    corvane::PresetData saved;
    ASSERT_TRUE(corvane::PresetManager::loadFromFile(home.folder().getChildFile("Desk Copy.corvane"), saved));
    EXPECT_EQ(saved.name, "Desk Copy");
    EXPECT_TRUE(saved.engineB.octave.enabled);
    EXPECT_TRUE(modified());
    EXPECT_TRUE(saveLit());
}

// Export starts in the desktop folder, or in HOME where there is none, with the preset's
// name as the file name.
TEST_F(CorvaneEditorTest, ExportStartsOnTheDesktopOrInHome)
{
    const auto desktop = home.folder().getChildFile("Desktop");
    const struct
    {
        bool desktopExists;
        const char* presetName;
        juce::File expected;
    } rows[] = {
        {false, "03 - Infinite Space Freeze", home.folder().getChildFile("03 - Infinite Space Freeze.corvane")},
        {true, "03 - Infinite Space Freeze", desktop.getChildFile("03 - Infinite Space Freeze.corvane")},
        {true, "", desktop.getChildFile("Preset.corvane")},
        {false, "a/b: c", home.folder().getChildFile("ab c.corvane")},
    };
    for (const auto& row : rows)
    {
        if (row.desktopExists)
            ASSERT_TRUE(desktop.createDirectory());
        else
            ASSERT_TRUE(desktop.deleteRecursively());
        EXPECT_EQ(CorvaneEditor::exportStartFile(row.presetName), row.expected)
            << row.presetName << (row.desktopExists ? " with" : " without") << " a desktop folder";
    }
}

// ---- updates -------------------------------------------------------------------------------

TEST_F(CorvaneEditorTest, OpeningChecksAndMarksTheSetupButtonWhenAnUpdateExists)
{
    server->route("/corvane-version.json", {200, manifestFor("2.0.0")});
    makeEditor();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server->requestsFor("/corvane-version.json"), 1);
    EXPECT_EQ(editor->setupButton.getButtonText(), kUpdateText);
    EXPECT_EQ(editor->setupButton.findColour(juce::TextButton::textColourOffId), CorvaneColours::goldLight);
    EXPECT_EQ(editor->setupButton.findColour(juce::TextButton::buttonColourId),
              CorvaneColours::gold.withAlpha(0.18f));
    EXPECT_EQ(editor->setupOverlay.versionLabel.getText(), utf8(u8"Nova vers\u00E3o 2.0.0 dispon\u00EDvel!"));
    editor->setupButton.onClick();
    writeSnapshot(snapshot(*editor), "editor-update-available");
    editor->setupOverlay.setVisible(false);

    // A later failed check shows the plain button again.
    server->route("/corvane-version.json", {500, ""});
    editor->setupOverlay.checkButton.onClick();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(editor->setupButton.getButtonText(), "Setup / MIDI");
    EXPECT_EQ(editor->setupButton.findColour(juce::TextButton::textColourOffId), CorvaneColours::textDim);
    EXPECT_EQ(editor->setupButton.findColour(juce::TextButton::buttonColourId), CorvaneColours::ink3);
    EXPECT_FALSE(editor->setupOverlay.updateButton.isVisible());

    // Every opening of the editor asks again.
    editor.reset();
    makeEditor();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server->requestsFor("/corvane-version.json"), 3);
}

// The window closes while a check is waiting for the server: the result arrives later
// and reaches the listeners that are still there, not the editor or its card.
TEST_F(CorvaneEditorTest, ClosingWithACheckInFlightIsSafe)
{
    LoopbackServer::Reply stalled;
    stalled.stallBeforeReply = true;
    server->route("/corvane-version.json", stalled);
    FinishedProbe probe;
    checker->addUpdateListener(&probe);

    makeEditor();
    ASSERT_TRUE(server->waitForRequest("/corvane-version.json"));
    editor.reset();

    server.reset(); // the connection drops, the check fails and reports
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(pumpUntil([&probe] { return probe.finished == 1; }));
    checker->removeUpdateListener(&probe);
}
