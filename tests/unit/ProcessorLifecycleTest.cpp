/*
 * Tests the processor as a host sees it beyond the signal arithmetic: a single program, its
 * identity and capabilities, one stereo bus each way, the published gainReductionDb, creation
 * through createPluginFilter, independence between instances, and a fresh start after
 * re-preparation. The helpers build a stereo 1 kHz sine block and run one block with an empty MIDI
 * buffer. Several tests compare a used processor with a freshly prepared one sample for sample, so
 * any state kept across instances or across prepareToPlay shows up as a difference.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A stereo block of a 1 kHz sine at the given peak level. */
    juce::AudioBuffer<float> sineBlock (float peak, int numSamples = 512, double sampleRate = 48000.0)
    {
        // Both channels receive the identical sample, so the two sides of the block never differ.
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            // The phase starts at zero, so the first sample is 0. At 48 kHz one cycle takes 48
            // samples.
            const auto v = peak * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        return buffer;
    }

    void process (TarvicAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
    {
        // processBlock takes a MIDI buffer even though the processor neither accepts nor produces
        // MIDI.
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
} // namespace

//==============================================================================
TEST (ProcessorLifecycle, OneUnnamedProgramWhateverTheHostAsks)
{
    TarvicAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A request for a program that does not exist leaves the current program at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.changeProgramName (0, "Loud");
    // Renaming is accepted for any index but nothing is kept, so every index below, including -1,
    // reads an empty name.
    processor.changeProgramName (3, "Louder");

    for (const auto index : { 0, 1, 3, -1 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << "program " << index;
}

TEST (ProcessorLifecycle, PureAudioEffectWithNoTail)
{
    TarvicAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tarvic");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // Left to the framework: single precision only, fixed buses, no latency, no MPE.
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canAddBus (false));
    EXPECT_FALSE (processor.canRemoveBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}

TEST (ProcessorLifecycle, FreshProcessorHasAStereoInputAndAStereoOutputBothEnabled)
{
    TarvicAudioProcessor processor;

    struct Expected { bool isInput; const char* name; };

    for (const auto& e : { Expected { true, "Input" }, Expected { false, "Output" } })
    {
        SCOPED_TRACE (e.name);
        ASSERT_EQ (processor.getBusCount (e.isInput), 1);
        const auto* bus = processor.getBus (e.isInput, 0);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), e.name);
        // Current and default layouts must both be stereo.
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorLifecycle, NeverPreparedProcessorPublishesNoGainReduction)
{
    TarvicAudioProcessor processor;
    // Before any preparation the meter value is 0, and releaseResources without a prior
    // prepareToPlay leaves it at 0.
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);

    processor.releaseResources();
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
}

TEST (ProcessorLifecycle, CreationFunctionGivesProcessorsThatAreReleasedCleanly)
{
    // Created and destroyed without preparation or an editor; JUCE's leak detector
    // reports at exit anything that stays behind.
    for (int i = 0; i < 3; ++i)
    {
        // createPluginFilter hands back a raw pointer; the unique_ptr owns it and deletes it at
        // the end of each pass.
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        ASSERT_NE (processor, nullptr);
        EXPECT_NE (dynamic_cast<TarvicAudioProcessor*> (processor.get()), nullptr);
        EXPECT_EQ (processor->getName(), "Tarvic");
        EXPECT_EQ (processor->getParameters().size(), 5);
    }
}

TEST (ProcessorLifecycle, TwoProcessorsShareNoState)
{
    TarvicAudioProcessor a, b, reference;

    // Identical rate and block size for all three, so b and reference can be compared exactly.
    for (auto* p : { &a, &b, &reference })
        p->prepareToPlay (48000.0, 512);

    // A parameter change in one leaves the other alone.
    a.apvts.getParameter ("input")->setValueNotifyingHost (1.0f);
    // Normalised 1 is the top of each range: input 40 dB and ratio index 4, "All".
    a.apvts.getParameter ("ratio")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (a.apvts.getRawParameterValue ("input")->load(), 40.0f);
    // b keeps its defaults, input 0 and ratio index 0.
    EXPECT_EQ (b.apvts.getRawParameterValue ("input")->load(), 0.0f);
    EXPECT_EQ (b.apvts.getRawParameterValue ("ratio")->load(), 0.0f);

    // A loud block through one leaves the other's meter value and envelope untouched.
    auto loud = sineBlock (1.0f);
    process (a, loud);
    EXPECT_GT (a.gainReductionDb.load(), 0.0f);
    EXPECT_EQ (b.gainReductionDb.load(), 0.0f);

    auto throughB = sineBlock (0.5f);
    auto throughReference = sineBlock (0.5f);
    // b and reference get identical quiet blocks; anything carried over from a's loud block would
    // make them differ.
    process (b, throughB);
    process (reference, throughReference);

    EXPECT_EQ (b.gainReductionDb.load(), reference.gainReductionDb.load());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < throughB.getNumSamples(); ++i)
            ASSERT_EQ (throughB.getSample (channel, i), throughReference.getSample (channel, i)) << channel << ", " << i;
}

TEST (ProcessorLifecycle, APreparationAfterLoudAudioStartsTheDetectorAndTheMeterValueFromRest)
{
    struct Rates
    {
        double before, after;
    };

    // Covers a rise, a fall and an unchanged rate, so the reset cannot depend on the rate
    // changing.
    for (const auto& rates : { Rates { 44100.0, 48000.0 }, Rates { 48000.0, 96000.0 }, Rates { 96000.0, 44100.0 },
                               Rates { 48000.0, 48000.0 } })
    {
        SCOPED_TRACE (juce::String (rates.before) + " Hz, then " + juce::String (rates.after) + " Hz");

        TarvicAudioProcessor used;
        used.prepareToPlay (rates.before, 4800);

        // A constant 1.0 at 4:1 settles at 13.5 dB of reduction.
        juce::AudioBuffer<float> loud (2, 4800);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (loud.getWritePointer (channel), 1.0f, 4800);

        process (used, loud);
        ASSERT_NEAR (used.gainReductionDb.load(), 13.5f, 0.05f);

        // Re-preparation must zero the meter value before any further block.
        used.prepareToPlay (rates.after, 4800);
        EXPECT_EQ (used.gainReductionDb.load(), 0.0f);

        // From here on it behaves exactly as a processor prepared at that rate for the first time:
        // quiet audio below the knee first (which any envelope left over would still reduce), then
        // loud audio, whose first sample passes unreduced.
        TarvicAudioProcessor fresh;
        fresh.prepareToPlay (rates.after, 4800);

        // The quiet blocks come first, because any envelope left over would reduce them and show a
        // difference. The loud block then tests the attack from rest.
        for (const auto peak : { 0.05f, 0.05f, 1.0f, 0.25f })
        {
            SCOPED_TRACE (peak);
            auto fromUsed = sineBlock (peak, 480, rates.after);
            auto fromFresh = sineBlock (peak, 480, rates.after);
            process (used, fromUsed);
            process (fresh, fromFresh);

            // Meter values must match exactly, not just within a tolerance.
            EXPECT_EQ (used.gainReductionDb.load(), fresh.gainReductionDb.load());

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < fromUsed.getNumSamples(); ++i)
                    ASSERT_EQ (fromUsed.getSample (channel, i), fromFresh.getSample (channel, i)) << channel << ", " << i;
        }
    }
}
