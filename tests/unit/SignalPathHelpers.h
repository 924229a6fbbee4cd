/*
 * Helpers for the signal-path tests: they set and read processor parameters, run blocks, build
 * constant stereo blocks and compare floats bit for bit. ProcessorAndReference prepares the
 * processor and ReferenceCompressor at the same rate, with settings read from the processor's
 * parameters. It feeds a copy of each block to the reference, then processes the original in
 * place, and reports the first difference in published reduction or samples. Parameters must be
 * set before prepare or process for either side to see them.
 */
#pragma once

#include "TarvicAudioProcessor.h"
#include "support/ReferenceCompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>

/** Driving the processor in the signal-path tests, side by side with ReferenceCompressor. */
namespace SignalPathHelpers
{
    // Takes a plain value such as dB or ms and converts it to the parameter's normalised range
    // before notifying the host.
    inline void setPlain (TarvicAudioProcessor& processor, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    inline float rawValue (TarvicAudioProcessor& processor, const char* id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    inline ReferenceCompressor::Settings settingsOf (TarvicAudioProcessor& processor)
    {
        // Aggregate initialisation is positional, so this order must match the member order of
        // ReferenceCompressor::Settings.
        return { rawValue (processor, "input"), rawValue (processor, "attack"), rawValue (processor, "release"),
                 rawValue (processor, "ratio"), rawValue (processor, "output") };
    }

    /** Processes the block in place and returns the published reduction. */
    inline float process (TarvicAudioProcessor& processor, juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return processor.gainReductionDb.load();
    }

    inline juce::AudioBuffer<float> constantBlock (float left, float right, int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, numSamples);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), right, numSamples);
        return block;
    }

    // Compares bit patterns, so NaN matches a NaN with the same bits, while 0.0f and -0.0f differ.
    inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    //==============================================================================
    /** The processor and the reference fed the same blocks; each call compares their outputs
        and published reductions bit for bit. */
    template <typename ProcessorType = TarvicAudioProcessor>
    struct ProcessorAndReference
    {
        // The default rate of 0 leaves both sides unprepared, so parameters can be set before
        // calling prepare.
        explicit ProcessorAndReference (double rate = 0.0)
        {
            if (rate > 0.0)
                prepare (rate);
        }

        void prepare (double rate)
        {
            processor.prepareToPlay (rate, 4096);
            // Runs after the processor is prepared so the reference starts from the processor's
            // current parameter values.
            reference.prepare (rate, settingsOf (processor));
        }

        /** Processes the block in place through the processor; processedChannels (0, 1 or 2)
            tells the reference which channels the processor works on. */
        ::testing::AssertionResult process (juce::AudioBuffer<float>& block, int processedChannels = 2)
        {
            juce::AudioBuffer<float> expected;
            // The copy is taken before the processor changes the block in place. A null channel
            // pointer tells the reference to leave that channel alone.
            expected.makeCopyOf (block);
            auto* left = processedChannels >= 1 ? expected.getWritePointer (0) : nullptr;
            auto* right = processedChannels >= 2 ? expected.getWritePointer (1) : nullptr;
            const auto expectedReduction = reference.process (left, right, block.getNumSamples(), settingsOf (processor));

            const auto reduction = SignalPathHelpers::process (processor, block);

            // The reduction is checked before the samples, so a mismatch there is reported first.
            if (! sameBits (reduction, expectedReduction))
                return ::testing::AssertionFailure() << "published " << reduction << " dB, expected " << expectedReduction;

            // Compares only channels that exist and are processed, and reports the first
            // mismatching sample.
            for (int channel = 0; channel < std::min (processedChannels, block.getNumChannels()); ++channel)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    if (! sameBits (block.getSample (channel, i), expected.getSample (channel, i)))
                        return ::testing::AssertionFailure() << std::setprecision (9) << "channel " << channel << " sample " << i << ": "
                                                             << block.getSample (channel, i) << ", expected "
                                                             << expected.getSample (channel, i);

            return ::testing::AssertionSuccess();
        }

        ProcessorType processor;
        ReferenceCompressor reference;
    };
} // namespace SignalPathHelpers
