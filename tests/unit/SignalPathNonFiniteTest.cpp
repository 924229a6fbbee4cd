#include "SignalPathHelpers.h"

#include <cmath>
#include <limits>

using namespace SignalPathHelpers;

namespace
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    enum class Where { left, right, both, mono };

    const char* nameOf (Where where)
    {
        switch (where)
        {
            case Where::left:  return "left";
            case Where::right: return "right";
            case Where::both:  return "both";
            case Where::mono:  return "mono";
        }

        return "";
    }

    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    bool isBadChannel (Where where, int channel)
    {
        return where == Where::mono || where == Where::both || (channel == 0) == (where == Where::left);
    }

    /** Constant 1.0 on every channel of the block, with the bad value at the given frame on the
        chosen channels (the only channel of a mono block). */
    juce::AudioBuffer<float> onesWithBadFrame (Where where, int numSamples, float bad, int frame, int numBadFrames = 1)
    {
        const auto channels = where == Where::mono ? 1 : 2;
        juce::AudioBuffer<float> block (channels, numSamples);

        for (int channel = 0; channel < channels; ++channel)
        {
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, numSamples);

            if (isBadChannel (where, channel))
                juce::FloatVectorOperations::fill (block.getWritePointer (channel, frame), bad, numBadFrames);
        }

        return block;
    }

    /** The processor and the reference, prepared at 48 kHz with the default settings (4:1),
        stereo or mono. */
    struct Pair : public ProcessorAndReference<>
    {
        explicit Pair (Where where)
            : channels (where == Where::mono ? 1 : 2)
        {
            if (where == Where::mono)
            {
                EXPECT_TRUE (processor.setBusesLayout (layoutOf (juce::AudioChannelSet::mono())));
            }

            prepare (48000.0);
        }

        int channels;
    };

    /** A second of constant 1.0 in blocks of 512 through both, in step; then the published
        reduction and the output stand at the worked figures of 4:1. */
    void expectSettlesAtTheWorkedFigures (Pair& pair)
    {
        for (int b = 0; b < 94; ++b)
        {
            auto block = onesWithBadFrame (pair.channels == 1 ? Where::mono : Where::both, 512, 1.0f, 0);
            ASSERT_TRUE (pair.process (block, pair.channels)) << "block " << b << " after";
            ASSERT_TRUE (std::isfinite (pair.processor.gainReductionDb.load())) << "block " << b << " after";

            if (b == 93)
            {
                EXPECT_NEAR (pair.processor.gainReductionDb.load(), 13.5f, 0.01f);

                for (int channel = 0; channel < pair.channels; ++channel)
                    EXPECT_NEAR (block.getSample (channel, 511), 0.2113f, 1.0e-4f) << "channel " << channel;
            }
        }
    }
} // namespace

//==============================================================================
// One NaN or infinity on either channel, on both or on the one channel of a mono layout, in the
// middle of a loud constant signal. The value never reaches the detector: the block and every
// one after it equal the reference (the bad sample itself included: NaN in gives NaN out, an
// infinity comes out as an infinity of the same sign), the published reduction stays finite,
// and the signal settles at 13.5 dB of reduction, an output of about 0.2113.
TEST (SignalPathNonFinite, OneBadSampleLeavesTheDetectorWorking)
{
    for (const auto bad : { notANumber, inf, -inf })
    {
        for (const auto where : { Where::left, Where::right, Where::both, Where::mono })
        {
            SCOPED_TRACE (juce::String (bad) + " on " + nameOf (where));

            Pair pair (where);
            auto block = onesWithBadFrame (where, 512, bad, 100);
            ASSERT_TRUE (pair.process (block, pair.channels));
            ASSERT_TRUE (std::isfinite (pair.processor.gainReductionDb.load()));

            for (int channel = 0; channel < pair.channels; ++channel)
            {
                const auto out = block.getSample (channel, 100);

                if (! isBadChannel (where, channel))
                {
                    EXPECT_TRUE (std::isfinite (out)) << "channel " << channel;
                }
                else if (std::isnan (bad))
                {
                    EXPECT_TRUE (std::isnan (out)) << "channel " << channel;
                }
                else
                {
                    EXPECT_EQ (out, bad) << "channel " << channel;
                }

                EXPECT_TRUE (std::isfinite (block.getSample (channel, 101))) << "channel " << channel;
            }

            expectSettlesAtTheWorkedFigures (pair);
        }
    }
}

// A whole second without a finite value (longer than the release time) leaves the envelope
// exactly where it was: every sample of it is reduced by the settled 13.5 dB, and the first
// finite samples after it come out exactly as before it.
TEST (SignalPathNonFinite, FramesWithoutAFiniteValueHoldTheEnvelope)
{
    for (const auto bad : { notANumber, inf, -inf })
    {
        for (const auto where : { Where::both, Where::mono })
        {
            SCOPED_TRACE (juce::String (bad) + " on " + nameOf (where));

            Pair pair (where);
            expectSettlesAtTheWorkedFigures (pair);

            auto before = onesWithBadFrame (where, 64, 1.0f, 0);
            ASSERT_TRUE (pair.process (before, pair.channels));
            const auto settledEnvelope = pair.reference.envelope;

            auto second = onesWithBadFrame (where, 48000, bad, 0, 48000);
            ASSERT_TRUE (pair.process (second, pair.channels));
            EXPECT_EQ (pair.reference.envelope, settledEnvelope);
            EXPECT_NEAR (pair.processor.gainReductionDb.load(), 13.5f, 0.01f);

            auto after = onesWithBadFrame (where, 64, 1.0f, 0);
            ASSERT_TRUE (pair.process (after, pair.channels));

            for (int channel = 0; channel < pair.channels; ++channel)
                for (int i = 0; i < 64; ++i)
                    ASSERT_TRUE (sameBits (after.getSample (channel, i), before.getSample (channel, i))) << channel << " " << i;
        }
    }
}

// An infinity can also come from the input gain: a finite sample near the largest float, raised
// by 40 dB, is no longer finite and counts as a bad value; the other channel still drives the
// detector.
TEST (SignalPathNonFinite, ValueMadeInfiniteByTheInputGainIsLeftOut)
{
    Pair pair (Where::right);
    setPlain (pair.processor, "input", 40.0f);
    pair.prepare (48000.0);

    auto block = onesWithBadFrame (Where::right, 512, std::numeric_limits<float>::max(), 100);
    ASSERT_TRUE (pair.process (block));
    EXPECT_EQ (block.getSample (1, 100), inf);
    EXPECT_TRUE (std::isfinite (pair.processor.gainReductionDb.load()));
    EXPECT_LT (pair.reference.envelope, 101.0f);
}
