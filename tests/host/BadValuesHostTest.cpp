#include "Vst3Module.h"
#include "support/ReferenceCompressor.h"
#include "support/SignalPathScenario.h"
#include "support/TestSignal.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

// NaN and infinite samples and NaN and infinite parameter values, sent to the built bundle
// through the raw VST3 interfaces, the way a faulty upstream plug-in or host sends them.

namespace
{
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    //==============================================================================
    /** One parameter's points in a process call; the host owns it, so no reference counting. */
    class PointQueue : public Vst::IParamValueQueue
    {
    public:
        PointQueue (Vst::ParamID idToUse, double value) : id (idToUse), point (value) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
        {
            if (index != 0)
                return kResultFalse;

            sampleOffset = 0;
            value = point;
            return kResultTrue;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

    private:
        Vst::ParamID id;
        double point;
    };

    /** The parameter changes of one process call: one point per parameter, at the block's start. */
    class ChangeList : public Vst::IParameterChanges
    {
    public:
        void add (Vst::ParamID id, double value) { queues.push_back (std::make_unique<PointQueue> (id, value)); }

        int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return juce::isPositiveAndBelow (index, (int32) queues.size()) ? queues[(size_t) index].get() : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

    private:
        std::vector<std::unique_ptr<PointQueue>> queues;
    };

    //==============================================================================
    /** The module, one connected component and controller, set up and processing at 48 kHz in
        blocks of up to 512 with the given channel count on both buses (1 mono, 2 stereo). */
    struct ProcessingInstance
    {
        explicit ProcessingInstance (int numChannelsToUse, const std::function<void (ProcessingInstance&)>& beforeActivation = {})
            : numChannels (numChannelsToUse)
        {
            if (instance.component == nullptr || instance.controller == nullptr || audio.processor == nullptr)
                return;

            const auto arrangement = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;

            if (audio.setBusArrangements (arrangement, arrangement) != kResultTrue || ! audio.setUp (sampleRate, blockSize))
                return;

            if (beforeActivation)
                beforeActivation (*this);

            processing = audio.start();
        }

        bool ready() const { return processing; }

        Vst::ParamID parameterId (int index)
        {
            Vst::ParameterInfo info {};
            instance.controller->getParameterInfo (index, info);
            return info.id;
        }

        /** Processes the block in place (from a copy, into separate output buffers, as hosts do). */
        bool process (juce::AudioBuffer<float>& block, Vst::IParameterChanges* changes = nullptr)
        {
            juce::AudioBuffer<float> input;
            input.makeCopyOf (block);
            std::vector<float*> inputs, outputs;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                inputs.push_back (input.getWritePointer (channel));
                outputs.push_back (block.getWritePointer (channel));
            }

            return audio.process (inputs, outputs, block.getNumSamples(), changes) == kResultTrue;
        }

        /** The component's state, as a host saves it: the plug-in's chunk and the framework's trailer. */
        juce::MemoryBlock state() { return Vst3Module::stateOf (*instance.component); }

        int numChannels;
        Vst3Module::LoadedModule module;
        Vst3Module::ConnectedInstance instance { module.factory, Vst3Module::firstClassIn (module.factory, kVstAudioEffectClass) };
        Vst3Module::AudioSide audio { instance };
        bool processing = false;
    };

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /** Whether the block equals what the reference makes of it (run on a copy here), bit for bit;
        two NaNs count as equal. */
    ::testing::AssertionResult equalsReference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input,
                                                ReferenceCompressor& reference, const ReferenceCompressor::Settings& settings)
    {
        juce::AudioBuffer<float> expected;
        expected.makeCopyOf (input);
        const auto mono = expected.getNumChannels() == 1;
        reference.process (expected.getWritePointer (0), mono ? nullptr : expected.getWritePointer (1), expected.getNumSamples(), settings);

        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        {
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                const auto a = output.getSample (channel, i);
                const auto e = expected.getSample (channel, i);

                if (! sameBits (a, e) && ! (std::isnan (a) && std::isnan (e)))
                    return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << ": " << a << ", expected " << e;
            }
        }

        return ::testing::AssertionSuccess();
    }

    juce::AudioBuffer<float> ones (int numChannels, int numSamples)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 1.0f, numSamples);

        return block;
    }

    /** The plug-in's chunk inside a component state: its XML, or null. */
    std::unique_ptr<juce::XmlElement> chunkXml (const juce::MemoryBlock& state)
    {
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    }

    bool stateMentionsNaN (const juce::MemoryBlock& state)
    {
        std::string bytes (static_cast<const char*> (state.getData()), state.getSize());
        std::transform (bytes.begin(), bytes.end(), bytes.begin(), [] (char c) { return (char) std::tolower ((unsigned char) c); });
        return bytes.find ("nan") != std::string::npos;
    }
} // namespace

//==============================================================================
// One NaN or infinity at frame 100 of a constant 1.0 on the left, the right, both channels or the
// one channel of a mono layout, at 4:1. The bundle's output equals the reference's (the bad
// sample included: NaN in, NaN out; an infinity comes out as an infinity), and a second later
// the signal has settled at 13.5 dB of reduction, an output of about 0.2113.
TEST (BadValuesThroughVst3Module, OneBadSampleLeavesTheDetectorWorking)
{
    struct Where
    {
        const char* name;
        int numChannels;
        bool left, right;
    };

    const Where places[] { { "left", 2, true, false }, { "right", 2, false, true }, { "both", 2, true, true }, { "mono", 1, true, false } };

    for (const auto bad : { notANumber, inf, -inf })
    {
        for (const auto& where : places)
        {
            SCOPED_TRACE (juce::String (bad) + " on " + where.name);

            // A failed assertion ends the row, not the table.
            [&]
            {
                ProcessingInstance plugin (where.numChannels);
                ASSERT_TRUE (plugin.ready());

                ReferenceCompressor reference;
                const ReferenceCompressor::Settings defaults;
                reference.prepare (sampleRate, defaults);

                auto block = ones (where.numChannels, blockSize);

                if (where.left)
                    block.setSample (0, 100, bad);

                if (where.right)
                    block.setSample (1, 100, bad);

                const auto input = block;
                ASSERT_TRUE (plugin.process (block));
                ASSERT_TRUE (equalsReference (block, input, reference, defaults));

                for (int channel = 0; channel < where.numChannels; ++channel)
                {
                    const auto hit = channel == 0 ? where.left : where.right;
                    const auto out = block.getSample (channel, 100);
                    EXPECT_TRUE (hit ? (std::isnan (bad) ? std::isnan (out) : out == bad) : std::isfinite (out)) << "channel " << channel << ": " << out;
                }

                for (int b = 0; b < 94; ++b)
                {
                    auto next = ones (where.numChannels, blockSize);
                    const auto nextInput = next;
                    ASSERT_TRUE (plugin.process (next));
                    ASSERT_TRUE (equalsReference (next, nextInput, reference, defaults)) << "block " << b << " after";

                    if (b == 93)
                    {
                        for (int channel = 0; channel < where.numChannels; ++channel)
                            EXPECT_NEAR (next.getSample (channel, blockSize - 1), 0.2113f, 1.0e-4f) << "channel " << channel;
                    }
                }
            }();
        }
    }
}

//==============================================================================
// Each of the five parameters is first set to a valid value away from its default and its ends,
// then sent NaN, +infinity or -infinity, once in a process call's parameter changes and once
// through the controller. NaN leaves the parameter at the valid value: the audio goes on as the
// reference computes it with that value, and the saved state holds it and no "nan". An infinity
// lands on the end of the range.
TEST (BadValuesThroughVst3Module, NaNParameterKeepsTheLastValidValueAndInfinitiesLandOnTheEnds)
{
    struct Row
    {
        const char* id;
        float setting; // normalised: input 10 dB, attack 0.193 ms, release 128 ms, ratio 12:1, output +10 dB
        float start, end;
    };

    const Row rows[] {
        { "input", 0.25f, 0.0f, 40.0f },
        { "attack", 0.5f, 0.02f, 1.0f },
        { "release", 0.5f, 10.0f, 1200.0f },
        { "ratio", 0.5f, 0.0f, 4.0f },
        { "output", 0.75f, -20.0f, 20.0f },
    };

    for (const auto throughController : { false, true })
    {
        for (int index = 0; index < 5; ++index)
        {
            for (const auto bad : { notANumber, inf, -inf })
            {
                const auto& row = rows[index];
                SCOPED_TRACE (juce::String (row.id) + " " + juce::String (bad) + (throughController ? " through the controller" : " in the process call"));

                [&]
                {
                    SignalPathScenario::ParameterMirror mirror;
                    ReferenceCompressor reference;
                    ProcessingInstance plugin (2, [&] (ProcessingInstance& p)
                    {
                        // Through the controller, the valid value is set before activation, as a host
                        // restoring a project does; the reference starts from it.
                        if (throughController)
                        {
                            EXPECT_EQ (p.instance.controller->setParamNormalized (p.parameterId (index), row.setting), kResultTrue);
                            mirror.setNormalised (index, row.setting);
                        }

                        reference.prepare (sampleRate, mirror.settings());
                    });

                    ASSERT_TRUE (plugin.ready());
                    const auto id = plugin.parameterId (index);
                    TestSignal signal (sampleRate);
                    juce::AudioBuffer<float> block (2, blockSize);

                    const auto processBlock = [&] (Vst::IParameterChanges* changes)
                    {
                        signal.fill (block.getWritePointer (0), block.getWritePointer (1), blockSize);
                        const auto input = block;
                        return plugin.process (block, changes) && equalsReference (block, input, reference, mirror.settings());
                    };

                    if (! throughController)
                    {
                        ChangeList changes;
                        changes.add (id, row.setting);
                        mirror.setNormalised (index, row.setting);
                        ASSERT_TRUE (processBlock (&changes));
                    }
                    else
                    {
                        ASSERT_TRUE (processBlock (nullptr));
                    }

                    ChangeList badChanges;

                    if (throughController)
                        plugin.instance.controller->setParamNormalized (id, (double) bad);
                    else
                        badChanges.add (id, (double) bad);

                    if (! std::isnan (bad))
                        mirror.setNormalised (index, bad);

                    const auto expected = std::isnan (bad) ? mirror.rawValue (index) : (bad > 0.0f ? row.end : row.start);
                    EXPECT_EQ (mirror.rawValue (index), expected);

                    // Long enough for a gain ramp (960 samples) to run out, had one started.
                    for (int b = 0; b < 4; ++b)
                        ASSERT_TRUE (processBlock (b == 0 && ! throughController ? &badChanges : nullptr)) << "block " << b << " after";

                    const auto state = plugin.state();
                    EXPECT_FALSE (stateMentionsNaN (state));

                    const auto xml = chunkXml (state);
                    ASSERT_NE (xml, nullptr);
                    const auto* child = xml->getChildByAttribute ("id", row.id);
                    ASSERT_NE (child, nullptr);
                    EXPECT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), expected);
                }();
            }
        }
    }
}
