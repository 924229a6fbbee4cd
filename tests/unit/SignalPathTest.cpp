#include "SignalPathHelpers.h"
#include "support/SignalPathScenario.h"
#include "support/TestSignal.h"

#include <cmath>

using namespace SignalPathHelpers;

namespace
{
    /** A float envelope whose level reads exactly levelDb (20 log10f (x) == levelDb). */
    float envelopeReadingExactly (float levelDb)
    {
        auto x = (float) std::pow (10.0, levelDb / 20.0);

        for (int step = 0; step < 64; ++step)
        {
            for (const auto candidate : { x, std::nextafter (x, 0.0f), std::nextafter (x, 1.0f) })
                if (20.0f * log10f (candidate) == levelDb)
                    return candidate;

            x = 20.0f * log10f (x) > levelDb ? std::nextafter (x, 0.0f) : std::nextafter (x, 1.0f);
        }

        ADD_FAILURE() << "no float reads exactly " << levelDb << " dB";
        return x;
    }

    /** Level of the envelope behind a reduction in the straight part of the 4:1 curve. */
    double envelopeBehind4To1Reduction (float reductionDb)
    {
        return std::pow (10.0, ((double) reductionDb / 0.75 - 18.0) / 20.0);
    }
} // namespace

//==============================================================================
// The detector's coefficients, 1 - e^(-1 / (t × fs)), at the figures worked out for them. Each is
// checked three ways: the single-precision formula gives the figure, the processor's first attack
// step or its release over many samples shows the figure, and the processor's output follows the
// reference (which uses the formula) bit for bit.
TEST (SignalPathCoefficients, MatchTheWorkedFiguresAt44100And48000)
{
    struct Row
    {
        double rate;
        bool attack;
        float ms, figure, tolerance;
    };

    const Row rows[] {
        { 44100.0, true, 0.02f, 0.678f, 0.0005f },
        { 44100.0, true, 0.2f, 0.1072f, 0.00005f },
        { 44100.0, true, 1.0f, 0.0224f, 0.00005f },
        { 44100.0, false, 10.0f, 0.00226f, 0.00001f }, // 0.002265
        { 44100.0, false, 250.0f, 9.07e-5f, 0.005e-5f },
        { 44100.0, false, 1200.0f, 1.89e-5f, 0.005e-5f },
        { 48000.0, true, 0.2f, 0.0989f, 0.00005f },
        { 48000.0, false, 250.0f, 8.33e-5f, 0.005e-5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ((row.attack ? "attack " : "release ") + juce::String (row.ms) + " ms at " + juce::String (row.rate));

        EXPECT_NEAR (ReferenceCompressor::coefficient (row.ms, row.rate), row.figure, row.tolerance);

        // Observed: +40 dB of input gain puts a constant 1.0 at a peak of 100 and keeps the
        // envelope in the straight part of the 4:1 curve, where a reduction gives the level back.
        TarvicAudioProcessor processor;
        setPlain (processor, "input", 40.0f);
        setPlain (processor, "attack", row.attack ? row.ms : 0.02f);

        if (! row.attack)
            setPlain (processor, "release", row.ms);

        processor.prepareToPlay (row.rate, 4096);

        auto one = constantBlock (1.0f, 1.0f, 1);
        const auto firstStep = envelopeBehind4To1Reduction (process (processor, one)) / 100.0;

        if (row.attack)
        {
            EXPECT_NEAR (firstStep, row.figure, row.tolerance);
        }
        else
        {
            auto settle = constantBlock (1.0f, 1.0f, 200);
            process (processor, settle);
            auto held = constantBlock (1.0f, 1.0f, 1);
            const auto start = envelopeBehind4To1Reduction (process (processor, held));

            const auto numSteps = (int) std::lround (0.3 / row.figure);
            auto silence = constantBlock (0.0f, 0.0f, numSteps - 1);
            process (processor, silence);
            auto last = constantBlock (0.0f, 0.0f, 1);
            const auto end = envelopeBehind4To1Reduction (process (processor, last));

            EXPECT_NEAR (1.0 - std::pow (end / start, 1.0 / numSteps), row.figure, row.tolerance * 2.0f);
        }

        // Bit for bit against the formula, on noise that attacks and releases.
        ProcessorAndReference pair;
        setPlain (pair.processor, row.attack ? "attack" : "release", row.ms);
        pair.prepare (row.rate);
        TestSignal signal (row.rate);
        juce::AudioBuffer<float> block (2, 4800);
        signal.fill (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
        EXPECT_TRUE (pair.process (block));
    }

    // At or below 0.001 ms the time counts as 0.001 ms: a coefficient of exactly 1 at 44.1 kHz,
    // the envelope jumping to the peak. The processor's own floor is the next test's.
    for (const auto ms : { 0.001f, 0.0005f, 0.0f, -1.0f })
        EXPECT_EQ (ReferenceCompressor::coefficient (ms, 44100.0), 1.0f) << ms << " ms";
}

// The parameters stop at 0.02 ms and 10 ms, so times at or below 0.001 ms reach the processor only
// through the raw values, stored here directly. At 96 and 192 kHz the 0.001 ms coefficient (about
// 0.99997 and 0.9945) differs from the one that a shorter time, zero or a negative time would give
// without the floor (1, 1 and below 0), so the output shows whether the floor was applied.
TEST (SignalPathCoefficients, TheProcessorCountsTimesAtOrBelowTheFloorAsTheFloor)
{
    struct Row
    {
        double rate;
        const char* id;
        float stored, used;
    };

    const Row rows[] {
        { 96000.0, "attack", 0.001f, 0.001f },
        { 96000.0, "attack", 0.0005f, 0.001f },
        { 96000.0, "attack", 0.002f, 0.002f },
        { 192000.0, "attack", 0.0009f, 0.001f },
        { 192000.0, "attack", 0.0f, 0.001f },
        { 192000.0, "attack", -1.0f, 0.001f },
        { 192000.0, "attack", 0.0011f, 0.0011f },
        { 96000.0, "release", 0.0005f, 0.001f },
        { 192000.0, "release", 0.0008f, 0.001f },
        { 192000.0, "release", 0.0f, 0.001f },
        { 192000.0, "release", -5.0f, 0.001f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " stored as " + juce::String (row.stored) + " ms at " + juce::String (row.rate));

        TarvicAudioProcessor processor;
        processor.apvts.getRawParameterValue (row.id)->store (row.stored);
        processor.prepareToPlay (row.rate, 4800);

        auto settings = settingsOf (processor);

        if (juce::String (row.id) == "attack")
            settings.attackMs = row.used;
        else
            settings.releaseMs = row.used;

        ReferenceCompressor reference;
        reference.prepare (row.rate, settings);

        TestSignal signal (row.rate);

        for (int blockIndex = 0; blockIndex < 4; ++blockIndex)
        {
            juce::AudioBuffer<float> block (2, 4800);
            signal.fill (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
            block.applyGain (4.0f); // well into the knee and above it, so that both coefficients are used

            juce::AudioBuffer<float> expected;
            expected.makeCopyOf (block);
            const auto expectedReduction = reference.process (expected.getWritePointer (0), expected.getWritePointer (1),
                                                              expected.getNumSamples(), settings);

            EXPECT_TRUE (sameBits (process (processor, block), expectedReduction)) << "block " << blockIndex;
            ASSERT_EQ (SignalPathScenario::firstDifference (block, expected), -1) << "block " << blockIndex;
        }
    }
}

//==============================================================================
// The reduction at the knee's lower edge (o = -h), at the threshold (o = 0) and at the upper
// edge (o = h), for each ratio choice. A fast attack settles the envelope exactly on a level that
// reads T + o, and the published reduction is the settled one.
TEST (SignalPathKnee, ReductionAtTheThresholdAndTheKneeEdges)
{
    struct Row
    {
        int index;
        float thresholdDb, halfKneeDb, atThreshold, atUpperEdge;
    };

    const Row rows[] {
        { 0, -18.0f, 3.0f, 0.5625f, 2.25f },
        { 1, -18.0f, 3.0f, 0.65625f, 2.625f },
        { 2, -18.0f, 3.0f, 0.6875f, 2.75f },
        { 3, -18.0f, 3.0f, 0.7125f, 2.85f },
        { 4, -24.0f, 0.75f, 0.178125f, 0.7125f },
    };

    for (const auto& row : rows)
    {
        for (const auto& [overshoot, expected] : { std::pair { -row.halfKneeDb, 0.0f },
                                                  std::pair { 0.0f, row.atThreshold },
                                                  std::pair { row.halfKneeDb, row.atUpperEdge } })
        {
            SCOPED_TRACE ("ratio index " + juce::String (row.index) + ", o = " + juce::String (overshoot));

            const auto level = envelopeReadingExactly (row.thresholdDb + overshoot);

            ProcessorAndReference pair;
            setPlain (pair.processor, "ratio", (float) row.index);
            setPlain (pair.processor, "attack", 0.02f);
            pair.prepare (44100.0);

            auto block = constantBlock (level, level, 256);
            EXPECT_TRUE (pair.process (block));

            const auto published = pair.processor.gainReductionDb.load();

            if (expected == 0.0f)
            {
                EXPECT_EQ (published, 0.0f);
            }
            else
            {
                EXPECT_FLOAT_EQ (published, expected);
            }
        }
    }
}

//==============================================================================
// Constant levels through the default times at 44.1 kHz settle where the static curve puts them
// (output level T + o / ratio); the first sample passes unreduced when the envelope's first step
// stays below the knee.
TEST (SignalPathConstantLevels, SettleAtTheWorkedReductions)
{
    struct Row
    {
        float input;
        int index;
        float reductionDb, reductionTolerance, outputDb, outputTolerance;
        bool firstSampleUnreduced;
    };

    const Row rows[] {
        { 0.5f, 0, 8.98f, 0.005f, -15.0f, 0.05f, true },
        { 1.0f, 0, 13.5f, 0.05f, -13.5f, 0.05f, false },
        { 0.5f, 3, 11.38f, 0.005f, -17.40f, 0.005f, true }, // from the curve: -18 + 11.98 / 20
        { 1.0f, 3, 17.1f, 0.05f, -17.1f, 0.05f, false },
        { 0.5f, 4, 17.08f, 0.005f, -23.10f, 0.005f, true },
        { 1.0f, 4, 22.8f, 0.05f, -22.8f, 0.05f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.input) + " through ratio index " + juce::String (row.index));

        ProcessorAndReference pair;
        setPlain (pair.processor, "ratio", (float) row.index);
        pair.prepare (44100.0);

        auto first = constantBlock (row.input, row.input, 1);
        EXPECT_TRUE (pair.process (first));

        if (row.firstSampleUnreduced)
        {
            EXPECT_EQ (first.getSample (0, 0), row.input);
            EXPECT_EQ (first.getSample (1, 0), row.input);
        }
        else
        {
            EXPECT_LT (first.getSample (0, 0), row.input);
        }

        auto settling = constantBlock (row.input, row.input, 4409);
        EXPECT_TRUE (pair.process (settling));
        auto settled = constantBlock (row.input, row.input, 64);
        EXPECT_TRUE (pair.process (settled));

        EXPECT_NEAR (pair.processor.gainReductionDb.load(), row.reductionDb, row.reductionTolerance);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (settled.getSample (0, 63)), row.outputDb, row.outputTolerance);
        EXPECT_EQ (settled.getSample (0, 63), settled.getSample (1, 63));
    }

    // The figure of the output level itself.
    ProcessorAndReference pair (44100.0);
    auto half = constantBlock (0.5f, 0.5f, 4410);
    EXPECT_TRUE (pair.process (half));
    EXPECT_NEAR (half.getSample (0, 4409), 0.1777f, 0.00005f);
}

//==============================================================================
// Input gains below the knee: with both gains at 0 dB and the envelope at or below the knee's
// lower edge (-21 dBFS, or -24.75 dBFS under "All") every sample comes out with the same bits.
TEST (SignalPathPassThrough, BelowTheKneeAtUnityGainsIsBitExact)
{
    for (int index = 0; index < 5; ++index)
    {
        SCOPED_TRACE ("ratio index " + juce::String (index));

        TarvicAudioProcessor processor;
        setPlain (processor, "ratio", (float) index);
        processor.prepareToPlay (48000.0, 4800);

        // The test signal peaks at 0.435; scaled, it stays below 0.0891 (-21 dBFS) or 0.0579 (-24.75 dBFS).
        const auto scale = index == 4 ? 0.13f : 0.2f;
        TestSignal signal (48000.0);
        juce::AudioBuffer<float> input (2, 4800);

        for (int block = 0; block < 10; ++block)
        {
            signal.fill (input.getWritePointer (0), input.getWritePointer (1), input.getNumSamples());
            input.applyGain (scale);

            juce::AudioBuffer<float> output;
            output.makeCopyOf (input);
            EXPECT_EQ (process (processor, output), 0.0f);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_TRUE (sameBits (output.getSample (channel, i), input.getSample (channel, i)))
                        << "block " << block << " channel " << channel << " sample " << i;
        }
    }
}

//==============================================================================
// Gain ramps. A level of 2^-10 sits far below the knee, so each output sample is exactly the
// output gain times 2^-10.
TEST (SignalPathGainRamps, OutputRampsIn960StepsAt48kHzAndIsNotRestartedByTheSameTarget)
{
    constexpr float level = 1.0f / 1024.0f;
    constexpr int rampLength = 960;

    TarvicAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    setPlain (processor, "output", 6.0f);

    const auto target = juce::Decibels::decibelsToGain (rawValue (processor, "output"));
    EXPECT_NEAR (target, 1.9952623f, 1.0e-6f);
    EXPECT_EQ (target, powf (10.0f, 0.3f));

    // In blocks of 64, the host re-sending +6 dB before each of them.
    std::vector<float> gains;
    auto* output = processor.apvts.getParameter ("output");
    const auto normalised = output->getValue();

    for (int block = 0; block < 20; ++block)
    {
        output->setValueNotifyingHost (normalised);
        auto samples = constantBlock (level, level, 64);
        process (processor, samples);

        for (int i = 0; i < 64; ++i)
            gains.push_back (samples.getSample (0, i) * 1024.0f);
    }

    const auto step = (target - 1.0f) / (float) rampLength;

    for (int i = 0; i < rampLength - 1; ++i)
    {
        ASSERT_LT (gains[(size_t) i], target) << "sample " << i;
        ASSERT_GT (gains[(size_t) i], i == 0 ? 1.0f : gains[(size_t) i - 1]) << "sample " << i;
        ASSERT_NEAR (gains[(size_t) i], 1.0f + step * (float) (i + 1), 2.0e-4f) << "sample " << i;
    }

    for (size_t i = rampLength - 1; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], target) << "sample " << i;

    // One long block gives the same ramp.
    TarvicAudioProcessor single;
    single.prepareToPlay (48000.0, 1280);
    setPlain (single, "output", 6.0f);
    auto samples = constantBlock (level, level, 1280);
    process (single, samples);

    for (int i = 0; i < 1280; ++i)
        ASSERT_EQ (samples.getSample (0, i) * 1024.0f, gains[(size_t) i]) << "sample " << i;
}

TEST (SignalPathGainRamps, GainsApplyAtOnceBeforeTheFirstPreparationAndAfterEachPreparation)
{
    constexpr float level = 1.0f / 1024.0f;

    TarvicAudioProcessor processor;
    setPlain (processor, "input", 10.0f);
    setPlain (processor, "output", 6.0f);

    const auto a = juce::Decibels::decibelsToGain (rawValue (processor, "input"));
    const auto b = juce::Decibels::decibelsToGain (rawValue (processor, "output"));
    const auto expected = (a * level) * b; // the envelope stays far below the knee

    auto unprepared = constantBlock (level, level, 32);
    process (processor, unprepared);

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (unprepared.getSample (0, i), expected) << "sample " << i;

    // A preparation snaps both gains to the parameters as well.
    TarvicAudioProcessor prepared;
    setPlain (prepared, "input", 10.0f);
    setPlain (prepared, "output", 6.0f);
    prepared.prepareToPlay (48000.0, 32);
    auto block = constantBlock (level, level, 32);
    process (prepared, block);

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (block.getSample (1, i), expected) << "sample " << i;
}
