#include "SignalPathHelpers.h"
#include "support/TestSignal.h"

#include <cmath>
#include <limits>

using namespace SignalPathHelpers;

namespace
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Range
    {
        const char* id;
        float start, end, setting; // setting: a valid value away from the default and the ends
    };

    const Range ranges[] {
        { "input", 0.0f, 40.0f, 10.0f },
        { "attack", 0.02f, 1.0f, 0.5f },
        { "release", 10.0f, 1200.0f, 500.0f },
        { "ratio", 0.0f, 4.0f, 2.0f },
        { "output", -20.0f, 20.0f, -6.0f },
    };

    juce::MemoryBlock chunkOf (TarvicAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    bool mentionsNaN (const juce::MemoryBlock& chunk)
    {
        const auto* bytes = static_cast<const char*> (chunk.getData());
        const auto text = juce::String::fromUTF8 (bytes + 8, (int) chunk.getSize() - 9);
        return text.containsIgnoreCase ("nan");
    }

    float valueInChunk (const juce::MemoryBlock& chunk, const char* id)
    {
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
            if (const auto* child = xml->getChildByAttribute ("id", id))
                return static_cast<float> (child->getDoubleAttribute ("value", -1.0e9));

        return -1.0e9f;
    }
} // namespace

//==============================================================================
// NaN, +infinity and -infinity as the normalised value of each parameter, set as a host or an
// editor sets it. NaN leaves the parameter where it was: its normalised and plain values keep
// their bits, an attachment (as the editor's knobs and buttons use) ends on the valid value, the
// signal path goes on as the reference does with the old value, and the next saved chunk holds
// the old value and no "nan". An infinity lands on the end of the range.
TEST (ParameterNaN, NaNKeepsTheLastValidValueAndInfinitiesLandOnTheRangeEnds)
{
    for (const auto& range : ranges)
    {
        for (const auto bad : { notANumber, inf, -inf })
        {
            SCOPED_TRACE (juce::String (range.id) + " " + juce::String (bad));

            ProcessorAndReference pair;
            setPlain (pair.processor, range.id, range.setting);
            pair.prepare (48000.0);

            auto* parameter = pair.processor.apvts.getParameter (range.id);
            ASSERT_EQ (rawValue (pair.processor, range.id), range.setting);

            TestSignal signal (48000.0);
            juce::AudioBuffer<float> block (2, 512);
            signal.fill (block.getWritePointer (0), block.getWritePointer (1), 512);
            ASSERT_TRUE (pair.process (block));

            auto attached = -1.0e9f;
            juce::ParameterAttachment attachment (*parameter, [&attached] (float plain) { attached = plain; });

            const auto normalisedBefore = parameter->getValue();
            parameter->setValueNotifyingHost (bad);

            const auto expected = std::isnan (bad) ? range.setting : (bad > 0.0f ? range.end : range.start);
            EXPECT_TRUE (sameBits (rawValue (pair.processor, range.id), expected)) << rawValue (pair.processor, range.id);
            EXPECT_TRUE (sameBits (attached, expected)) << attached;

            if (std::isnan (bad))
            {
                EXPECT_TRUE (sameBits (parameter->getValue(), normalisedBefore)) << parameter->getValue();
            }
            else
            {
                EXPECT_EQ (parameter->getValue(), bad > 0.0f ? 1.0f : 0.0f);
            }

            // Long enough for a gain ramp to run out, had it started.
            for (int b = 0; b < 4; ++b)
            {
                signal.fill (block.getWritePointer (0), block.getWritePointer (1), 512);
                ASSERT_TRUE (pair.process (block)) << "block " << b;
            }

            const auto chunk = chunkOf (pair.processor);
            EXPECT_FALSE (mentionsNaN (chunk));
            EXPECT_EQ (valueInChunk (chunk, range.id), expected);
        }
    }
}

// The first value a parameter gets may be NaN: it stays at its default, and the chunk is the one
// a fresh processor writes, byte for byte.
TEST (ParameterNaN, NaNBeforeAnyOtherChangeKeepsTheDefaults)
{
    TarvicAudioProcessor fresh, processor;

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (notANumber);

   #if JUCE_MAJOR_VERSION >= 8
    // JUCE 8's value tree state holds the unsnapped default of "attack" (0.199999988) only until
    // the parameter's first notification, and the restore is one: from then on it reads the
    // parameter's own 0.2, as after any edit (its tree keeps the text, which is within tolerance).
    for (const auto& range : ranges)
    {
        if (juce::String (range.id) != "attack")
        {
            EXPECT_TRUE (sameBits (rawValue (processor, range.id), rawValue (fresh, range.id))) << range.id;
        }
    }

    EXPECT_TRUE (sameBits (rawValue (fresh, "attack"), 0.199999988f));
    EXPECT_TRUE (sameBits (rawValue (processor, "attack"), 0.2f));
   #else
    for (const auto& range : ranges)
        EXPECT_TRUE (sameBits (rawValue (processor, range.id), rawValue (fresh, range.id))) << range.id;
   #endif

    EXPECT_EQ (chunkOf (processor), chunkOf (fresh));
}
