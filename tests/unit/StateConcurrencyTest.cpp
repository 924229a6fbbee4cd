/*
 * Restores and saves state 400 times on the test thread while a second thread keeps processing
 * audio through the same processor. The restores alternate between two chunks, each built by a
 * separate processor. After each restore, an immediate save must equal the chunk just restored,
 * and the gain reduction reading must stay finite and non-negative. The audio thread counts blocks
 * with any non-finite output sample, and there must be none.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    using Values = std::array<float, 5>;
    const char* const parameterIds[] = { "input", "attack", "release", "ratio", "output" };

    // Builds a chunk from a throwaway processor set to the given plain values in parameterIds
    // order.
    juce::MemoryBlock chunkWith (const Values& values)
    {
        TarvicAudioProcessor processor;

        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = processor.apvts.getParameter (parameterIds[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }

        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }
} // namespace

// The host's state calls come on the message thread while the audio thread keeps processing blocks.
// Built with -fsanitize=thread (scripts/test-tsan.sh) this test also proves the two sides share no
// unsynchronised data.
TEST (StateConcurrency, SaveAndRestoreWhileBlocksAreProcessed)
{
    constexpr int blockSize = 256;
    constexpr int restores = 400;

    const juce::MemoryBlock chunks[] = { chunkWith ({ 30.0f, 0.05f, 40.0f, 4.0f, -10.0f }),
                                         chunkWith ({ 5.0f, 0.9f, 900.0f, 1.0f, 6.0f }) };

    TarvicAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> stateDone { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> faultyBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto phase = 0.0f;

        // Keeps going until the restores end and at least 50 blocks are done, so the final count
        // reaches 50 even if the restores finish early.
        while (! stateDone.load() || blocks.load() < 50)
        {
            for (int i = 0; i < blockSize; ++i, phase += 0.07f)
            {
                buffer.setSample (0, i, 0.8f * std::sin (phase));
                buffer.setSample (1, i, 0.6f * std::cos (phase));
            }

            processor.processBlock (buffer, midi);

            auto finite = true;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (channel, i));

            if (! finite)
                ++faultyBlocks;

            ++blocks;
        }
    });

    // The restores begin only after the first block, so that they overlap processing.
    while (blocks.load() == 0)
        std::this_thread::yield();

    const auto blocksBefore = blocks.load();

    for (int i = 0; i < restores; ++i)
    {
        const auto& chunk = chunks[i % 2];
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The save right after a restore must return exactly that chunk, audio running or not.
        EXPECT_EQ (saved, chunk) << "restore " << i;

        const auto reduction = processor.gainReductionDb.load();
        EXPECT_TRUE (std::isfinite (reduction) && reduction >= 0.0f) << reduction;
    }

    const auto blocksDuringRestores = blocks.load() - blocksBefore;
    stateDone = true;
    audio.join();

    // At least one block ran between the first and the last restore, so the two threads really
    // overlapped.
    EXPECT_GT (blocksDuringRestores, 0);

    EXPECT_EQ (faultyBlocks.load(), 0);
    EXPECT_GE (blocks.load(), 50);
    // Restore 399 is odd, so it used chunks[1], whose release is 900.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("release")->load(), 900.0f);
}
