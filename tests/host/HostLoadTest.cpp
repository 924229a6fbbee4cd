/*
 * Checks that the built VST3 bundle scans as one effect with the expected name, vendor and format,
 * then that an instance at 48 kHz and 512-sample blocks loads with the same name.
 */
#include "HostPlugin.h"

#include <gtest/gtest.h>

TEST (HostLoad, TheBuiltBundleLoadsAsTarvicByHalvorn)
{
    const auto description = HostPlugin::description();
    EXPECT_EQ (description.name, "Tarvic");
    EXPECT_EQ (description.manufacturerName, "Halvorn");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);

    juce::String error;
    const auto instance = HostPlugin::create (48000.0, 512, &error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "Tarvic");
}
