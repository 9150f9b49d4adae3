/*
 * Lays out and paints one reverb engine's panel: fourteen knobs, an algorithm box, an interval
 * box, an octave toggle and a footswitch, each attached to a parameter whose id is the engine
 * letter, an underscore and a suffix. After binding, the constructor syncs pot captions and octave
 * styling with the current parameter values. An algorithm change renames the two pot knobs,
 * refreshes the Pre-delay text and, through resized, shows or hides the two extra knobs. The owner
 * hears of changes through onChange, after a repaint.
 */
#include "EnginePanel.h"

#include "CorvaneFonts.h"
#include "CorvaneLists.h"
#include "Fmt.h"
#include "PanelBackground.h"

#include <array>

namespace
{
// Captions for the algorithm indices 2..12; Spring and Plate keep the defaults.
const char* const kPot1Captions[] = {"MOTION", "MOD RATE", "MOD RATE", "MOD RATE", "FREEZE", "MOD RATE",
                                     "SPIRAL", "SHIMMER", "WANDER", "TREM RATE", "LENGTH"};
const char* const kPot2Captions[] = {"INPUT TONE", "MOD DEPTH", "MOD DEPTH", "MOD DEPTH", "SHIM TONE", "MOD DEPTH",
                                     "TREBLE CUT", "SWELL", "MOD DEPTH", "TREM DEPTH", "MOD"};

// Any id other than 'a' gets engine B's tone.
Tone toneForEngine(char id) { return id == 'a' ? Tone::engineA : Tone::engineB; }
} // namespace

juce::String EnginePanel::pot1Caption(int algorithm)
{
    // Example: algorithm 6 (Infinite) reads kPot1Captions[4], FREEZE. Anything outside 2..12, such
    // as -1, gets the default.
    return algorithm >= 2 && algorithm <= 12 ? kPot1Captions[algorithm - 2] : "MOD RATE";
}

juce::String EnginePanel::pot2Caption(int algorithm)
{
    return algorithm >= 2 && algorithm <= 12 ? kPot2Captions[algorithm - 2] : "MOD DEPTH";
}

// The Pre-delay formatter captures this and reads the algorithm and rate each time it formats, not
// once here.
EnginePanel::EnginePanel(juce::AudioProcessorValueTreeState& state, char engineId)
    : apvts(state),
      id(engineId),
      tone(toneForEngine(engineId)),
      decayKnob("Decay", tone, Fmt::pct, false),
      pot1Knob("Mod rate", tone, Fmt::pct, false),
      pot2Knob("Mod depth", tone, Fmt::pct, false),
      dryKnob("Dry", tone, Fmt::pct, false),
      wetKnob("Wet", tone, Fmt::pct, false),
      predelayKnob(
          "Pre-delay", tone, [this](float v) { return Fmt::predelay(v, currentAlgorithm(), runningRate()); }, false),
      dampingKnob("Damping", tone, Fmt::pct, false),
      lowcutKnob("Low cut", tone, Fmt::lowCut, false),
      highcutKnob("High cut", tone, Fmt::highCut, false),
      panKnob("Pan", tone, Fmt::pan, true),
      feedbackKnob("Feedback", tone, Fmt::pct, false),
      lowEndKnob("Low End", tone, Fmt::pct, false),
      octLevelKnob("Oct level", tone, Fmt::pct, false),
      octFeedbackKnob("Oct feedback", tone, Fmt::pct, false),
      footswitch(tone)
{
    // Pairs each knob with its parameter suffix; paramId makes the full id, for example a_decay
    // for engine a.
    const std::array<std::pair<LabeledKnob*, const char*>, 14> knobs {{
        {&decayKnob, "decay"},
        {&pot1Knob, "pot1"},
        {&pot2Knob, "pot2"},
        {&dryKnob, "dry"},
        {&wetKnob, "wet"},
        {&predelayKnob, "predelay"},
        {&dampingKnob, "damping"},
        {&lowcutKnob, "lowcut"},
        {&highcutKnob, "highcut"},
        {&panKnob, "pan"},
        {&feedbackKnob, "ext_feedback"},
        {&lowEndKnob, "ext_lowend"},
        {&octLevelKnob, "oct_level"},
        {&octFeedbackKnob, "oct_feedback"},
    }};

    for (auto& [knob, suffix] : knobs)
        addAndMakeVisible(*knob);

    for (auto& [knob, suffix] : knobs)
        knob->bind(apvts, paramId(suffix));

    // Item ids start at 1, so the item index equals the choice index of the algo parameter;
    // kBloomIndex and currentAlgorithm rely on the same order.
    algoBox.addItemList(CorvaneLists::algos, 1);
    algoBox.addListener(this);
    addAndMakeVisible(algoBox);
    algoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        apvts, paramId("algo"), algoBox);

    // Not listened to: an interval change needs no repaint and is not reported.
    intervalBox.addItemList(CorvaneLists::intervals, 1);
    addAndMakeVisible(intervalBox);
    octModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(
        apvts, paramId("oct_mode"), intervalBox);

    octToggle.setButtonText("Off");
    // Gives the toggle this engine's tint in drawToggleButton.
    octToggle.getProperties().set("tone", static_cast<int>(tone));
    octToggle.addListener(this);
    addAndMakeVisible(octToggle);
    octToggle.onClick = [this] {
        updateOctaveState();
        repaint();
        if (onChange)
            onChange();
    };
    octEnableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        apvts, paramId("oct_enable"), octToggle);

    footswitch.label = juce::String("REV ") + juce::String::charToString((juce::juce_wchar) id).toUpperCase();
    footswitch.addListener(this);
    addAndMakeVisible(footswitch);
    footswitch.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        apvts, paramId("enable"), footswitch);

    // Syncs captions, layout and octave styling with the current parameter values, then runs
    // buttonClicked for its repaint. onChange is still empty at this point, since the owner can
    // only set it after construction.
    updatePotLabels();
    updateOctaveState();
    buttonClicked(&footswitch);

    // Records the rate the panel now counts as shown, so checkRunningRate reformats only when the
    // rate later differs.
    shownRate = runningRate();
}

EnginePanel::~EnginePanel()
{
    algoBox.removeListener(this);
    octToggle.removeListener(this);
    footswitch.removeListener(this);
}

juce::String EnginePanel::paramId(const char* suffix) const
{
    // For example, id 'b' and suffix pot1 give b_pot1.
    return juce::String::charToString((juce::juce_wchar) id) + "_" + suffix;
}

int EnginePanel::currentAlgorithm() const
{
    // The parameter's own value: listeners (this panel's algorithm box among them) hear of
    // a change before the state's raw value follows it.
    const auto* parameter = apvts.getParameter(paramId("algo"));
    if (parameter == nullptr)
        return 0;
    // The normalised value is mapped back to the choice range, rounded and clamped to 0..12, the
    // 13 algorithm indices.
    return juce::jlimit(0, 12, juce::roundToInt(parameter->convertFrom0to1(parameter->getValue())));
}

double EnginePanel::runningRate() const
{
    // Until the host prepares the processor the engine runs at its own default rate.
    const double rate = apvts.processor.getSampleRate();
    return rate > 0.0 ? rate : 48000.0;
}

void EnginePanel::updatePredelayText()
{
    // Calls the slider's value-change callback with the value unchanged, so the Pre-delay text is
    // rebuilt from the algorithm and rate read now.
    predelayKnob.slider.onValueChange();
}

void EnginePanel::checkRunningRate()
{
    const double rate = runningRate();
    // An exact compare works because both values come from the same getSampleRate call or the same
    // 48000 fallback.
    if (rate == shownRate)
        return;
    shownRate = rate;
    updatePredelayText();
}

void EnginePanel::updatePotLabels()
{
    // getSelectedItemIndex is -1 when nothing is selected; that reads as index 0, which takes the
    // default captions.
    const int index = juce::jmax(0, algoBox.getSelectedItemIndex());
    pot1Knob.nameLabel.setText(pot1Caption(index), juce::dontSendNotification);
    pot2Knob.nameLabel.setText(pot2Caption(index), juce::dontSendNotification);
    // Lays out again, because the selected algorithm decides whether row three holds three or five
    // knobs.
    resized();
}

void EnginePanel::updateOctaveState()
{
    const bool on = octToggle.getToggleState();
    octToggle.setButtonText(on ? "On" : "Off");
    // The muted tone draws the knobs flat, without the arc glow.
    octLevelKnob.setTone(on ? tone : Tone::muted);
    octFeedbackKnob.setTone(on ? tone : Tone::muted);

    // Only the knob's parts fade; the knob components keep alpha 1.
    const float alpha = on ? 1.0f : 0.4f;
    for (auto* knob : {&octLevelKnob, &octFeedbackKnob})
    {
        knob->nameLabel.setAlpha(alpha);
        knob->valueLabel.setAlpha(alpha);
        knob->slider.setAlpha(alpha);
    }
}

void EnginePanel::comboBoxChanged(juce::ComboBox* box)
{
    // Only an algorithm change renames pots and reformats the Pre-delay text; repaint and onChange
    // run for any box that reports here.
    if (box == &algoBox)
    {
        updatePotLabels();
        updatePredelayText();
    }
    repaint();
    if (onChange)
        onChange();
}

void EnginePanel::buttonClicked(juce::Button* button)
{
    if (button == &octToggle)
        updateOctaveState();
    // Footswitch clicks reach here too: the repaint shows or clears the bypass veil drawn in
    // paint.
    repaint();
    if (onChange)
        onChange();
}

void EnginePanel::resized()
{
    auto area = getLocalBounds();
    // Insets 18 px left and right and 14 px top and bottom, clamped so that a tiny panel yields an
    // empty area rather than a negative size.
    area = {area.getX() + 18, area.getY() + 14, juce::jmax(area.getWidth() - 36, 0),
            juce::jmax(area.getHeight() - 28, 0)};
    const int W = area.getWidth();

    // The footswitch keeps its full strip at the bottom; its drawing has a fixed size.
    const auto footArea = area.removeFromBottom(juce::jmin(area.getHeight(), kFootswitchHeight));

    // A panel too short for the rows (a window near its smallest size) first halves the
    // gaps, then shrinks the knob rows in proportion; combo rows and headings keep their
    // height. At the default size and above nothing is squeezed.
    const int spare = area.getHeight() - kFixedRowsHeight;
    // Worked values: kFixedRowsHeight 72, kGapsHeight 76, kKnobRowsHeight 324. With spare 400
    // nothing shrinks. With spare 300, gapsNeeded is max(-24, 38) = 38 and gapScale is 0.5, so the
    // gaps take 38 px and knobScale is (300 - 38) / 324, about 0.81; an 86 px row becomes 69.
    const int gapsNeeded = juce::jmax(spare - kKnobRowsHeight, kGapsHeight / 2);
    const double gapScale = juce::jlimit(0.5, 1.0, (double) gapsNeeded / kGapsHeight);
    const double knobScale =
        juce::jlimit(0.0, 1.0, (double) (spare - juce::roundToInt(kGapsHeight * gapScale)) / kKnobRowsHeight);
    const auto gap = [&area, gapScale](int h) { area.removeFromTop(juce::roundToInt(h * gapScale)); };
    const auto knobRow = [&area, knobScale](int h) {
        // The cast truncates, and the jmin stops a row from taking more height than is left.
        return area.removeFromTop(juce::jmin(area.getHeight(), (int) (h * knobScale)));
    };

    auto header = area.removeFromTop(30);
    // The algorithm box takes the right half of the header, and at least 150 px.
    algoBox.setBounds(header.removeFromRight(juce::jmax(150, W / 2)));
    gap(26);

    auto row1 = knobRow(86);
    for (auto* knob : {&decayKnob, &pot1Knob, &pot2Knob})
        knob->setBounds(row1.removeFromLeft(W / 3));

    gap(10);
    auto row2 = knobRow(86);
    for (auto* knob : {&dryKnob, &wetKnob, &predelayKnob, &dampingKnob})
        knob->setBounds(row2.removeFromLeft(W / 4));

    gap(12);
    auto row3 = knobRow(76);
    // Bloom, the last algorithm, is the only one that shows the feedback and low-end knobs; row
    // three then splits into fifths instead of thirds.
    const bool bloom = algoBox.getSelectedItemIndex() == kBloomIndex;
    feedbackKnob.setVisible(bloom);
    lowEndKnob.setVisible(bloom);
    if (bloom)
    {
        for (auto* knob : {&lowcutKnob, &highcutKnob, &panKnob, &feedbackKnob, &lowEndKnob})
            knob->setBounds(row3.removeFromLeft(W / 5));
    }
    else
    {
        for (auto* knob : {&lowcutKnob, &highcutKnob, &panKnob})
            knob->setBounds(row3.removeFromLeft(W / 3));
    }

    gap(12);
    // Stored for paint, which draws the octave heading there.
    octHeadArea = area.removeFromTop(14);
    gap(8);

    auto row4 = area.removeFromTop(28);
    octToggle.setBounds(row4.removeFromLeft(96));
    row4.removeFromLeft(8);
    intervalBox.setBounds(row4);

    gap(8);
    auto row5 = knobRow(76);
    octLevelKnob.setBounds(row5.removeFromLeft(W / 2));
    octFeedbackKnob.setBounds(row5.removeFromLeft(W / 2));

    // 180 px wide, centred in the full-height footswitch strip.
    footswitch.setBounds(footArea.withSizeKeepingCentre(180, footArea.getHeight()));
}

void EnginePanel::paint(juce::Graphics& g)
{
    const auto tint = toneTint(tone);
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();
    // W and H repeat the margins resized uses, so the drawings line up with the laid-out controls.
    const int W = juce::jmax(w - 36, 0);
    const int H = juce::jmax(h - 28, 0);

    g.setColour(CorvaneColours::ink3);
    g.fillRoundedRectangle(bounds.toFloat(), 3.0f);
    g.setColour(CorvaneColours::hairline());
    g.drawRoundedRectangle(bounds.toFloat().reduced(0.5f), 3.0f, 1.0f);

    const juce::String letter = juce::String::charToString((juce::juce_wchar) id).toUpperCase();

    // Badge
    const juce::Rectangle<int> badge(x + 18, y + 14, juce::jmin(W, 30), juce::jmin(H, 30));
    g.setColour(tint.withAlpha(0.3f));
    g.fillRoundedRectangle(badge.expanded(4).toFloat(), 4.0f);
    g.setColour(tint);
    g.fillRoundedRectangle(badge.toFloat(), 2.0f);
    g.setFont(CorvaneFonts::display(22.0f));
    g.setColour(CorvaneColours::ink);
    g.drawText(letter, badge, juce::Justification::centred, false);

    // Title
    const int gap = juce::jmin(W - badge.getWidth(), 12);
    g.setFont(CorvaneFonts::sans(12.0f, true));
    g.setColour(tint);
    drawTracked(g, "REV " + letter,
                juce::Rectangle<int>(x + 18 + badge.getWidth() + gap, y + 14, W - badge.getWidth() - gap,
                                     badge.getHeight())
                    .toFloat(),
                2.2f, juce::Justification::centredLeft);

    // Header rule
    g.setColour(CorvaneColours::hairline());
    g.fillRect(x + 18, y + 14 + badge.getHeight() + 12, W, 1);

    PanelBackground::groupHead(g, "Octave / Shimmer", octHeadArea);

    // A bypassed engine veils its header and heading; the footswitch strip stays clear.
    if (! footswitch.getToggleState())
    {
        g.setColour(CorvaneColours::ink3.withAlpha(0.45f));
        // Painted here, the veil lies under the child controls, so only this method's own drawings
        // are dimmed; the bottom 110 px stay uncovered.
        g.fillRoundedRectangle(juce::Rectangle<int>(x, y, w, juce::jmax(h - 110, 0)).toFloat(), 3.0f);
    }
}
