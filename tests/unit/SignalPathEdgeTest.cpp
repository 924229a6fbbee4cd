#include "SignalPathHelpers.h"
#include "support/SignalPathScenario.h"

#include <cmath>

using namespace SignalPathHelpers;

namespace
{
    /** Accepts every layout, so that the block processing can be handed layouts that the
        plug-in itself refuses (a missing bus, more outputs than inputs). */
    struct AnyLayoutProcessor : public TarvicAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }

    juce::AudioBuffer<float> noiseBlock (TestSignal& signal, int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        signal.fill (block.getWritePointer (0), block.getWritePointer (1), numSamples);
        return block;
    }

    bool allSamplesEqual (const juce::AudioBuffer<float>& block, int channel, float value)
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (! sameBits (block.getSample (channel, i), value))
                return false;

        return true;
    }
} // namespace

//==============================================================================
// The whole scenario (seconds of modulated noise, blocks of 1 to 1024 samples, every parameter
// moving between blocks, ramps turned around midway) against the reference, bit for bit, with
// each block's published reduction. The host test runs the built bundle through the same scenario.
TEST (SignalPathScenario, ProcessorEqualsTheReferenceSampleForSample)
{
    // At 22.05 kHz the default attack's coefficient tells 0.2 ms from the float just below it.
    for (const auto rate : { 22050.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);

        TarvicAudioProcessor processor;
        const auto actual = SignalPathScenario::render (processor, rate, [&] { return processor.gainReductionDb.load(); });
        const auto expected = SignalPathScenario::renderReference (rate);

        EXPECT_EQ (SignalPathScenario::firstDifference (actual.audio, expected.audio), -1);
        ASSERT_EQ (actual.blockReductions.size(), expected.blockReductions.size());

        for (size_t b = 0; b < actual.blockReductions.size(); ++b)
            ASSERT_TRUE (sameBits (actual.blockReductions[b], expected.blockReductions[b])) << "block " << b;

        // The scenario does reach the knee, the limiting and the pass-through.
        const auto deepest = *std::max_element (expected.blockReductions.begin(), expected.blockReductions.end());
        EXPECT_GT (deepest, 20.0f);
        EXPECT_NE (std::find (expected.blockReductions.begin(), expected.blockReductions.end(), 0.0f), expected.blockReductions.end());
    }
}

TEST (SignalPathScenario, ParameterMirrorReadsWhatTheProcessorReads)
{
    TarvicAudioProcessor processor;
    SignalPathScenario::ParameterMirror mirror;
    const char* ids[] { "input", "attack", "release", "ratio", "output" };
    auto& parameters = processor.getParameters();

    const auto expectSame = [&] (const juce::String& when)
    {
        for (int i = 0; i < SignalPathScenario::numParameters; ++i)
            EXPECT_TRUE (sameBits (mirror.rawValue (i), rawValue (processor, ids[i])))
                << ids[i] << " " << when << std::setprecision (9) << ": " << mirror.rawValue (i) << " read " << rawValue (processor, ids[i]);
    };

    expectSame ("at first");

    for (const auto& change : SignalPathScenario::changes)
    {
        EXPECT_EQ (parameters[change.parameter]->getName (100), SignalPathScenario::parameterNames[(size_t) change.parameter]);

        if (parameters[change.parameter]->getValue() != change.normalised)
            parameters[change.parameter]->setValueNotifyingHost (change.normalised);

        mirror.setNormalised (change.parameter, change.normalised);
        expectSame ("after block " + juce::String (change.block));
    }
}

//==============================================================================
TEST (SignalPathEdges, OneDetectorDrivesBothChannels)
{
    for (const auto loud : { 1, 0 })
    {
        SCOPED_TRACE ("loud channel " + juce::String (loud));

        ProcessorAndReference pair (44100.0);
        auto block = constantBlock (loud == 0 ? 1.0f : 0.01f, loud == 1 ? 1.0f : 0.01f, 4410);
        EXPECT_TRUE (pair.process (block));

        const auto quietGainDb = juce::Decibels::gainToDecibels (block.getSample (1 - loud, 4409) / 0.01f);
        const auto loudGainDb = juce::Decibels::gainToDecibels (block.getSample (loud, 4409));
        EXPECT_NEAR (quietGainDb, -13.5f, 0.05f);
        EXPECT_NEAR (quietGainDb, loudGainDb, 1.0e-4f);
    }
}

TEST (SignalPathEdges, MonoDetectsTheOneChannelAndWritesOnlyIt)
{
    ProcessorAndReference pair;
    ASSERT_TRUE (pair.processor.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    pair.prepare (48000.0);

    TestSignal signal (48000.0);

    for (int b = 0; b < 8; ++b)
    {
        auto block = noiseBlock (signal, 1200);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), 0.25f, 1200);
        EXPECT_TRUE (pair.process (block, 1)) << "block " << b;
        EXPECT_TRUE (allSamplesEqual (block, 1, 0.25f)) << "block " << b;
    }

    EXPECT_GT (pair.processor.gainReductionDb.load(), 0.0f);

    // The same through a buffer of one channel, as a host hands it over.
    juce::AudioBuffer<float> single (1, 1200);
    signal.fill (single.getWritePointer (0), single.getWritePointer (0), 1200);
    EXPECT_TRUE (pair.process (single, 1));
}

// Layouts that leave channels unprocessed: the loop still runs, the gains advance, the detector
// sees silence and releases, channels beyond the inputs come out silent, the rest is untouched.
// Each layout is visited in the middle of a stereo stream, which then goes on in step with the
// reference.
TEST (SignalPathEdges, UnprocessedChannelsAdvanceTheGainsAndReleaseTheDetector)
{
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto disabled = juce::AudioChannelSet::disabled();

    struct Row
    {
        const char* name;
        juce::AudioChannelSet in, out;
        int processed;
        bool channel1Cleared;
    };

    const Row rows[] {
        { "mono in, stereo out", mono, stereo, 1, true },
        { "no input", disabled, stereo, 0, true },
        { "no output", stereo, disabled, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        ProcessorAndReference<AnyLayoutProcessor> pair (44100.0);
        TestSignal signal (44100.0);

        auto loud = constantBlock (1.0f, 1.0f, 1024);
        EXPECT_TRUE (pair.process (loud));

        ASSERT_TRUE (pair.processor.setBusesLayout (layoutOf (row.in, row.out)));
        setPlain (pair.processor, "output", 6.0f);

        auto block = noiseBlock (signal, 1024);
        const auto input = juce::AudioBuffer<float> (block);
        EXPECT_TRUE (pair.process (block, row.processed));
        EXPECT_GT (pair.processor.gainReductionDb.load(), 10.0f); // the largest of the decaying envelope

        if (row.processed == 0 && row.channel1Cleared)
        {
            EXPECT_TRUE (allSamplesEqual (block, 0, 0.0f));
        }

        if (row.processed == 0 && ! row.channel1Cleared)
        {
            EXPECT_EQ (SignalPathScenario::firstDifference (block, input), -1);
        }

        if (row.channel1Cleared)
        {
            EXPECT_TRUE (allSamplesEqual (block, 1, 0.0f));
        }

        ASSERT_TRUE (pair.processor.setBusesLayout (layoutOf (stereo, stereo)));

        for (int b = 0; b < 4; ++b)
        {
            auto next = noiseBlock (signal, 512);
            EXPECT_TRUE (pair.process (next)) << "block " << b << " after";
        }
    }

    // A buffer that carries fewer channels than the buses is never read or written past its end.
    ProcessorAndReference pair (44100.0);
    auto loud = constantBlock (1.0f, 1.0f, 1024);
    EXPECT_TRUE (pair.process (loud));
    juce::AudioBuffer<float> none (0, 256);
    EXPECT_TRUE (pair.process (none, 0));
}

TEST (SignalPathEdges, EmptyBlockPublishesZeroAndKeepsTheDetector)
{
    ProcessorAndReference pair (44100.0);
    TarvicAudioProcessor withoutEmptyBlock;
    withoutEmptyBlock.prepareToPlay (44100.0, 1024);

    auto loud = constantBlock (1.0f, 1.0f, 1024);
    auto loudToo = loud;
    EXPECT_TRUE (pair.process (loud));
    process (withoutEmptyBlock, loudToo);
    ASSERT_GT (pair.processor.gainReductionDb.load(), 10.0f);

    setPlain (pair.processor, "output", 6.0f);
    setPlain (withoutEmptyBlock, "output", 6.0f);

    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_TRUE (pair.process (empty));
    EXPECT_EQ (pair.processor.gainReductionDb.load(), 0.0f);

    TestSignal signal (44100.0);
    auto next = noiseBlock (signal, 1024);
    auto nextToo = next;
    EXPECT_TRUE (pair.process (next));
    process (withoutEmptyBlock, nextToo);
    EXPECT_EQ (SignalPathScenario::firstDifference (next, nextToo), -1);
}

// The framework only delivers the indices 0 to 4; a value outside them or between them, as
// processBlock would read it, is stored straight into the parameter's raw value.
TEST (SignalPathEdges, RatioIndexOutsideTheTableGivesTheFirstChoice)
{
    struct Row
    {
        float stored;
        int index;
        float settledDb;
    };

    const Row rows[] {
        { 5.0f, 0, 13.5f }, { -1.0f, 0, 13.5f }, { -0.5f, 0, 13.5f }, { 1000.0f, 0, 13.5f },
        { 2.7f, 2, 16.5f }, { 3.99f, 3, 17.1f }, { 4.5f, 4, 22.8f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.stored);

        TarvicAudioProcessor processor;
        processor.apvts.getRawParameterValue ("ratio")->store (row.stored);
        processor.prepareToPlay (44100.0, 4410);

        ReferenceCompressor::Settings settings;
        settings.ratioIndex = (float) row.index;
        settings.attackMs = rawValue (processor, "attack");
        settings.releaseMs = rawValue (processor, "release");
        ReferenceCompressor reference;
        reference.prepare (44100.0, settings);

        auto block = constantBlock (1.0f, 1.0f, 4410);
        auto expected = block;
        const auto expectedReduction = reference.process (expected.getWritePointer (0), expected.getWritePointer (1), 4410, settings);

        EXPECT_NEAR (process (processor, block), row.settledDb, 0.05f);
        EXPECT_TRUE (sameBits (processor.gainReductionDb.load(), expectedReduction));
        EXPECT_EQ (SignalPathScenario::firstDifference (block, expected), -1);
    }
}

// An envelope of 10^-6 or less reads as -120 dB. Any level that low is far below every knee, so
// what shows from outside is that such a signal passes untouched.
TEST (SignalPathEdges, EnvelopeAtTheFloorPassesUntouched)
{
    for (const auto level : { 1.0e-6f, 0.5e-6f })
    {
        TarvicAudioProcessor processor;
        setPlain (processor, "attack", 0.02f);
        processor.prepareToPlay (44100.0, 512);

        auto block = constantBlock (level, -level, 512);
        EXPECT_EQ (process (processor, block), 0.0f);
        EXPECT_TRUE (allSamplesEqual (block, 0, level));
        EXPECT_TRUE (allSamplesEqual (block, 1, -level));
    }
}

// A peak equal to the envelope leaves it where it is: once a fast attack has put the envelope
// exactly on a constant level, every further sample is reduced by exactly the same amount.
TEST (SignalPathEdges, PeakEqualToTheEnvelopeLeavesItUnchanged)
{
    ProcessorAndReference pair;
    setPlain (pair.processor, "attack", 0.02f);
    setPlain (pair.processor, "release", 1200.0f);
    pair.prepare (44100.0);

    auto settle = constantBlock (0.5f, 0.5f, 256);
    EXPECT_TRUE (pair.process (settle));
    ASSERT_EQ (pair.reference.envelope, 0.5f);

    const auto settledOutput = settle.getSample (0, 255);
    const auto settledReduction = pair.processor.gainReductionDb.load();

    auto held = constantBlock (0.5f, 0.5f, 4096);
    EXPECT_TRUE (pair.process (held));
    EXPECT_TRUE (allSamplesEqual (held, 0, settledOutput));
    EXPECT_EQ (pair.processor.gainReductionDb.load(), settledReduction);
}

// Denormals are flushed while a block runs: subnormal input reads as zero and nothing subnormal
// comes out, also after the envelope has released for seconds; the caller's floating-point mode
// is back when the call returns.
TEST (SignalPathEdges, LongSilenceAfterLoudInputLeavesNothingSubnormal)
{
    ProcessorAndReference pair;
    setPlain (pair.processor, "release", 10.0f);
    pair.prepare (44100.0);

    auto loud = constantBlock (1.0f, 1.0f, 4410);
    EXPECT_TRUE (pair.process (loud));

    const auto noSubnormal = [] (const juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (std::fpclassify (block.getSample (channel, i)) == FP_SUBNORMAL)
                    return false;

        return true;
    };

    for (int b = 0; b < 200; ++b)
    {
        auto silence = constantBlock (0.0f, 0.0f, 441);
        EXPECT_TRUE (pair.process (silence));
        ASSERT_TRUE (allSamplesEqual (silence, 0, 0.0f) && allSamplesEqual (silence, 1, 0.0f)) << "block " << b;
    }

    EXPECT_EQ (pair.processor.gainReductionDb.load(), 0.0f);

    auto tiny = constantBlock (1.0e-40f, -3.0e-39f, 64);
    EXPECT_TRUE (pair.process (tiny));
    EXPECT_TRUE (allSamplesEqual (tiny, 0, 0.0f));
    EXPECT_TRUE (allSamplesEqual (tiny, 1, -0.0f));

    auto small = constantBlock (1.0e-30f, 2.0e-38f, 64);
    EXPECT_TRUE (pair.process (small));
    EXPECT_TRUE (noSubnormal (small));
    EXPECT_TRUE (allSamplesEqual (small, 0, 1.0e-30f));

    volatile float smallestNormal = std::numeric_limits<float>::min();
    EXPECT_NE (smallestNormal * 0.5f, 0.0f);
}

TEST (SignalPathEdges, PublishesTheDeepestReductionOfEachBlock)
{
    ProcessorAndReference pair;
    setPlain (pair.processor, "release", 10.0f);
    pair.prepare (44100.0);

    auto silence = constantBlock (0.0f, 0.0f, 512);
    EXPECT_TRUE (pair.process (silence));
    EXPECT_EQ (pair.processor.gainReductionDb.load(), 0.0f);

    // A burst at the start of a block and silence after it: the published value is the burst's
    // reduction, although the envelope has long fallen below the knee when the block ends.
    auto burst = constantBlock (0.0f, 0.0f, 4096);
    juce::FloatVectorOperations::fill (burst.getWritePointer (0), 1.0f, 200);
    EXPECT_TRUE (pair.process (burst));
    EXPECT_GT (pair.processor.gainReductionDb.load(), 10.0f);
    EXPECT_LT (pair.reference.envelope, 0.01f);

    auto after = constantBlock (0.0f, 0.0f, 512);
    EXPECT_TRUE (pair.process (after));
    EXPECT_EQ (pair.processor.gainReductionDb.load(), 0.0f);
}
