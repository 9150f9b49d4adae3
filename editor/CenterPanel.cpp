/*
 * A central editor panel that holds the preset browser, the file buttons, an LCD readout, the
 * routing pair, the spillover toggle, the output knob and the master bypass. Parameter attachments
 * keep the hidden routing box and the two toggles in step with the processor state. Their changes,
 * like clicks and combo selections, reach comboBoxChanged or buttonClicked, which sync the
 * controls and call refreshLcd. Preset choices, saves and file actions only go out through the
 * callbacks the owner sets. PresetCombo replaces the popup so that choosing the current preset
 * again still reports a choice, and resized lays out one column that shrinks its spacing when the
 * window is short.
 */
#include "CenterPanel.h"

#include "CorvaneColours.h"
#include "CorvaneLists.h"
#include "CorvanePresetManager.h"
#include "Fmt.h"

namespace
{
// The leading spaces leave room for the LED the panel draws inside the button.
const char* const kMasterActive = "      Master active";
const char* const kMasterBypass = "      Master bypass";

// Pads to at least two digits: 3 gives "03", 12 stays "12".
juce::String twoDigits(int number)
{
    return juce::String(number).paddedLeft('0', 2);
}

// An open two-segment stroke in a 12-high box, from (x1,2) to (x2,6) and back to (x1,10). With x1
// greater than x2 it points left, and with x1 less than x2 it points right. The fill is
// transparent so only the stroke shows.
std::unique_ptr<juce::Drawable> chevron(float x1, float x2)
{
    juce::Path path;
    path.startNewSubPath(x1, 2.0f);
    path.lineTo(x2, 6.0f);
    path.lineTo(x1, 10.0f);
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath(path);
    drawable->setFill(juce::Colours::transparentBlack);
    drawable->setStrokeFill(CorvaneColours::textDim);
    drawable->setStrokeType(juce::PathStrokeType(1.7f));
    return drawable;
}
} // namespace

CenterPanel::CenterPanel(juce::AudioProcessorValueTreeState& state)
    : apvts(state), outputKnob("Output", Tone::gold, Fmt::db, false)
{
    const auto left = chevron(8.0f, 4.0f);
    const auto right = chevron(4.0f, 8.0f);
    prevButton.setImages(left.get());
    nextButton.setImages(right.get());
    for (auto* b : {&prevButton, &nextButton})
    {
        addAndMakeVisible(*b);
        b->addListener(this);
    }

    presetCombo.clear(juce::dontSendNotification);
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    // Item ids are the index plus one, because a ComboBox uses id 0 for no selection. The third
    // preset becomes id 3 with the text "03  " followed by its name.
    for (size_t i = 0; i < factory.size(); ++i)
        presetCombo.addItem(twoDigits((int) i + 1) + "  " + factory[i].name, (int) i + 1);
    // Nothing is selected until a preset is loaded.
    presetCombo.addListener(this);
    // Picking the item that is already selected does not change the id, so no change notification
    // fires. This path reloads the preset through the callback anyway.
    presetCombo.onChosenAgain = [this](int id) {
        if (onPresetSelected)
            onPresetSelected(id);
        refreshLcd();
    };
    addAndMakeVisible(presetCombo);

    for (auto* b : {&saveButton, &saveAsButton, &importButton, &exportButton})
    {
        b->addListener(this);
        addAndMakeVisible(*b);
    }
    addAndMakeVisible(lcd);

    for (auto* b : {&parallelButton, &seriesButton})
    {
        // Radio group 1 keeps exactly one of the pair toggled after a click.
        b->setClickingTogglesState(true);
        b->setRadioGroupId(1);
    }
    parallelButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    seriesButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    for (auto* b : {&parallelButton, &seriesButton})
    {
        addAndMakeVisible(*b);
        b->addListener(this);
    }

    // The routing pair mirrors this hidden box, which mirrors the parameter.
    addChildComponent(routingCombo);
    // Ids start at 1, and item index 0 is the entry this panel treats as parallel.
    routingCombo.addItemList(CorvaneLists::routing, 1);
    routingAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(apvts, "routing", routingCombo);
    routingCombo.addListener(this);

    spillToggle.setButtonText("Spillover");
    spillToggle.addListener(this);
    addAndMakeVisible(spillToggle);
    spillAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(apvts, "spillover", spillToggle);

    addAndMakeVisible(outputKnob);
    outputKnob.bind(apvts, "master_level");

    // Listening before attaching: a bypass already on reaches buttonClicked and sets the caption.
    bypassButton.setClickingTogglesState(true);
    bypassButton.addListener(this);
    addAndMakeVisible(bypassButton);
    bypassAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(apvts, "master_bypass", bypassButton);

    // The listener was added after the attachment set the initial routing, so that value never
    // reached comboBoxChanged. This call syncs the pair and the LCD once.
    comboBoxChanged(&routingCombo);
    refreshLcd();
}

CenterPanel::~CenterPanel()
{
    for (auto* b : {&prevButton, &nextButton})
        b->removeListener(this);
    for (juce::Button* b : {&saveButton, &saveAsButton, &importButton, &exportButton, &parallelButton,
                            &seriesButton, &bypassButton})
        b->removeListener(this);
    spillToggle.removeListener(this);
    presetCombo.removeListener(this);
    routingCombo.removeListener(this);
}

void CenterPanel::refreshLcd()
{
    // With no selection the id is 0, which gives "P00". The name then comes from the box text,
    // which showLoaded sets for presets that are not factory presets.
    const int id = presetCombo.getSelectedId();
    lcdState.presetNumber = "P" + twoDigits(id);
    const auto& factory = corvane::PresetManager::getFactoryPresets();
    lcdState.presetName = id >= 1 && id <= (int) factory.size() ? factory[(size_t) id - 1].name : presetCombo.getText();
    lcdState.parallel = routingCombo.getSelectedItemIndex() == 0;
    lcdState.spillover = spillToggle.getToggleState();
    lcdState.bypass = bypassButton.getToggleState();

    lcd.state = lcdState;
    lcd.repaint();
    repaint();
}

// Shows a load without notifying. A factory id in range selects its item; any other id clears the
// selection and shows the name as free text. Because no notification goes out, onPresetSelected
// does not fire a second time for a load.
void CenterPanel::showLoaded(int factoryId, const juce::String& name)
{
    if (factoryId >= 1 && factoryId <= presetCombo.getNumItems())
    {
        presetCombo.setSelectedId(factoryId, juce::dontSendNotification);
    }
    else
    {
        presetCombo.setSelectedId(0, juce::dontSendNotification);
        // The box shows the name; a name that is also an item's text would select that item.
        bool isItemText = false;
        for (int i = 0; i < presetCombo.getNumItems(); ++i)
            isItemText = isItemText || presetCombo.getItemText(i) == name;
        if (! isItemText)
            presetCombo.setText(name, juce::dontSendNotification);
    }
    refreshLcd();
}

void CenterPanel::PresetCombo::showPopup()
{
    // As the base class does, with our own completion, which sees a repeated choice.
    auto menu = getRootMenu() != nullptr ? *getRootMenu() : juce::PopupMenu();
    const int selected = getSelectedId();
    // Items with id 0, such as headers or separators, keep their tick state. Every other item is
    // ticked only if it is the current selection.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        auto& item = it.getItem();
        if (item.itemID != 0)
            item.isTicked = item.itemID == selected;
    }
    auto& lf = getLookAndFeel();
    menu.setLookAndFeel(&lf);
    juce::Label* label = nullptr;
    // The popup is anchored to the box's first Label child. Without one, no menu is shown.
    for (auto* child : getChildren())
        if (label == nullptr)
            label = dynamic_cast<juce::Label*>(child);
    if (label == nullptr)
    {
        hidePopup();
        return;
    }
    // The menu is asynchronous, so the panel may be destroyed while it is open. The SafePointer
    // drops the result in that case.
    juce::Component::SafePointer<PresetCombo> safeThis(this);
    menu.showMenuAsync(lf.getOptionsForComboBoxPopupMenu(*this, *label), [safeThis](int result) {
        if (safeThis != nullptr)
            safeThis->itemChosen(result);
    });
}

void CenterPanel::PresetCombo::itemChosen(int id)
{
    hidePopup();
    // A result of 0 means the menu was dismissed without a choice.
    if (id == 0)
        return;
    if (id == getSelectedId() && onChosenAgain)
        onChosenAgain(id);
    else
        setSelectedId(id);
}

void CenterPanel::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &routingCombo)
    {
        const bool parallel = routingCombo.getSelectedItemIndex() == 0;
        parallelButton.setToggleState(parallel, juce::dontSendNotification);
        seriesButton.setToggleState(! parallel, juce::dontSendNotification);
    }
    if (box == &presetCombo && onPresetSelected)
        onPresetSelected(presetCombo.getSelectedId());
    refreshLcd();
}

void CenterPanel::buttonClicked(juce::Button* button)
{
    if (button == &prevButton || button == &nextButton)
    {
        const int n = presetCombo.getNumItems();
        if (n > 0)
        {
            const int id = presetCombo.getSelectedId();
            // From no selection, next goes to the first preset and previous to the last.
            const int target = button == &prevButton ? (id < 1 ? n : ((id - 2 + n) % n) + 1)
                                                     : (id < 1 || id > n ? 1 : (id % n) + 1);
            // The notification is asynchronous, so comboBoxChanged runs later and loads the
            // preset.
            presetCombo.setSelectedId(target, juce::sendNotificationAsync);
        }
        return;
    }

    if (button == &parallelButton || button == &seriesButton)
    {
        // The attachment writes the parameter; comboBoxChanged then syncs the pair and the LCD.
        routingCombo.setSelectedItemIndex(button == &parallelButton ? 0 : 1, juce::sendNotificationAsync);
        return;
    }

    // The file buttons get the current id, which is 0 when nothing is selected. Clicks from the
    // bypass and spillover toggles fall through to the caption and LCD update below.
    const int id = presetCombo.getSelectedId();
    if (button == &saveButton && onSave)
        onSave(id);
    else if (button == &saveAsButton && onSaveAs)
        onSaveAs();
    else if (button == &importButton && onImport)
        onImport();
    else if (button == &exportButton && onExport)
        onExport();

    bypassButton.setButtonText(bypassButton.getToggleState() ? kMasterBypass : kMasterActive);
    refreshLcd();
}

void CenterPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(CorvaneColours::ink3);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(CorvaneColours::hairline());
    g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax(bounds.getWidth() - 1.0f, 0.0f),
                           juce::jmax(bounds.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);

    const auto led = bypassButton.getToggleState() ? CorvaneColours::warn : CorvaneColours::ok;
    // The LED sits 22 px in from the bypass button's left edge and is centred vertically, inside
    // the blank space left by the caption's leading spaces. A halo of radius 8 at 40 % alpha is
    // drawn behind a solid core of radius 5.
    const float cx = (float) bypassButton.getX() + 22.0f;
    const float cy = (float) bypassButton.getY() + (float) bypassButton.getHeight() / 2.0f;
    g.setColour(led.withAlpha(0.4f));
    g.fillEllipse(cx - 8.0f, cy - 8.0f, 16.0f, 16.0f);
    g.setColour(led);
    g.fillEllipse(cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
}

void CenterPanel::resized()
{
    auto bounds = getLocalBounds();
    // Leaves 16 px margins at each side and 14 px above and below, clamped so a tiny window gives
    // a size of zero.
    juce::Rectangle<int> area(bounds.getX() + 16, bounds.getY() + 14, juce::jmax(bounds.getWidth() - 32, 0),
                              juce::jmax(bounds.getHeight() - 28, 0));
    const int W = area.getWidth();

    // A column too short to leave the Output knob a usable height (a window near its
    // smallest size) narrows the gaps, the LCD's spare bottom and the bypass button
    // together, just enough; at the default size and above nothing is squeezed.
    const int deficit = juce::jmax(0, kFullHeight - area.getHeight());
    const double squeeze = juce::jmin(1.0, (double) deficit / kSqueezableHeight);
    // Each size slides from full toward least as squeeze grows. With squeeze 0.5, gap(12) (least
    // 6) removes 9 px. Squeeze is capped at 1, so no size goes below its least.
    const auto size = [squeeze](int full, int least) { return full - juce::roundToInt(squeeze * (full - least)); };
    // A gap never removes more height than the column has left.
    const auto gap = [&area, &size](int full) { area.removeFromTop(juce::jmin(area.getHeight(), size(full, full / 2))); };

    auto browser = area.removeFromTop(34);
    prevButton.setBounds(browser.removeFromLeft(34));
    nextButton.setBounds(browser.removeFromRight(34));
    presetCombo.setBounds(browser.reduced(6, 0));

    gap(10);
    auto files = area.removeFromTop(26);
    // Four buttons share W with three 6 px spaces, and export takes the remainder. With W = 300, b
    // is 70 and export gets 72.
    const int b = (W - 18) / 4;
    saveButton.setBounds(files.removeFromLeft(b));
    files.removeFromLeft(6);
    saveAsButton.setBounds(files.removeFromLeft(b));
    files.removeFromLeft(6);
    importButton.setBounds(files.removeFromLeft(b));
    files.removeFromLeft(6);
    exportButton.setBounds(files);

    gap(12);
    lcd.setBounds(area.removeFromTop(juce::jmin(area.getHeight(), size(kLcdHeight, kLcdLeastHeight))));
    gap(12);

    auto routing = area.removeFromTop(26);
    parallelButton.setBounds(routing.removeFromLeft(W / 2));
    seriesButton.setBounds(routing);

    gap(8);
    spillToggle.setBounds(area.removeFromTop(28).withSizeKeepingCentre(130, 28));

    // The bypass button is taken from the bottom, so the knob gets whatever height lies between
    // the spillover toggle and the bypass button.
    bypassButton.setBounds(area.removeFromBottom(juce::jmin(area.getHeight(), size(kBypassHeight, kBypassLeastHeight))));

    const int r = area.getHeight();
    // The knob height is capped at 110 (122 minus 12) and never goes below 0. Its top is centred
    // within r minus 12 after a 6 px inset. For example, r = 200 gives a height of 110 and a top
    // of 6 + (188 - 110) / 2 = 45. The knob is 110 wide and centred horizontally.
    const int knobHeight = juce::jmax(juce::jmin(r, 122) - 12, 0);
    const int top = 6 + (juce::jmax(r - 12, 0) - knobHeight) / 2;
    outputKnob.setBounds(area.getX() + (area.getWidth() - 110) / 2, area.getY() + top, 110, knobHeight);
}
