#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Parameters and attachments expect JUCE's message machinery to exist.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
