/*
 * Paints an engine's stomp switch from two inputs: the button's toggle state and the tint of its
 * tone. The LED sits at the top, lit or dark, with a round gradient switch under it and a tracked
 * caption strip along the bottom. A click flips the toggle state, and the attachment field can tie
 * that state to a parameter.
 */
#include "Footswitch.h"

#include "CorvaneFonts.h"
#include "PanelBackground.h"

Footswitch::Footswitch(Tone t) : juce::Button("fs"), tone(t)
{
    // Each click flips the toggle state, so painting only has to read it.
    setClickingTogglesState(true);
}

Footswitch::~Footswitch() = default;

void Footswitch::paintButton(juce::Graphics& g, bool, bool down)
{
    const bool on = getToggleState();
    const auto tint = toneTint(tone);
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX();
    const float y = bounds.getY();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    const float cx = x + w / 2.0f;

    // LED
    const float ledY = y + 13.0f;
    // When on, a translucent 24 px halo of the tint lies under a solid 12 px dot, both centred 13
    // px below the top.
    if (on)
    {
        g.setColour(tint.withAlpha(0.35f));
        g.fillEllipse(cx - 12.0f, ledY - 12.0f, 24.0f, 24.0f);
        g.setColour(tint);
        g.fillEllipse(cx - 6.0f, ledY - 6.0f, 12.0f, 12.0f);
    }
    else
    {
        g.setColour(juce::Colour(0xFF101A26));
        g.fillEllipse(cx - 6.0f, ledY - 6.0f, 12.0f, 12.0f);
        g.setColour(juce::Colour(0xFF23334A));
        g.drawEllipse(cx - 6.0f, ledY - 6.0f, 12.0f, 12.0f, 1.2f);
    }

    // Switch: sinks a pixel while pressed.
    const float l = cx - 24.0f;
    // Top edge of the 48 px switch, which puts its centre 55 px below the component's top; a press
    // adds 1 px.
    const float t = y + 55.0f - 24.0f + (down ? 1.0f : 0.0f);
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    // The shadow is the same disc 4 px lower, drawn first so the face covers all of it but its
    // lower rim.
    g.fillEllipse(l, t + 4.0f, 48.0f, 48.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF3D4854), l + 18.0f, t + 14.0f, juce::Colour(0xFF131B24),
                                           l + 48.0f, t + 48.0f, true));
    g.fillEllipse(l, t, 48.0f, 48.0f);
    g.setColour(juce::Colour(0xFF0A1017));
    g.drawEllipse(l + 1.0f, t + 1.0f, 46.0f, 46.0f, 2.0f);

    // Caption
    g.setFont(CorvaneFonts::sans(10.0f, true));
    g.setColour(on ? tint : CorvaneColours::textMute);
    // The caption strip is at most 14 px tall and sits at the bottom; a shorter component gives it
    // all its height, e.g. "REV ACTIVE" with the default label.
    const float stripHeight = juce::jmin(h, 14.0f);
    drawTracked(g, label + (on ? " ACTIVE" : " BYPASSED"), {x, y + h - stripHeight, w, stripHeight}, 2.0f,
                juce::Justification::centred);
}
