// Draws the window icon, resources/corvane-icon-256.png, with the editor's own palette and
// display typeface. Build the optional target corvane_icon_maker and run it with the path
// to write; commit the picture it makes together with any change to this file.

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include "CorvaneColours.h"
#include "CorvaneFonts.h"

#include <iostream>

namespace
{
constexpr int kSize = 256;

// Rings spreading from the centre on both sides: engine A's colour on the left, engine B's
// on the right, fading as they travel out like a decaying tail.
void drawRings(juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float from, float to)
{
    const float radii[] = {70.0f, 84.0f, 98.0f};
    const float alphas[] = {0.85f, 0.5f, 0.25f};
    for (int i = 0; i < 3; ++i)
    {
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, radii[i], radii[i], 0.0f, from, to, true);
        g.setColour(colour.withAlpha(alphas[i]));
        g.strokePath(arc, juce::PathStrokeType(5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Image drawIcon()
{
    using namespace CorvaneColours;
    juce::Image image(juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g(image);

    const auto tile = juce::Rectangle<float>(0.0f, 0.0f, (float) kSize, (float) kSize).reduced(8.0f);
    g.setGradientFill(juce::ColourGradient(ink2, tile.getX(), tile.getY(), ink, tile.getX(), tile.getBottom(), false));
    g.fillRoundedRectangle(tile, 44.0f);
    g.setGradientFill(juce::ColourGradient(gold.withAlpha(0.22f), tile.getCentreX(), tile.getY(),
                                           juce::Colours::transparentBlack, tile.getCentreX(),
                                           tile.getY() + 0.6f * tile.getHeight(), true));
    g.fillRoundedRectangle(tile, 44.0f);
    g.setColour(gold.withAlpha(0.75f));
    g.drawRoundedRectangle(tile.reduced(2.0f), 42.0f, 4.0f);

    const juce::Point<float> centre(128.0f, 130.0f);
    const float pi = juce::MathConstants<float>::pi;
    drawRings(g, centre, engA, -0.8f * pi, -0.2f * pi);
    drawRings(g, centre, engB, 0.2f * pi, 0.8f * pi);

    // The product's initial in the display face of the editor's header.
    g.setFont(CorvaneFonts::display(150.0f));
    g.setColour(goldLight);
    g.drawText("C", juce::Rectangle<int>(0, 40, kSize, 180), juce::Justification::centred, false);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvane_icon_maker <output.png>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    if (! CorvaneFonts::embeddedTypefacesLoaded())
    {
        std::cerr << "the embedded typefaces did not load\n";
        return 1;
    }

    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    target.deleteFile();
    juce::FileOutputStream out(target);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream(drawIcon(), out))
    {
        std::cerr << "could not write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
