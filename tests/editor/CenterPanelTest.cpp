// The centre panel and the LCD against a real processor.

#include "CenterPanel.h"
#include "CorvaneColours.h"
#include "CorvaneFonts.h"
#include "CorvanePresetManager.h"
#include "EditorTestSupport.h"
#include "PanelBackground.h"

#include <gtest/gtest.h>

namespace
{
using namespace editortest;

// A fixture that builds a CenterPanel over the fixture's processor and records every id the panel
// reports through onPresetSelected. An id from 1 to the factory count is also applied to the
// processor, so tests can check that choosing a preset changes parameters, not only the panel.
class CenterPanelTest : public EditorFixture
{
protected:
    std::unique_ptr<CenterPanel> makePanel()
    {
        // The callback is set before the panel is shown and returned, so each report the panel
        // makes lands in selected.
        auto panel = std::make_unique<CenterPanel>(processor->apvts);
        panel->onPresetSelected = [this](int id) {
            selected.push_back(id);
            const auto& factory = corvane::PresetManager::getFactoryPresets();
            // Ids are 1-based: id 12 applies factory[11]. Id 0 or an id past the factory list is
            // only recorded.
            if (id >= 1 && id <= (int) factory.size())
                corvane::PresetManager::applyPreset(factory[(size_t) id - 1], *processor);
        };
        // 312 x 624 is the size the layout test treats as the default.
        show(*panel, 312, 624);
        return panel;
    }

    // The LCD as drawn inside the panel's snapshot, in LCD coordinates.
    static juce::Colour lcdPixel(const juce::Image& panelImage, CenterPanel& panel, int x, int y)
    {
        // The panel snapshot is in panel coordinates, so an LCD point is shifted by the LCD's
        // position inside the panel, for example (230, 20) becomes (246, 116).
        return panelImage.getPixelAt(panel.lcd.getX() + x, panel.lcd.getY() + y);
    }

    // An integer mean of red, green and blue from 0 to 255. The tests read above about 90 to 120
    // as lit and below 30 as dark.
    static int brightness(juce::Colour c) { return (c.getRed() + c.getGreen() + c.getBlue()) / 3; }

    // Ids in the order they were reported, repeats kept.
    std::vector<int> selected;
};

TEST_F(CenterPanelTest, LayoutMatchesTheReferenceAtTheDefaultSize)
{
    auto panel = makePanel();
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        {&panel->prevButton, {16, 14, 34, 34}},      {&panel->presetCombo, {56, 14, 200, 34}},
        {&panel->nextButton, {262, 14, 34, 34}},     {&panel->saveButton, {16, 58, 65, 26}},
        {&panel->saveAsButton, {87, 58, 65, 26}},    {&panel->importButton, {158, 58, 65, 26}},
        {&panel->exportButton, {229, 58, 67, 26}},   {&panel->lcd, {16, 96, 280, 224}},
        {&panel->parallelButton, {16, 332, 140, 26}}, {&panel->seriesButton, {156, 332, 140, 26}},
        {&panel->spillToggle, {91, 366, 130, 28}},   {&panel->outputKnob, {101, 425, 110, 110}},
        {&panel->bypassButton, {16, 566, 280, 44}},
    };
    // Streaming the component's name makes a failing row say which control moved.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
    // Routing is shown through the parallel/series pair. The hidden combo still follows the
    // parameter, as the series test checks.
    EXPECT_FALSE(panel->routingCombo.isVisible());

    // Taller editors only move the knob's space and the bypass button.
    panel->setSize(312, 1004);
    // The panel grows by 380 px (624 to 1004). The LCD stays put, the bypass button moves the full
    // 380 (566 to 946), and the knob moves half of it, 190 (425 to 615).
    EXPECT_EQ(panel->lcd.getBounds(), juce::Rectangle<int>(16, 96, 280, 224));
    EXPECT_EQ(panel->bypassButton.getBounds(), juce::Rectangle<int>(16, 946, 280, 44));
    EXPECT_EQ(panel->outputKnob.getBounds(), juce::Rectangle<int>(101, 615, 110, 110));
}

// Nothing is loaded when the panel opens, so no preset is named.
TEST_F(CenterPanelTest, PresetListStartsWithNothingSelected)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    // ASSERT stops the test before factory[11] is read if the list is not exactly twelve long.
    ASSERT_EQ(factory.size(), 12u);
    auto panel = makePanel();
    EXPECT_EQ(panel->presetCombo.getNumItems(), 12);
    // Item text is the two-digit 1-based number, two spaces, then the name.
    EXPECT_EQ(panel->presetCombo.getItemText(0), "01  " + factory[0].name);
    EXPECT_EQ(panel->presetCombo.getItemText(11), "12  " + factory[11].name);
    // Id 0 is the ComboBox's "nothing selected". The LCD matches it with "P00" and an empty name.
    EXPECT_EQ(panel->presetCombo.getSelectedId(), 0);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(panel->lcd.state.presetNumber, "P00");
    EXPECT_EQ(panel->lcd.state.presetName, "");
    EXPECT_EQ(panel->outputKnob.valueLabel.getText(), "+0.0 dB");
}

// What the editor reports as loaded shows without being reported back; a chosen item is
// reported even when it is the one already selected.
TEST_F(CenterPanelTest, ShowsLoadedPresetsQuietlyAndReportsEveryChoice)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    auto panel = makePanel();
    // Each row is passed to showLoaded, followed by the expected combo id, LCD number and LCD
    // name. A non-zero factory id wins over the given name ("ignored" shows factory[11].name).
    // With factory id 0 the name is shown as given and nothing is selected.
    const struct
    {
        int factoryId;
        const char* name;
        int id;
        juce::String number, shown;
    } rows[] = {
        {4, "", 4, "P04", factory[3].name},
        {0, "My Hall", 0, "P00", "My Hall"},
        {12, "ignored", 12, "P12", factory[11].name},
        {0, "", 0, "P00", ""},
        {0, "01  01 - Celestial Cathedral", 0, "P00", ""}, // an item's own text selects nothing
    };
    // The rows run in order on one panel, so each row also checks that the previous row's state is
    // replaced.
    for (const auto& row : rows)
    {
        panel->showLoaded(row.factoryId, juce::String::fromUTF8(row.name));
        pumpMessages(10);
        EXPECT_EQ(panel->presetCombo.getSelectedId(), row.id) << row.name;
        EXPECT_EQ(panel->lcd.state.presetNumber, row.number) << row.name;
        EXPECT_EQ(panel->lcd.state.presetName, row.shown) << row.name;
    }
    // showLoaded never reaches onPresetSelected, whatever it shows.
    EXPECT_TRUE(selected.empty());

    // Choosing item 5 twice reports 5 twice. itemChosen(0) stands for a dismissed menu: it reports
    // nothing and leaves P05 on the LCD.
    panel->presetCombo.itemChosen(5);
    pumpMessages();
    panel->presetCombo.itemChosen(5);
    pumpMessages();
    panel->presetCombo.itemChosen(0); // dismissed
    pumpMessages();
    EXPECT_EQ(selected, std::vector<int>({5, 5}));
    EXPECT_EQ(panel->lcd.state.presetNumber, "P05");
}

TEST_F(CenterPanelTest, ChevronsWrapAndApplyThePreset)
{
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    auto panel = makePanel();

    // With nothing selected (id 0), the previous chevron wraps to the last item, 12. The next
    // chevron from 12 wraps to 1 and then steps to 2.
    panel->prevButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(panel->presetCombo.getSelectedId(), 12);
    ASSERT_EQ(selected, std::vector<int>({12}));
    EXPECT_EQ(panel->lcd.state.presetNumber, "P12");
    EXPECT_EQ(panel->lcd.state.presetName, factory[11].name);
    // Matching algorithms show the fixture's callback really applied factory[11], not just the
    // combo selection.
    EXPECT_EQ((int) rawValue(*processor, "a_algo"), factory[11].engineA.algo);
    EXPECT_EQ((int) rawValue(*processor, "b_algo"), factory[11].engineB.algo);

    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(panel->presetCombo.getSelectedId(), 1);
    EXPECT_EQ(selected, std::vector<int>({12, 1}));
    EXPECT_EQ((int) rawValue(*processor, "a_algo"), factory[0].engineA.algo);
    // In factory data, routing 0 is parallel.
    EXPECT_EQ(panel->lcd.state.parallel, factory[0].routing == 0);

    panel->nextButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(panel->presetCombo.getSelectedId(), 2);
}

TEST_F(CenterPanelTest, SeriesGoesThroughTheRoutingParameter)
{
    // The routing is set before the panel is built, so its first state must come from the
    // parameter.
    setChoice(*processor, "routing", 0);
    auto panel = makePanel();
    EXPECT_TRUE(panel->parallelButton.getToggleState());
    EXPECT_TRUE(panel->lcd.state.parallel);

    panel->seriesButton.triggerClick();
    pumpMessages();
    EXPECT_EQ((int) rawValue(*processor, "routing"), 1);
    EXPECT_EQ(panel->routingCombo.getSelectedItemIndex(), 1);
    EXPECT_TRUE(panel->seriesButton.getToggleState());
    EXPECT_FALSE(panel->parallelButton.getToggleState());
    EXPECT_FALSE(panel->lcd.state.parallel);
    // The LCD image is written out under this name for viewing; nothing here compares it.
    writeSnapshot(snapshot(panel->lcd), "lcd-series");

    // A change from elsewhere (host, MIDI) moves the pair too.
    setChoice(*processor, "routing", 0);
    pumpMessages();
    EXPECT_TRUE(panel->parallelButton.getToggleState());
    EXPECT_FALSE(panel->seriesButton.getToggleState());
    EXPECT_TRUE(panel->lcd.state.parallel);
}

TEST_F(CenterPanelTest, BypassCaptionLedsAndStatusWord)
{
    setSwitch(*processor, "master_bypass", false);
    auto panel = makePanel();
    // (22, 22) from the button's top-left is half of its 44 px height, where the test expects the
    // LED's centre.
    const auto ledCentre = [&] { return panel->bypassButton.getPosition() + juce::Point<int>(22, 22); };
    // The caption must match exactly, its six leading spaces included.
    EXPECT_EQ(panel->bypassButton.getButtonText(), "      Master active");
    auto image = snapshot(*panel);
    EXPECT_TRUE(closeTo(image.getPixelAt(ledCentre().x, ledCentre().y), CorvaneColours::ok));
    EXPECT_FALSE(panel->lcd.state.bypass);

    setSwitch(*processor, "master_bypass", true);
    pumpMessages();
    EXPECT_TRUE(panel->bypassButton.getToggleState());
    EXPECT_EQ(panel->bypassButton.getButtonText(), "      Master bypass");
    EXPECT_TRUE(panel->lcd.state.bypass);
    image = snapshot(*panel);
    EXPECT_TRUE(closeTo(image.getPixelAt(ledCentre().x, ledCentre().y), CorvaneColours::warn))
        << image.getPixelAt(ledCentre().x, ledCentre().y).toString();
    // The LCD's own LED stays green while it reads BYPASS (glass darkens it a little).
    const auto lcdLed = lcdPixel(image, *panel, 230, 20);
    EXPECT_GT(lcdLed.getGreen(), lcdLed.getRed() + 40) << lcdLed.toString();

    // A bypass already on when the panel is built shows at once.
    CenterPanel second(processor->apvts);
    EXPECT_EQ(second.bypassButton.getButtonText(), "      Master bypass");

    panel->bypassButton.triggerClick();
    pumpMessages();
    // The click toggles the parameter, so its raw value falls below 0.5 and the caption returns to
    // active.
    EXPECT_LT(rawValue(*processor, "master_bypass"), 0.5f);
    EXPECT_EQ(panel->bypassButton.getButtonText(), "      Master active");
}

TEST_F(CenterPanelTest, ModifiedMarkOutlinesThePresetNumber)
{
    auto panel = makePanel();
    // Inside the number box, left of the text and clear of the outline.
    const int x = 19, y = 44;
    auto image = snapshot(*panel);
    EXPECT_GT(brightness(lcdPixel(image, *panel, x, y)), 120) << lcdPixel(image, *panel, x, y).toString();

    // lcdState is changed directly and pushed with refreshLcd. setSelectedId sends no
    // notification, so the LCD number still becomes P06 while nothing is reported.
    panel->lcdState.modified = true;
    panel->presetCombo.setSelectedId(6, juce::dontSendNotification); // the widest factory name
    panel->refreshLcd();
    EXPECT_EQ(panel->lcd.state.presetNumber, "P06");
    image = snapshot(*panel);
    // When modified, the box's inside goes dark (below 30) while the outline stays light (above
    // 90). Clearing the flag brings the inside back above 120.
    EXPECT_LT(brightness(lcdPixel(image, *panel, x, y)), 30) << lcdPixel(image, *panel, x, y).toString();
    EXPECT_GT(brightness(lcdPixel(image, *panel, 16, y)), 90); // the outline itself
    writeSnapshot(snapshot(panel->lcd), "lcd-modified");

    panel->lcdState.modified = false;
    panel->refreshLcd();
    image = snapshot(*panel);
    EXPECT_GT(brightness(lcdPixel(image, *panel, x, y)), 120);
}

TEST_F(CenterPanelTest, EngineBDisabledIsDimmedAndOutlinedInTheDiagram)
{
    setChoice(*processor, "routing", 0);
    auto panel = makePanel();
    panel->lcdState.algoA = "Hall";
    panel->lcdState.algoB = "Plate";
    panel->lcdState.aOct = true;
    panel->refreshLcd();
    // Inside box B of the parallel diagram, in its corner clear of the text.
    const int bx = 107, by = 150;
    auto image = snapshot(*panel);
    writeSnapshot(snapshot(panel->lcd), "lcd-parallel");
    const auto litB = lcdPixel(image, *panel, bx, by);
    EXPECT_GT(litB.getBlue(), 140) << litB.toString();

    panel->lcdState.bOn = false;
    panel->refreshLcd();
    image = snapshot(*panel);
    EXPECT_FALSE(panel->lcd.state.bOn);
    EXPECT_LT(brightness(lcdPixel(image, *panel, bx, by)), 30);
    // Block B's name is textDim at 45 %, far darker than engine A's lit name.
    writeSnapshot(snapshot(panel->lcd), "lcd-engine-b-muted");
}

TEST_F(CenterPanelTest, SpilloverFollowsItsParameter)
{
    // The switch is set before the panel is built, so the LCD must start from the parameter.
    // Clearing the switch afterwards must update both the toggle and the LCD.
    setSwitch(*processor, "spillover", true);
    auto panel = makePanel();
    EXPECT_TRUE(panel->lcd.state.spillover);
    setSwitch(*processor, "spillover", false);
    pumpMessages();
    EXPECT_FALSE(panel->spillToggle.getToggleState());
    EXPECT_FALSE(panel->lcd.state.spillover);
}

TEST_F(CenterPanelTest, FileButtonsReportWithTheSelectedId)
{
    auto panel = makePanel();
    int saved = -1, saveAs = 0, imported = 0, exported = 0;
    panel->onSave = [&](int id) { saved = id; };
    panel->onSaveAs = [&] { ++saveAs; };
    panel->onImport = [&] { ++imported; };
    panel->onExport = [&] { ++exported; };
    // The id is set quietly. Save receives it (5), while the other three buttons take no argument
    // and are only counted, once each.
    panel->presetCombo.setSelectedId(5, juce::dontSendNotification);
    for (auto* b : {&panel->saveButton, &panel->saveAsButton, &panel->importButton, &panel->exportButton})
        b->triggerClick();
    pumpMessages();
    EXPECT_EQ(saved, 5);
    EXPECT_EQ(saveAs, 1);
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(exported, 1);
}

TEST(LcdDisplayName, EveryFactoryNameFitsItsField)
{
    // 280 - 32 - 34 - 8 leaves 206 px for the name.
    const float field = 280.0f - 32.0f - 34.0f - 8.0f; // work width less the number box and gap
    int refitted = 0;
    for (const auto& preset : corvane::PresetManager::getFactoryPresets())
    {
        const auto fitted = LcdDisplay::fitPresetName(preset.name, field);
        EXPECT_LE(trackedWidth(CorvaneFonts::sans(fitted.fontSize, true), fitted.text, fitted.tracking), field)
            << preset.name;
        EXPECT_GE(fitted.fontSize, LcdDisplay::kNameMinFontSize);
        EXPECT_EQ(fitted.text, preset.name) << "no factory name needs an ellipsis";
        // A name counts as refitted when it needed a smaller font or tighter tracking. At least
        // one factory name must, so the fitting path is tested with real names.
        if (fitted.fontSize < LcdDisplay::kNameFontSize || fitted.tracking < LcdDisplay::kNameTracking)
            ++refitted;
    }
    EXPECT_GT(refitted, 0);

    const auto shortName = LcdDisplay::fitPresetName("Room", field);
    EXPECT_EQ(shortName.text, "Room");
    EXPECT_FLOAT_EQ(shortName.fontSize, LcdDisplay::kNameFontSize);
    EXPECT_FLOAT_EQ(shortName.tracking, LcdDisplay::kNameTracking);

    // A name too wide even at the smallest font keeps that font and ends in an ellipsis, still
    // within 206 px.
    const auto longName = LcdDisplay::fitPresetName("An Extremely Long User Preset Name That Cannot Fit", field);
    EXPECT_TRUE(longName.text.endsWith(juce::String::fromUTF8(u8"\u2026"))) << longName.text;
    EXPECT_FLOAT_EQ(longName.fontSize, LcdDisplay::kNameMinFontSize);
    EXPECT_LE(trackedWidth(CorvaneFonts::sans(longName.fontSize, true), longName.text, longName.tracking), field);

    // With no width at all, the fitted text is empty.
    EXPECT_TRUE(LcdDisplay::fitPresetName("Anything", 0.0f).text.isEmpty());
}

TEST_F(CenterPanelTest, SnapshotAtTheReferenceSize)
{
    auto panel = makePanel();
    const auto image = snapshot(*panel);
    EXPECT_TRUE(writeSnapshot(image, "center-panel").existsAsFile());
    EXPECT_TRUE(writeSnapshot(snapshot(panel->lcd), "lcd").existsAsFile());
    // The point (8, 440) lies in the left margin, outside every control (which start at x = 16),
    // so it must show the ink3 background.
    EXPECT_TRUE(closeTo(image.getPixelAt(8, 440), CorvaneColours::ink3));
}
} // namespace
