/*
 * Checks which main-bus layouts the processor accepts and which it actually applies. One table of
 * input/output channel-set pairs, each marked accepted or not, drives two tests: a direct
 * isBusesLayoutSupported query and a round of setBusesLayout calls. layoutOf turns each pair into
 * a layout with exactly one input bus and one output bus. Only the mono-to-mono and
 * stereo-to-stereo rows are accepted. The other tests cover layouts with missing buses, and
 * layouts whose extra buses come after the first pair.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // One table row: a name printed with any failure, the main input and output sets, and whether
    // the processor must accept them.
    struct BusCase
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };

    // Builds the one-input, one-output shape that the processor reports from getBusesLayout, so
    // results of this can be compared directly with the processor's layout.
    juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    // Only the first two rows are accepted. The later rows pair sets with the same channel count
    // but different channel types, such as two discrete channels against stereo, so the rule being
    // tested is equal sets, not equal counts.
    const BusCase busCases[] = {
        { "mono to mono",                    Set::mono(),                 Set::mono(),                 true },
        { "stereo to stereo",                Set::stereo(),               Set::stereo(),               true },
        { "mono to stereo",                  Set::mono(),                 Set::stereo(),               false },
        { "stereo to mono",                  Set::stereo(),               Set::mono(),                 false },
        { "disabled input, mono output",     Set::disabled(),             Set::mono(),                 false },
        { "disabled input, stereo output",   Set::disabled(),             Set::stereo(),               false },
        { "mono input, disabled output",     Set::mono(),                 Set::disabled(),             false },
        { "stereo input, disabled output",   Set::stereo(),               Set::disabled(),             false },
        { "both disabled",                   Set::disabled(),             Set::disabled(),             false },
        { "LCR",                             Set::createLCR(),            Set::createLCR(),            false },
        { "quadraphonic",                    Set::quadraphonic(),         Set::quadraphonic(),         false },
        { "5.1",                             Set::create5point1(),        Set::create5point1(),        false },
        { "one discrete channel",            Set::discreteChannels (1),   Set::discreteChannels (1),   false },
        { "two discrete channels",           Set::discreteChannels (2),   Set::discreteChannels (2),   false },
        { "left channel alone",              Set::channelSetWithChannels ({ Set::left }),
                                             Set::channelSetWithChannels ({ Set::left }),                false },
        { "left and right surround",         Set::channelSetWithChannels ({ Set::leftSurround, Set::rightSurround }),
                                             Set::channelSetWithChannels ({ Set::leftSurround, Set::rightSurround }), false },
        // As many channels on both sides, but not the same channel types.
        { "two discrete channels to stereo", Set::discreteChannels (2),   Set::stereo(),               false },
        { "left and right surround to stereo",
                                             Set::channelSetWithChannels ({ Set::leftSurround, Set::rightSurround }),
                                             Set::stereo(),                                              false },
        { "centre and LFE to stereo",        Set::channelSetWithChannels ({ Set::centre, Set::LFE }),
                                             Set::stereo(),                                              false },
        { "one discrete channel to mono",    Set::discreteChannels (1),   Set::mono(),                 false },
        { "left channel alone to mono",      Set::channelSetWithChannels ({ Set::left }),
                                             Set::mono(),                                                false },
        { "stereo to two discrete channels", Set::stereo(),               Set::discreteChannels (2),   false },
        { "mono to one discrete channel",    Set::mono(),                 Set::discreteChannels (1),   false },
        { "stereo to LCR",                   Set::stereo(),               Set::createLCR(),            false },
        { "LCR to stereo",                   Set::createLCR(),            Set::stereo(),               false },
    };
} // namespace

TEST (BusLayout, AcceptsOnlyEqualMonoOrStereoMainBuses)
{
    // A const processor: the query must work without changing the processor's layout.
    const TarvicAudioProcessor processor;

    for (const auto& c : busCases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted) << c.name;
}

TEST (BusLayout, MissingBusesCountAsDisabled)
{
    const TarvicAudioProcessor processor;

    // No buses on either side; expected to be rejected just like the "both disabled" row.
    juce::AudioProcessor::BusesLayout nothing;
    EXPECT_FALSE (processor.isBusesLayoutSupported (nothing));

    juce::AudioProcessor::BusesLayout outputOnly;
    // A stereo output with no input bus at all counts as a disabled input and is rejected.
    outputOnly.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (outputOnly));

    juce::AudioProcessor::BusesLayout inputOnly;
    // The same with the sides swapped: an input with no output bus is rejected.
    inputOnly.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (inputOnly));
}

TEST (BusLayout, LooksOnlyAtTheMainBuses)
{
    const TarvicAudioProcessor processor;

    // The second buses (5.1 in, disabled out) would be rejected on their own, yet the layout is
    // accepted because the first pair is mono to mono.
    auto withExtras = layoutOf (Set::mono(), Set::mono());
    withExtras.inputBuses.add (Set::create5point1());
    withExtras.outputBuses.add (Set::disabled());
    EXPECT_TRUE (processor.isBusesLayoutSupported (withExtras));

    // A stereo second input matching the stereo output does not rescue the mismatched first pair.
    auto mismatchedFirst = layoutOf (Set::mono(), Set::stereo());
    mismatchedFirst.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (mismatchedFirst));
}

TEST (BusLayout, StartsStereoAndAppliesOnlySupportedLayouts)
{
    TarvicAudioProcessor processor;
    // The default layout is stereo in and out, matching the shape layoutOf builds.
    EXPECT_EQ (processor.getBusesLayout(), layoutOf (Set::stereo(), Set::stereo()));

    for (const auto& c : busCases)
    {
        // Restores stereo before each row, so that a rejected row can be checked against a known
        // layout and an accepted mono row does not carry over to the next.
        ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
        EXPECT_EQ (processor.setBusesLayout (layoutOf (c.input, c.output)), c.accepted) << c.name;

        // A rejected layout must leave the processor exactly as it was, stereo to stereo; an
        // accepted one is applied unchanged.
        const auto expected = c.accepted ? layoutOf (c.input, c.output) : layoutOf (Set::stereo(), Set::stereo());
        EXPECT_EQ (processor.getBusesLayout(), expected) << c.name;
    }
}
