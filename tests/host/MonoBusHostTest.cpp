#include "Vst3Module.h"
#include "support/ReferenceCompressor.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Mono through the built bundle, over the raw VST3 interfaces: the bus negotiation as a host
// does it, then audio in blocks, held to the reference model's mono path bit for bit.

using namespace Steinberg;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** Seconds of the test signal's first channel through one input and one output channel, in
        separate buffers, against the reference's mono path (the right channel follows the left). */
    ::testing::AssertionResult processesMonoLikeTheReference (Vst3Module::AudioSide& audio)
    {
        ReferenceCompressor reference;
        const ReferenceCompressor::Settings defaults;
        reference.prepare (sampleRate, defaults);

        TestSignal signal (sampleRate);
        std::vector<float> in (blockSize), unused (blockSize), out (blockSize), expected (blockSize);

        for (int block = 0; block < 200; ++block)
        {
            signal.fill (in.data(), unused.data(), blockSize);

            // Loud enough to go through the knee and far above it.
            for (auto& sample : in)
                sample *= 4.0f;

            expected = in;
            reference.process (expected.data(), nullptr, blockSize, defaults);

            std::fill (out.begin(), out.end(), -1.0f);

            if (audio.process ({ in.data() }, { out.data() }, blockSize) != kResultOk)
                return ::testing::AssertionFailure() << "process refused in block " << block;

            for (int i = 0; i < blockSize; ++i)
                if (std::memcmp (&out[(size_t) i], &expected[(size_t) i], sizeof (float)) != 0)
                    return ::testing::AssertionFailure() << "block " << block << ", sample " << i << ": " << out[(size_t) i]
                                                         << ", expected " << expected[(size_t) i];
        }

        return ::testing::AssertionSuccess();
    }

    struct MonoThroughVst3Module : public ::testing::Test
    {
        Vst3Module::LoadedModule module;
        Vst3Module::ConnectedInstance instance { module.factory, Vst3Module::firstClassIn (module.factory, kVstAudioEffectClass) };
    };
} // namespace

//==============================================================================
TEST_F (MonoThroughVst3Module, MonoInMonoOutProcessesOneChannelLikeTheMonoReference)
{
    ASSERT_NE (instance.controller, nullptr) << Vst3Module::moduleFile();
    Vst3Module::AudioSide audio (instance);
    ASSERT_NE (audio.processor, nullptr);

    ASSERT_EQ (audio.setBusArrangements (Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono), kResultTrue);
    EXPECT_EQ (audio.arrangement (Vst::kInput), Vst::SpeakerArr::kMono);
    EXPECT_EQ (audio.arrangement (Vst::kOutput), Vst::SpeakerArr::kMono);
    EXPECT_EQ (audio.channelCount (Vst::kInput), 1);
    EXPECT_EQ (audio.channelCount (Vst::kOutput), 1);

    ASSERT_TRUE (audio.setUp (sampleRate, blockSize) && audio.start());
    EXPECT_TRUE (processesMonoLikeTheReference (audio));
    audio.stop();
}

// A host that proposes stereo in and mono out gets a refusal; the plug-in has then taken the
// framework's next best arrangement, mono on both sides, which the host reads back and uses.
TEST_F (MonoThroughVst3Module, StereoInMonoOutIsRefusedAndTheHostReadsBackMonoOnBothSides)
{
    ASSERT_NE (instance.controller, nullptr) << Vst3Module::moduleFile();
    Vst3Module::AudioSide audio (instance);
    ASSERT_NE (audio.processor, nullptr);

    EXPECT_EQ (audio.setBusArrangements (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono), kResultFalse);

    EXPECT_EQ (audio.arrangement (Vst::kInput), Vst::SpeakerArr::kMono);
    EXPECT_EQ (audio.arrangement (Vst::kOutput), Vst::SpeakerArr::kMono);
    EXPECT_EQ (audio.channelCount (Vst::kInput), 1);
    EXPECT_EQ (audio.channelCount (Vst::kOutput), 1);

    ASSERT_TRUE (audio.setUp (sampleRate, blockSize) && audio.start());
    EXPECT_TRUE (processesMonoLikeTheReference (audio));
    audio.stop();
}

// A host that ignores the refusal and goes on with two channels each way (as Ardour 7.3 does on a
// mono track with strict I/O) does not match the arrangement in force: the framework hands the
// processor silence and the host gets silence back. (A Debug build of the framework reports an
// assertion on the way: the host is not keeping to the layout.)
TEST_F (MonoThroughVst3Module, AHostThatIgnoresTheRefusalAndSendsTwoChannelsGetsSilence)
{
    ASSERT_NE (instance.controller, nullptr) << Vst3Module::moduleFile();
    Vst3Module::AudioSide audio (instance);
    ASSERT_NE (audio.processor, nullptr);

    EXPECT_EQ (audio.setBusArrangements (Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono), kResultFalse);
    ASSERT_TRUE (audio.setUp (sampleRate, blockSize) && audio.start());

    std::vector<float> left (blockSize, 0.5f), right (blockSize, -0.5f), outLeft (blockSize, 1.0f), outRight (blockSize, 1.0f);
    EXPECT_EQ (audio.process ({ left.data(), right.data() }, { outLeft.data(), outRight.data() }, blockSize), kResultOk);

    for (const auto* out : { &outLeft, &outRight })
        EXPECT_EQ (std::count (out->begin(), out->end(), 0.0f), blockSize);

    audio.stop();
}
