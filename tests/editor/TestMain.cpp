#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Components, fonts and attachments need JUCE's message machinery; none of it needs a display.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
