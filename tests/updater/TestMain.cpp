#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <thread>

// The checker posts its results to the message thread. The main thread runs JUCE's
// message loop for the whole run, and the tests run beside it and wait for the posts.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest(&argc, argv);

    int result = 1;
    std::thread tests([&result] {
        result = RUN_ALL_TESTS();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    tests.join();
    return result;
}
