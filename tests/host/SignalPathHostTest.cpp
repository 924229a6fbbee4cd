#include "HostPlugin.h"
#include "support/SignalPathScenario.h"

#include <gtest/gtest.h>

// The built bundle, loaded the way a host loads it, runs the signal-path scenario: seconds of
// modulated noise in blocks of 1 to 1024 samples, with the host setting the parameters between
// blocks. Its output must equal ReferenceCompressor's bit for bit; the unit tests hold the
// in-process processor to the same reference on the same scenario, so the two agree sample for
// sample.
TEST (HostSignalPath, TheBundleComputesTheReferenceOutputBitForBit)
{
    // At 22.05 kHz the default attack's coefficient tells 0.2 ms from the float just below it.
    for (const auto rate : { 22050.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);

        juce::String error;
        const auto instance = HostPlugin::create (rate, SignalPathScenario::maximumBlockSize, &error);
        ASSERT_NE (instance, nullptr) << error;

        auto& parameters = instance->getParameters();
        ASSERT_GE (parameters.size(), SignalPathScenario::numParameters);

        for (int i = 0; i < SignalPathScenario::numParameters; ++i)
            ASSERT_EQ (parameters[i]->getName (100), SignalPathScenario::parameterNames[(size_t) i]);

        const auto actual = SignalPathScenario::render (*instance, rate);
        instance->releaseResources();

        const auto expected = SignalPathScenario::renderReference (rate);
        const auto difference = SignalPathScenario::firstDifference (actual.audio, expected.audio);

        EXPECT_EQ (difference, -1) << "first difference at sample " << difference << ": "
                                   << actual.audio.getSample (0, juce::jmax (0, difference)) << " / "
                                   << actual.audio.getSample (1, juce::jmax (0, difference)) << ", expected "
                                   << expected.audio.getSample (0, juce::jmax (0, difference)) << " / "
                                   << expected.audio.getSample (1, juce::jmax (0, difference));
    }
}
