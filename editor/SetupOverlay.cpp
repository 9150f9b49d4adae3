/*
 * Shows a setup card centred over a dark veil. On the card, the spillover controls and the MIDI
 * channel are bound to parameters through attachments, a MIDI reference table is drawn, and an
 * update section follows the update checker's listener callbacks. resized fixes the card and
 * places each control at fixed offsets from it; paint draws captions from those controls' bounds,
 * so it relies on resized having run. Update jobs are asynchronous. The buttons ask the checker to
 * start a job, the started, progress and finished callbacks write the version label through
 * showJobStatus, and a timer restores the last job message after a busy note. The close button, or
 * a click on the veil, hides the overlay.
 */
#include "SetupOverlay.h"

#include "CorvaneColours.h"
#include "CorvaneFonts.h"
#include "CorvaneLists.h"
#include "PanelBackground.h"

#include <cmath>

using namespace CorvaneColours;

// Nine rows, each drawn on its own 18 px line in paint; with the 20 px heading they take 182 of
// the table's 196 px inner height.
const std::array<SetupOverlay::HelpRow, 9> SetupOverlay::midiHelpRows {{
    {"PC 0..11", "Recall factory presets 01..12  |  PC 12..127: user files by name"},
    {"CC 102", "Rev A bypass/on (0..63 = mute, 64..127 = on)"},
    {"CC 103", "Rev B bypass/on (0..63 = mute, 64..127 = on)"},
    {"CC 104", "Master bypass (0..63 = active, 64..127 = bypass)"},
    {"CC 105", "Routing mode (0..63 = parallel, 64..127 = series)"},
    {"CC 106", "Spillover mode (0..63 = off, 64..127 = on)"},
    {"CC 7", "Master output volume (0..127)"},
    {"CC 14..17", "Rev A decay / pot1 / pot2 / wet  |  CC 22: Rev A dry"},
    {"CC 18..21", "Rev B decay / pot1 / pot2 / wet  |  CC 23: Rev B dry"},
}};

namespace
{
const juce::Colour kVeil {0xFF020912};
const juce::Colour kHelpText {0xFFC9C6B0};

// Turns a rectangle given relative to the card's top-left corner into component coordinates.
juce::Rectangle<int> offset(juce::Rectangle<int> card, int x, int y, int w, int h)
{
    return {card.getX() + x, card.getY() + y, w, h};
}

// Takes up to `height` from the top of `area`, never more than is left.
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop(juce::jmin(height, area.getHeight()));
}
} // namespace

SetupOverlay::SetupOverlay(juce::AudioProcessorValueTreeState& apvts,
                           corvane::updater::CorvaneUpdateChecker& updateChecker)
    : checker(updateChecker)
{
    spillToggle.setButtonText("Enabled");
    addAndMakeVisible(spillToggle);
    spillAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(apvts, "spillover",
                                                                                             spillToggle);
    // Runs for clicks and for parameter changes that reach the toggle through its attachment.
    spillToggle.onClick = [this] { updateSpillState(); };

    // Both time sliders share this style and a 62x22 text box on the right with an ms suffix;
    // their ranges come from the attachments below.
    for (auto* slider : {&fadeInSlider, &tailSlider})
    {
        slider->setSliderStyle(juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 62, 22);
        slider->setTextValueSuffix(" ms");
        addAndMakeVisible(*slider);
    }
    fadeInAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, "spill_fade_in",
                                                                                              fadeInSlider);
    tailAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(apvts, "spill_tail_ms",
                                                                                            tailSlider);

    // Item ids begin at 1, since a ComboBox treats id 0 as nothing selected.
    midiChannelBox.addItemList(CorvaneLists::midiChannels(), 1);
    addAndMakeVisible(midiChannelBox);
    midiChannelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        apvts, "midi_channel", midiChannelBox);

    closeButton.setButtonText("Close setup");
    // Drawn in the highlighted style: it is the card's way out.
    closeButton.setToggleState(true, juce::dontSendNotification);
    // Closing only hides the card. The checker listener stays registered until destruction, so job
    // messages keep updating the label while the card is hidden.
    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(closeButton);

    // Sets the toggle's text from the state it holds now, after the attachment has loaded it.
    updateSpillState();

    checker.addUpdateListener(this);

    checkButton.setButtonText("Check for updates");
    checkButton.onClick = [this] {
        // The checker drops a request while a check or a download runs; the user hears why,
        // and the running job's progress and result replace this text as they come. Its last
        // message may already have come while its thread was ending: then the line goes back
        // to it once the thread has ended.
        if (! checker.checkForUpdatesAsync(true))
        {
            versionLabel.setText(juce::String::fromUTF8(u8"Verifica\u00E7\u00E3o ou download j\u00E1 em andamento."),
                                 juce::dontSendNotification);
            // The flag tells the timer that the label holds the busy note rather than a job
            // message; the timer polls every 100 ms until the checker's thread stops.
            busyNoteShown = true;
            startTimer(100);
        }
    };
    addAndMakeVisible(checkButton);

    updateButton.setButtonText("Atualizar agora");
    updateButton.setColour(juce::TextButton::buttonColourId, gold.withAlpha(0.25f));
    updateButton.setColour(juce::TextButton::textColourOffId, goldLight);
    updateButton.onClick = [this] {
        // A request the checker drops leaves the button usable, or nothing would ever enable it again.
        if (checker.downloadAndInstallAsync())
            updateButton.setEnabled(false);
    };
    // Added hidden; it appears only when a finished check reports an update with a download URL.
    addChildComponent(updateButton);

    versionLabel.setFont(CorvaneFonts::sans(10.0f, false));
    versionLabel.setColour(juce::Label::textColourId, textDim);
    // The starting text also becomes jobStatus, so a busy note can fall back to it.
    showJobStatus("Corvane Reverb v" + corvane::updater::appVersion());
    addAndMakeVisible(versionLabel);
}

SetupOverlay::~SetupOverlay()
{
    // First, so that no callback the checker still delivers reaches a half-destroyed card.
    checker.removeUpdateListener(this);
    // The timer stops too, so timerCallback cannot query the checker after destruction.
    stopTimer();
}

// Every job message passes through here: it becomes the text a busy note falls back to, and
// clearing busyNoteShown stops a running timer from overwriting it.
void SetupOverlay::showJobStatus(const juce::String& text)
{
    jobStatus = text;
    busyNoteShown = false;
    versionLabel.setText(text, juce::dontSendNotification);
}

void SetupOverlay::timerCallback()
{
    // Keeps polling while the note shows and the job's thread runs; if a job message has replaced
    // the note meanwhile, the flag is false and nothing is restored.
    if (busyNoteShown && checker.isThreadRunning())
        return;
    stopTimer();
    // A message the job posted just before its thread ended may still be on its way; it
    // replaces this when it comes.
    if (busyNoteShown)
        showJobStatus(jobStatus);
}

void SetupOverlay::updateSpillState()
{
    const bool on = spillToggle.getToggleState();
    // Both times stay reachable: without spillover the tail time is the incoming
    // algorithm's fade-in, so greying it out would hide a control that still acts.
    spillToggle.setButtonText(on ? "Enabled" : "Disabled");
}

void SetupOverlay::mouseDown(const juce::MouseEvent& event)
{
    // Clicks on the card that miss every control land here and are ignored; clicks on the veil
    // around it hide the overlay.
    if (! card.contains(event.getPosition()))
        setVisible(false);
}

void SetupOverlay::resized()
{
    const auto bounds = getLocalBounds();
    // The card keeps its fixed size and is centred; a component smaller than the card gives
    // negative offsets, and the card overhangs on both sides.
    card = {bounds.getX() + (bounds.getWidth() - kCardWidth) / 2, bounds.getY() + (bounds.getHeight() - kCardHeight) / 2,
            kCardWidth, kCardHeight};

    spillHeadArea = offset(card, 22, 76, 327, 14);
    midiHeadArea = offset(card, 371, 76, 327, 14);
    updatesHeadArea = offset(card, 501, 134, 197, 14);
    // Left-column controls start at x 152, leaving room for the captions paint draws 130 px to
    // their left and 120 px wide.
    spillToggle.setBounds(offset(card, 152, 98, 120, 28));
    fadeInSlider.setBounds(offset(card, 152, 136, 197, 28));
    tailSlider.setBounds(offset(card, 152, 174, 197, 28));
    midiChannelBox.setBounds(offset(card, 501, 98, 197, 30));
    versionLabel.setBounds(offset(card, 501, 152, 197, 18));
    checkButton.setBounds(offset(card, 501, 170, 130, 26));
    // Same row as the check button, 8 px to its right (501 + 130 = 631, then 639).
    updateButton.setBounds(offset(card, 639, 170, 59, 26));
    closeButton.setBounds(offset(card, 558, 474, 140, 30));
    tableArea = offset(card, 22, 240, 676, 220);
}

void SetupOverlay::paint(juce::Graphics& g)
{
    // The veil covers the whole component at 72 % opacity; a soft gold glow then extends 30 px
    // around the card.
    g.fillAll(kVeil.withAlpha(0.72f));

    g.setColour(gold.withAlpha(0.12f));
    g.fillRoundedRectangle(card.expanded(30).toFloat(), 30.0f);

    g.setColour(ink3);
    g.fillRoundedRectangle(card.toFloat(), 3.0f);
    g.setColour(gold);
    g.drawRoundedRectangle(card.toFloat().reduced(0.5f), 3.0f, 1.0f);

    g.setFont(CorvaneFonts::display(20.0f));
    g.setColour(goldLight);
    // The title is 26 px tall, or less on a card shorter than 58 px.
    drawTracked(g, "GLOBAL SETUP & MIDI",
                juce::Rectangle<int>(card.getX() + 22, card.getY() + 16, card.getWidth() - 44,
                                     juce::jmin(card.getHeight() - 32, 26))
                    .toFloat(),
                2.0f, juce::Justification::left);

    g.setColour(hairline());
    g.fillRect(card.getX(), card.getY() + 58, card.getWidth(), 1);

    PanelBackground::groupHead(g, "Spillover & transitions", spillHeadArea);
    PanelBackground::groupHead(g, "MIDI input", midiHeadArea);
    PanelBackground::groupHead(g, "Updates & version", updatesHeadArea);

    g.setFont(CorvaneFonts::sans(11.0f, false));
    g.setColour(textDim);
    const std::pair<const juce::Component*, const char*> captions[] = {
        {&spillToggle, "Spillover"},
        {&fadeInSlider, "Attack / fade-in"},
        {&tailSlider, "Tail drain time"},
        {&midiChannelBox, "MIDI in channel"},
    };
    // Each caption takes its position from its control's bounds, so moving a control in resized
    // moves its caption along with it.
    for (const auto& [control, caption] : captions)
        g.drawText(caption, juce::Rectangle<int>(control->getX() - 130, control->getY(), 120, control->getHeight()),
                   juce::Justification::centredLeft, true);

    g.setColour(lcd);
    g.fillRoundedRectangle(tableArea.toFloat(), 3.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(tableArea.toFloat().reduced(0.5f), 3.0f, 1.0f);

    // The table's inner area has 14 px side and 12 px top and bottom padding; jmax keeps a small
    // table from going negative.
    juce::Rectangle<int> inner(tableArea.getX() + 14, tableArea.getY() + 12, juce::jmax(tableArea.getWidth() - 28, 0),
                               juce::jmax(tableArea.getHeight() - 24, 0));
    g.setFont(CorvaneFonts::sans(9.5f, true));
    g.setColour(engB);
    drawTracked(g, "CORVANE HARDWARE MIDI CC & PC SPECIFICATION", takeTop(inner, 16).toFloat(), 1.8f,
                juce::Justification::left);
    takeTop(inner, 4);

    g.setFont(CorvaneFonts::mono(10.5f));
    for (const auto& row : midiHelpRows)
    {
        // Rows beyond the inner height get zero-height lines from takeTop.
        auto line = takeTop(inner, 18);
        g.setColour(goldLight);
        // The key column is 80 px wide and the description fills the rest of the line.
        g.drawText(row.key, line.removeFromLeft(juce::jmin(80, line.getWidth())), juce::Justification::centredLeft,
                   true);
        g.setColour(kHelpText);
        g.drawText(row.text, line, juce::Justification::centredLeft, true);
    }
}

void SetupOverlay::updateCheckStarted()
{
    showJobStatus(juce::String::fromUTF8(u8"Verificando atualiza\u00E7\u00F5es..."));
    // Disabled for the length of the check; updateCheckFinished enables it again.
    checkButton.setEnabled(false);
}

void SetupOverlay::updateCheckFinished(const corvane::updater::UpdateInfo& info)
{
    checkButton.setEnabled(true);
    // Three outcomes: an update is available, the check failed with a message, or this version is
    // current; the last two hide the update button.
    if (info.updateAvailable)
    {
        showJobStatus(juce::String::fromUTF8(u8"Nova vers\u00E3o ") + info.latestVersion + " dispon"
                      + juce::String::fromUTF8(u8"\u00ED") + "vel!");
        // Offered only when the server names a package that installs on this platform.
        updateButton.setVisible(info.downloadUrl.isNotEmpty());
    }
    else if (info.errorMessage.isNotEmpty())
    {
        showJobStatus(info.errorMessage);
        updateButton.setVisible(false);
    }
    else
    {
        showJobStatus(juce::String::fromUTF8(u8"Vers\u00E3o mais recente instalada."));
        updateButton.setVisible(false);
    }
}

void SetupOverlay::updateDownloadProgress(float fraction)
{
    // Truncated, so 99.9 % reads 99 % until the download is really complete.
    const double scaled = std::isfinite(fraction) ? juce::jlimit(-1.0e6, 1.0e6, (double) fraction * 100.0) : 0.0;
    const int percent = static_cast<int>(scaled);
    showJobStatus("Baixando: " + juce::String(percent) + "%");
}

void SetupOverlay::updateDownloadFinished(bool success, const juce::String& message)
{
    if (success)
        showJobStatus("Instalador iniciado! Feche a DAW para concluir.");
    else
        showJobStatus(message.isNotEmpty() ? message : juce::String("Falha no download."));
    // Enabled again whatever the outcome, so a failed download can be retried from the same
    // button.
    updateButton.setEnabled(true);
}
