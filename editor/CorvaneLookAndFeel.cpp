/*
 * Paints the editor's buttons, toggles, combo boxes, popup menus and sliders in the CorvaneColours
 * palette, with CorvaneFonts faces. The constructor stores default colours under the standard
 * colour ids, which the components and the base LookAndFeel_V4 look up; the overrides mostly draw
 * with palette constants directly. Toggles and rotary knobs take their tint from toneTint of the
 * component's tone. drawButtonText asks fitButtonText for a caption size and line break, and
 * measures with the same font it then draws with.
 */
#include "CorvaneLookAndFeel.h"

#include "CorvaneFonts.h"

#include <limits>

using namespace CorvaneColours;

namespace
{
// Curved joints and rounded caps, so arc ends and chevron corners come out round.
const juce::PathStrokeType roundStroke(float thickness)
{
    return juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Takes a centre and a diameter, not a top-left corner or a radius.
void fillCircle(juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse(cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}
} // namespace

CorvaneLookAndFeel::CorvaneLookAndFeel()
{
    setColour(juce::ResizableWindow::backgroundColourId, ink);
    setColour(juce::Label::textColourId, text);
    setColour(juce::ComboBox::backgroundColourId, ink);
    setColour(juce::ComboBox::textColourId, text);
    setColour(juce::ComboBox::outlineColourId, gold.withAlpha(0.16f));
    setColour(juce::ComboBox::arrowColourId, textDim);
    setColour(juce::PopupMenu::backgroundColourId, ink2);
    setColour(juce::PopupMenu::textColourId, textDim);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, ink4);
    setColour(juce::PopupMenu::highlightedTextColourId, text);
    // Transparent, so an untoggled text button's fill in drawButtonBackground shows the panel
    // behind it.
    setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour(juce::TextButton::buttonOnColourId, gold.withAlpha(0.12f));
    setColour(juce::TextButton::textColourOffId, text);
    setColour(juce::TextButton::textColourOnId, goldLight);
    setColour(juce::Slider::textBoxTextColourId, text);
    setColour(juce::TooltipWindow::backgroundColourId, ink2);
}

CorvaneLookAndFeel::~CorvaneLookAndFeel() = default;

int CorvaneLookAndFeel::toneOf(const juce::Component& component)
{
    return (int) component.getProperties().getWithDefault("tone", 0);
}

void CorvaneLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced(0.5f);
    juce::Colour outline;
    // Toggled buttons keep the passed colour and a full gold outline whether pressed or not;
    // untoggled ones darken to ink4 while held and brighten their outline on hover.
    if (button.getToggleState())
    {
        g.setColour(backgroundColour);
        outline = gold;
    }
    else
    {
        g.setColour(down ? ink4 : backgroundColour);
        outline = highlighted ? gold : gold.withAlpha(0.16f);
    }
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(r, 2.0f, 1.0f);
}

juce::Font CorvaneLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return CorvaneFonts::sans(kButtonFontSize, true);
}

CorvaneLookAndFeel::FittedButtonText CorvaneLookAndFeel::fitButtonText(const juce::String& text, int width,
                                                                      int height)
{
    // A little air at the edges, so a caption that only just fits does not touch the outline.
    const float room = (float) juce::jmax(width - 6, 1);
    const auto widthAt = [](const juce::String& s, float size) {
        return CorvaneFonts::sans(size, true).getStringWidthFloat(s);
    };
    constexpr float kSmallestOneLine = 8.5f;
    constexpr float kSmallestTwoLines = 7.0f;

    const auto caption = text.toUpperCase();
    // Tries 11, 10.5 and so on down to 8.5 in steps of 0.5, which are exact in float, so the last
    // step lands on 8.5. For example, a 60 px button gives room 54, and the first size whose
    // caption width is at most 54 wins.
    for (float size = kButtonFontSize; size >= kSmallestOneLine; size -= 0.5f)
        if (widthAt(caption, size) <= room)
            return {juce::StringArray(caption), size};

    // Two lines, broken at the space that leaves the longer line shortest.
    const auto words = juce::StringArray::fromTokens(caption, " ", "");
    // Both stay empty for a one-word caption, since the loop below never runs, so the two-line
    // search is skipped.
    juce::String first, second;
    float longest = std::numeric_limits<float>::max();
    // Split i puts words 0..i-1 on the first line. For LOAD PRESET FILE it compares LOAD | PRESET
    // FILE with LOAD PRESET | FILE and keeps whichever has the narrower longer line.
    for (int i = 1; i < words.size(); ++i)
    {
        const auto a = words.joinIntoString(" ", 0, i).trim();
        const auto b = words.joinIntoString(" ", i).trim();
        // Widths are compared at the full size only; the chosen break then stays fixed while the
        // size shrinks.
        const float w = juce::jmax(widthAt(a, kButtonFontSize), widthAt(b, kButtonFontSize));
        if (a.isNotEmpty() && b.isNotEmpty() && w < longest)
        {
            longest = w;
            first = a;
            second = b;
        }
    }
    // Sizes run from 11 down to 7. A size is taken only if both lines fit the width and two line
    // heights fit the button height.
    if (first.isNotEmpty())
        for (float size = kButtonFontSize; size >= kSmallestTwoLines; size -= 0.5f)
            if (juce::jmax(widthAt(first, size), widthAt(second, size)) <= room
                && 2.0f * CorvaneFonts::sans(size, true).getHeight() <= (float) height)
                return {juce::StringArray(first, second), size};

    // Nothing fits: the smallest single line, which the drawing squeezes to the width.
    return {juce::StringArray(caption), kSmallestOneLine};
}

void CorvaneLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setColour(button.getToggleState() || highlighted ? goldLight
                                                       : button.findColour(juce::TextButton::textColourOffId));
    const auto bounds = button.getLocalBounds();
    const auto fitted = fitButtonText(button.getButtonText(), bounds.getWidth(), bounds.getHeight());
    const auto font = CorvaneFonts::sans(fitted.fontSize, true);
    g.setFont(font);

    if (fitted.lines.size() == 1)
    {
        // An exact float compare is sound here: fontSize is either kButtonFontSize itself or
        // reached from it by exact half steps. Reduced sizes use drawFittedText with a horizontal
        // scale floor of 0.5, which lets the last-resort 8.5 caption be squeezed instead of cut
        // off.
        if (fitted.fontSize == kButtonFontSize)
            g.drawText(fitted.lines[0], bounds, juce::Justification::centred, false);
        else
            g.drawFittedText(fitted.lines[0], bounds.reduced(3, 0), juce::Justification::centred, 1, 0.5f);
        return;
    }

    // The two lines sit in a block of two rounded line heights, centred vertically in the button,
    // and each is centred horizontally in its own line.
    const int lineHeight = juce::roundToInt(font.getHeight());
    auto block = bounds.withSizeKeepingCentre(bounds.getWidth(), 2 * lineHeight);
    for (const auto& line : fitted.lines)
        g.drawText(line, block.removeFromTop(lineHeight), juce::Justification::centred, false);
}

void CorvaneLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto tint = toneTint(toneOf(button));
    const bool on = button.getToggleState();
    const auto r = button.getLocalBounds().toFloat().reduced(0.5f);

    g.setColour(on ? tint : (highlighted ? gold : gold.withAlpha(0.16f)));
    g.drawRoundedRectangle(r, 2.0f, 1.0f);

    // A 26 by 14 track, 8 px in from the left and vertically centred; its 7 px corner radius makes
    // the ends fully round.
    const juce::Rectangle<float> trackArea(r.getX() + 8.0f, r.getCentreY() - 7.0f, 26.0f, 14.0f);
    g.setColour(on ? tint.withAlpha(0.25f) : lineNavy);
    g.fillRoundedRectangle(trackArea, 7.0f);

    // Thumb centres sit on the track's centre line, 7 px in when off and 19 px in when on, so the
    // 10 px thumb stays inside the 26 px track.
    const float thumbY = trackArea.getY() + 7.0f;
    if (on)
    {
        const float thumbX = trackArea.getX() + 19.0f;
        g.setColour(tint.withAlpha(0.45f));
        fillCircle(g, thumbX, thumbY, 16.0f);
        g.setColour(tint);
        fillCircle(g, thumbX, thumbY, 10.0f);
    }
    else
    {
        g.setColour(textDim);
        fillCircle(g, trackArea.getX() + 7.0f, thumbY, 10.0f);
    }

    g.setFont(CorvaneFonts::sans(10.5f, true));
    g.setColour(on ? tint : textDim);
    auto labelArea = button.getLocalBounds();
    // 42 px clears the track (8 + 26) plus an 8 px gap before the label.
    labelArea.removeFromLeft(42);
    labelArea.removeFromRight(10);
    g.drawText(button.getButtonText().toUpperCase(), labelArea, juce::Justification::centredLeft, false);
}

void CorvaneLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(ink2);
    g.setColour(gold.withAlpha(0.16f));
    g.drawRect(0, 0, width, height, 1);
}

juce::Font CorvaneLookAndFeel::getPopupMenuFont()
{
    return CorvaneFonts::sans(12.0f, false);
}

void CorvaneLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto r = juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height).reduced(0.5f);
    g.setColour(ink);
    g.fillRoundedRectangle(r, 2.0f);
    // isMouseOver(true) counts the box's child components too, so the outline stays gold while the
    // pointer is over its text label.
    g.setColour(box.isMouseOver(true) || box.isPopupActive() ? gold : gold.withAlpha(0.16f));
    g.drawRoundedRectangle(r, 2.0f, 1.0f);

    const float w = (float) width;
    const float h = (float) height;
    juce::Path chevron;
    // The chevron is 8 px wide and 4 px tall, centred 14 px from the right edge and on the
    // vertical middle.
    chevron.startNewSubPath(w - 18.0f, h / 2.0f - 2.0f);
    chevron.lineTo(w - 14.0f, h / 2.0f + 2.0f);
    chevron.lineTo(w - 10.0f, h / 2.0f - 2.0f);
    g.setColour(textDim);
    g.strokePath(chevron, roundStroke(1.6f));
}

juce::Font CorvaneLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return CorvaneFonts::sans(12.5f, false);
}

void CorvaneLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Leaves 12 px on the left and 24 px on the right, which keeps the text clear of the chevron.
    label.setBounds(12, 0, box.getWidth() - 36, box.getHeight());
    label.setFont(getComboBoxFont(box));
}

juce::Font CorvaneLookAndFeel::getLabelFont(juce::Label& label)
{
    // Returning the label's own font keeps whatever font a caller set on a label, instead of
    // replacing it with a look-and-feel default.
    return label.getFont();
}

void CorvaneLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const float cy = (float) y + (float) height / 2.0f;
    g.setColour(lineNavy);
    g.fillRoundedRectangle((float) x, cy - 1.5f, (float) width, 3.0f, 1.5f);
    g.setColour(gold);
    // sliderPos is a pixel position, so the gold fill runs from the track's left end to the thumb
    // centre.
    g.fillRoundedRectangle((float) x, cy - 1.5f, sliderPos - (float) x, 3.0f, 1.5f);
    g.setColour(goldLight.withAlpha(0.4f));
    fillCircle(g, sliderPos, cy, 18.0f);
    g.setColour(goldLight);
    fillCircle(g, sliderPos, cy, 12.0f);
}

void CorvaneLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const int tone = toneOf(slider);
    const auto tint = toneTint(tone);
    const bool bipolar = (bool) slider.getProperties().getWithDefault("bipolar", false);

    const auto r = juce::Rectangle<int>(x, y, width, height).toFloat().reduced(4.0f);
    const float radius = juce::jmin(r.getWidth(), r.getHeight()) / 2.0f;
    const float cx = r.getCentreX();
    const float cy = r.getCentreY();

    juce::Path trackArc;
    trackArc.addCentredArc(cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(track);
    g.strokePath(trackArc, roundStroke(3.0f));

    // sliderPos is the proportion 0..1 along the arc; angle 0 points up and angles grow clockwise,
    // as in addCentredArc and point below.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Bipolar knobs measure from the middle of the sweep: with start -2.5 and end 2.5 rad,
    // sliderPos 0.25 gives angle -1.25 and an arc from -1.25 to 0.
    const float from = bipolar ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;
    // Skips a near-zero-length arc at rest, where stroking it would leave only a round cap dot.
    if (std::abs(angle - from) > 0.01f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc(cx, cy, radius, radius, 0.0f, juce::jmin(angle, from), juce::jmax(angle, from), true);
        // A muted knob (tone 3) sits flat: no glow behind its arc.
        if (tone != static_cast<int>(Tone::muted))
        {
            g.setColour(tint.withAlpha(0.35f));
            g.strokePath(valueArc, roundStroke(7.0f));
        }
        g.setColour(tint);
        g.strokePath(valueArc, roundStroke(3.0f));
    }

    const float k = radius - 7.0f;
    juce::ColourGradient body(juce::Colour(0xFF34404D), cx - 0.25f * k, cy - 0.4f * k, juce::Colour(0xFF0D151F),
                              cx + k, cy + k, true);
    g.setGradientFill(body);
    g.fillEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour(juce::Colours::black);
    g.drawEllipse(cx - k, cy - k, 2.0f * k, 2.0f * k, 1.0f);

    // Gives a point at some distance from the centre along the value angle; the indicator spans
    // radius - 16 to radius - 9, ending 2 px inside the body edge at radius - 7.
    const auto point = [&](float distance) {
        return juce::Point<float>(cx + distance * std::sin(angle), cy - distance * std::cos(angle));
    };
    g.setColour(tint);
    g.drawLine(juce::Line<float>(point(radius - 16.0f), point(radius - 9.0f)), 2.2f);
}
