/*
 * Paints the simulated status screen from its State. In order it draws a title row with a
 * live/bypass marker, the preset number and fitted name, two engine blocks, a parallel or series
 * routing diagram and a spillover line, and lays a darkening glass gradient over all of it. paint
 * carves rows off the top of a work area with takeTop, which never takes more than remains, so in
 * a small component the lower rows shrink to nothing rather than reaching negative sizes. The
 * spillover line is reserved at the bottom first. fitPresetName is static and depends only on the
 * name, the width and font metrics.
 */
#include "LcdDisplay.h"

#include "CorvaneColours.h"
#include "CorvaneFonts.h"
#include "FontSpellings.h"
#include "PanelBackground.h"

using namespace CorvaneColours;

namespace
{
const juce::Colour kGrey {0xFF8A8F9C};
const juce::Colour kSlate {0xFF4A5A6C};

// Returns up to `height` from the top and shrinks `area` by that much; once `area` is empty, it
// yields zero-height rectangles.
juce::Rectangle<float> takeTop(juce::Rectangle<float>& area, float height)
{
    return area.removeFromTop(juce::jmin(height, area.getHeight()));
}

void drawEngineBlock(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& tag,
                     const juce::String& algorithm, bool on, bool octave, juce::Colour accent)
{
    g.setColour(lcdLine);
    g.drawRoundedRectangle(r.reduced(0.5f), 2.0f, 1.0f);

    auto inner = r.reduced(8.0f, 6.0f);
    // A muted engine draws its tag and status at 45 % opacity, and its algorithm name in dimmed
    // text instead of the accent.
    const float a = on ? 1.0f : 0.45f;

    g.setFont(CorvaneFonts::mono(9.0f));
    g.setColour(textMute.withAlpha(a));
    g.drawText(tag, takeTop(inner, 11.0f), juce::Justification::left, true);

    g.setFont(CorvaneFonts::sans(13.0f, true));
    g.setColour(on ? accent : textDim.withAlpha(0.45f));
    g.drawText(algorithm, takeTop(inner, 16.0f), juce::Justification::left, true);

    g.setFont(CorvaneFonts::mono(8.5f));
    g.setColour(kGrey.withAlpha(a));
    juce::String status = on ? "ACTIVE" : "MUTED";
    // An octave engine gets a middle dot and OCT appended, e.g. "ACTIVE · OCT".
    if (octave)
        status += juce::String::fromUTF8(u8" \u00B7 OCT");
    drawTracked(g, status, takeTop(inner, 11.0f), 1.2f, juce::Justification::left);
}

void drawAlgoBox(juce::Graphics& g, juce::Rectangle<float> box, const juce::String& algorithm, bool on,
                 juce::Colour accent)
{
    // An active engine's box is filled with its accent and labelled in the screen colour; an
    // inactive one is outlined in slate with grey text.
    if (on)
    {
        g.setColour(accent);
        g.fillRect(box);
        g.setColour(lcd);
    }
    else
    {
        g.setColour(kSlate);
        g.drawRect(box, 1.0f);
        g.setColour(kGrey);
    }
    drawTracked(g, algorithm, box, 0.8f, juce::Justification::centred);
}

void drawConnector(juce::Graphics& g, float x, float cy)
{
    g.setColour(lcdText);
    // A 10 px stroke, 1.5 px thick, centred on cy and starting at x.
    g.fillRect(x, cy - 0.75f, 10.0f, 1.5f);
}
} // namespace

LcdDisplay::FittedName LcdDisplay::fitPresetName(const juce::String& name, float width)
{
    const auto widthAt = [](float size, float tracking, const juce::String& text) {
        return trackedWidth(CorvaneFonts::sans(size, true), text, tracking);
    };

    // Step one: full size and full tracking, when that already fits.
    if (widthAt(kNameFontSize, kNameTracking, name) <= width)
        return {name, kNameFontSize, kNameTracking};

    // Close up the letter spacing: the tracked width grows linearly with the tracking.
    const int gaps = juce::jmax(1, name.length() - 1);
    const float plain = widthAt(kNameFontSize, 0.0f, name);
    const float tracking = (width - plain) / (float) gaps;
    if (tracking >= kNameMinTracking)
        return {name, kNameFontSize, juce::jmin(tracking, kNameTracking)};

    // Step two: at minimum tracking, try 13.5, 13, … down to 11 pt, and take the first size that
    // fits.
    for (float size = kNameFontSize - 0.5f; size >= kNameMinFontSize; size -= 0.5f)
        if (widthAt(size, kNameMinTracking, name) <= width)
            return {name, size, kNameMinTracking};

    const auto ellipsis = juce::String::fromUTF8(u8"\u2026");
    auto text = name;
    // Step three: drop one character at a time, trimming trailing spaces so the ellipsis never
    // follows a space, until text plus ellipsis fits at the smallest size.
    while (text.isNotEmpty())
    {
        text = text.dropLastCharacters(1).trimEnd();
        if (widthAt(kNameMinFontSize, kNameMinTracking, text + ellipsis) <= width)
            return {text + ellipsis, kNameMinFontSize, kNameMinTracking};
    }
    // Even a lone ellipsis does not fit, so the name is drawn empty.
    return {juce::String(), kNameMinFontSize, kNameMinTracking};
}

void LcdDisplay::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    // Screen
    g.setColour(lcd);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(juce::Colours::black);
    // The border is inset half a pixel so the 1 px line lands on whole pixels; jmax keeps a
    // component under 1 px from giving a negative size.
    g.drawRoundedRectangle(bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax(bounds.getWidth() - 1.0f, 0.0f),
                           juce::jmax(bounds.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);

    // The work area has 16 px margins left and right and 14 px top and bottom, shrunk to zero
    // rather than negative.
    juce::Rectangle<float> work(bounds.getX() + 16.0f, bounds.getY() + 14.0f,
                                juce::jmax(bounds.getWidth() - 32.0f, 0.0f),
                                juce::jmax(bounds.getHeight() - 28.0f, 0.0f));
    const float X = work.getX();
    const float V = work.getWidth();
    const float cx = X + V / 2.0f;
    // The spillover line keeps the bottom of the work area whatever the rows above take.
    auto spillLine = work.removeFromBottom(juce::jmin(16.0f, work.getHeight()));

    // Title row
    auto title = takeTop(work, 12.0f);
    g.setFont(CorvaneFonts::mono(9.0f));
    g.setColour(textMute);
    drawTracked(g, "CORVANE DUAL DSP", title, 1.8f, juce::Justification::left);
    g.setColour(ok);
    // The status dot and word are placed from the right edge, the dot 37 px in and the word in the
    // last 28 px, whatever width the title text takes; the dot is drawn in ok in both states.
    g.fillEllipse(X + V - 37.0f, title.getY() + 3.0f, 6.0f, 6.0f);
    g.setColour(textMute);
    drawTracked(g, state.bypass ? "BYPASS" : "LIVE", {X + V - 28.0f, title.getY(), 28.0f, 12.0f}, 1.5f,
                juce::Justification::left);

    // Preset row
    takeTop(work, 9.0f);
    auto presetRow = takeTop(work, 18.0f);
    // The number box is 34 px wide, or the whole row when that is narrower; the name field gets
    // what is left after an 8 px gap.
    const float boxWidth = juce::jmin(V, 34.0f);
    const juce::Rectangle<float> numberBox(X, presetRow.getY(), boxWidth, presetRow.getHeight());
    g.setFont(FontSpellings::defaultMonospaced(11.0f, true));
    if (state.modified)
    {
        // Outlined while the settings differ from the loaded preset.
        g.setColour(lcdText);
        g.drawRoundedRectangle(numberBox.reduced(0.75f), 2.0f, 1.5f);
        g.drawText(state.presetNumber, numberBox, juce::Justification::centred, true);
    }
    else
    {
        // Unmodified, the number shows inverse: a filled box with the digits in the screen colour.
        g.setColour(lcdText);
        g.fillRoundedRectangle(numberBox, 2.0f);
        g.setColour(lcd);
        g.drawText(state.presetNumber, numberBox, juce::Justification::centred, true);
    }
    const juce::Rectangle<float> nameArea(X + boxWidth + 8.0f, presetRow.getY(),
                                          juce::jmax(V - boxWidth - 8.0f, 0.0f), 18.0f);
    const auto fitted = fitPresetName(state.presetName, nameArea.getWidth());
    g.setFont(CorvaneFonts::sans(fitted.fontSize, true));
    g.setColour(lcdText);
    drawTracked(g, fitted.text, nameArea, fitted.tracking, juce::Justification::left);

    // Engine blocks
    takeTop(work, 9.0f);
    auto engineRow = takeTop(work, 54.0f);
    // Block A takes half the width less 4 px, then comes an 8 px gutter, and block B gets the
    // rest: a 400 px row splits into 196 and 196.
    auto blockA = engineRow.removeFromLeft(juce::jmin(V, V / 2.0f - 4.0f));
    engineRow.removeFromLeft(juce::jmin(8.0f, engineRow.getWidth()));
    drawEngineBlock(g, blockA, "[A]", state.algoA, state.aOn, state.aOct, engA);
    drawEngineBlock(g, engineRow, "[B]", state.algoB, state.bOn, state.bOct, engB);

    // Routing diagram
    takeTop(work, 10.0f);
    // Parallel stacks the two boxes and needs a 40 px row; series puts them side by side in 18 px.
    const auto routingRow = takeTop(work, state.parallel ? 40.0f : 18.0f);
    const float cy = routingRow.getCentreY();
    // The start x centres the diagram on cx. Parallel spans IN 20 + 10 + box 64 + 10 + OUT 26 =
    // 130, half of which is 65. Series adds another box and connector, 204 in all, half of which
    // is 102.
    float px = cx - (state.parallel ? 65.0f : 102.0f);
    g.setFont(CorvaneFonts::mono(10.0f));
    g.setColour(lcdText);
    g.drawText("IN", juce::Rectangle<float>(px, cy - 8.0f, 20.0f, 16.0f), juce::Justification::left, true);
    px += 20.0f;
    drawConnector(g, px, cy);
    px += 10.0f;
    if (state.parallel)
    {
        // The two boxes end 2 px above and start 2 px below cy, leaving a 4 px gap between them.
        drawAlgoBox(g, {px, cy - 20.0f, 64.0f, 18.0f}, state.algoA, state.aOn, engA);
        drawAlgoBox(g, {px, cy + 2.0f, 64.0f, 18.0f}, state.algoB, state.bOn, engB);
        px += 64.0f;
    }
    else
    {
        drawAlgoBox(g, {px, cy - 9.0f, 64.0f, 18.0f}, state.algoA, state.aOn, engA);
        px += 64.0f;
        drawConnector(g, px, cy);
        px += 10.0f;
        drawAlgoBox(g, {px, cy - 9.0f, 64.0f, 18.0f}, state.algoB, state.bOn, engB);
        px += 64.0f;
    }
    drawConnector(g, px, cy);
    px += 10.0f;
    g.setColour(lcdText);
    g.drawText("OUT", juce::Rectangle<float>(px, cy - 8.0f, 26.0f, 16.0f), juce::Justification::left, true);

    // Spillover line
    g.setColour(lcdLine);
    // The separating rule sits 6 px above the spillover text.
    g.fillRect(X, spillLine.getY() - 6.0f, V, 1.0f);
    g.setFont(CorvaneFonts::mono(9.0f));
    g.setColour(textMute);
    // The label and the value meet at cx - 22: the label is right-aligned up to that point and the
    // value left-aligned from it.
    drawTracked(g, "SPILLOVER: ", {X, spillLine.getY(), juce::jmax(cx - 22.0f - X, 0.0f), spillLine.getHeight()}, 1.4f,
                juce::Justification::right);
    g.setColour(state.spillover ? ok : textMute);
    drawTracked(g, state.spillover ? "TAILS PRESERVED" : "OFF",
                {cx - 22.0f, spillLine.getY(), juce::jmax(X + V - (cx - 22.0f), 0.0f), spillLine.getHeight()}, 1.4f,
                juce::Justification::left);

    // Glass: darkens toward the corners.
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, bounds.getCentreX(), bounds.getCentreY(),
                                           juce::Colours::black.withAlpha(0.35f), bounds.getX(), bounds.getY(),
                                           true));
    // Drawn last so it darkens everything beneath it, shading radially from clear at the centre to
    // 35 % black at the corners.
    g.fillRoundedRectangle(bounds, 3.0f);
}
