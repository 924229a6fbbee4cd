/*
 * Scans the bundle path directly with JUCE's VST3 format and requires exactly one plug-in type,
 * carrying the expected name.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

TEST (HostSmoke, FindsTheBundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TARVIC_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "Tarvic");
}
