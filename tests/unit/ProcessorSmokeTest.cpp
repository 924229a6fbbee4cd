/*
 * Prepares a processor at 48 kHz, runs one cleared 64-sample stereo block, and expects no
 * published gain reduction.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorSmoke, CreatesAndProcessesSilence)
{
    TarvicAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
}
