#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "LabeledKnob.h"
#include "LcdDisplay.h"

#include <functional>
#include <memory>

// The middle column: preset browser and file buttons, the LCD, routing, spillover,
// output level and master bypass. Routing, spillover, output and bypass are bound to
// their parameters; the preset controls only report through the callbacks.
class CenterPanel : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit CenterPanel(juce::AudioProcessorValueTreeState& apvts);
    ~CenterPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox*) override;
    void buttonClicked(juce::Button*) override;

    // Fills the panel's own fields of lcdState from its controls and shows the record.
    void refreshLcd();

    // Shows what is loaded without reporting it: factory item `factoryId` (1..12), or no
    // item and the loaded preset's own name (empty when it is not known).
    void showLoaded(int factoryId, const juce::String& name);

    // The preset box. Choosing the item already selected chooses it again (a plain combo
    // box reports nothing then), so the stored preset can be recalled after an edit.
    class PresetCombo : public juce::ComboBox
    {
    public:
        void showPopup() override;
        // The menu's result: 0 when it was dismissed.
        void itemChosen(int id);
        std::function<void(int)> onChosenAgain;
    };

    std::function<void(int)> onPresetSelected;
    std::function<void(int)> onSave;
    std::function<void()> onSaveAs;
    std::function<void()> onImport;
    std::function<void()> onExport;

    juce::AudioProcessorValueTreeState& apvts;

    juce::DrawableButton prevButton {"prev", juce::DrawableButton::ImageFitted};
    juce::DrawableButton nextButton {"next", juce::DrawableButton::ImageFitted};
    PresetCombo presetCombo;
    juce::ComboBox routingCombo;
    juce::TextButton saveButton {"Save"};
    juce::TextButton saveAsButton {"Save as..."};
    juce::TextButton importButton {"Import"};
    juce::TextButton exportButton {"Export"};
    juce::TextButton parallelButton {"Parallel  A | B"};
    juce::TextButton seriesButton {"Series  A -> B"};
    juce::TextButton bypassButton {"      Master active"};
    juce::ToggleButton spillToggle;
    LcdDisplay lcd;
    LcdDisplay::State lcdState;
    LabeledKnob outputKnob;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> routingAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spillAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    // Vertical budget of the layout. The LCD's drawing needs about 202 pixels; the Output
    // knob is given at least kOutputLeastHeight (name, value and a knob between them).
    static constexpr int kLcdHeight = 224;
    static constexpr int kLcdLeastHeight = 206;
    static constexpr int kBypassHeight = 44;
    static constexpr int kBypassLeastHeight = 32;
    static constexpr int kOutputLeastHeight = 76;
    static constexpr int kGapsHeight = 10 + 12 + 12 + 8;
    static constexpr int kFixedRowsHeight = 34 + 26 + 26 + 28;
    static constexpr int kFullHeight = kFixedRowsHeight + kGapsHeight + kLcdHeight + kBypassHeight + kOutputLeastHeight;
    static constexpr int kSqueezableHeight =
        kGapsHeight / 2 + (kLcdHeight - kLcdLeastHeight) + (kBypassHeight - kBypassLeastHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CenterPanel)
};
