#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager, fonts and image rendering need the framework initialised for the
// whole run, on the thread that runs the tests.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
