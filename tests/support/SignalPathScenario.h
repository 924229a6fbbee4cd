#pragma once

#include "ReferenceCompressor.h"
#include "TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** A few seconds of the deterministic test signal, in blocks of changing sizes, with parameter
    changes between blocks (sent as normalised values, the way a host sends them). The same
    scenario runs through the plug-in in process, through the built bundle in a host, and
    through ReferenceCompressor, and the outputs must agree sample for sample. */
namespace SignalPathScenario
{
    constexpr int numParameters = 5;
    constexpr int maximumBlockSize = 1024;
    constexpr int numBlocks = 360;

    inline const std::array<const char*, numParameters> parameterNames { "Input", "Attack", "Release", "Ratio", "Output" };

    inline int blockSize (int blockIndex)
    {
        static constexpr int sizes[] = { 512, 1, 333, 64, 1024, 480 };
        return sizes[blockIndex % 6];
    }

    struct Change
    {
        int block, parameter;
        float normalised;
    };

    /** Parameter indices: 0 input, 1 attack, 2 release, 3 ratio, 4 output. */
    inline const std::vector<Change> changes {
        { 20, 3, 0.25f },                    // 8:1
        { 40, 1, 1.0f },                     // attack 1 ms
        { 60, 4, 0.65f },                    // output +6 dB: a ramp starts ...
        { 61, 4, 0.65f },                    // ... the same value again ...
        { 62, 0, 0.25f },                    // ... input +10 dB ramps alongside it ...
        { 63, 4, 0.4f },                     // ... and output -4 dB turns the ramp around midway
        { 100, 3, 0.5f },                    // 12:1
        { 120, 2, 0.0f },                    // release 10 ms
        { 140, 3, 0.75f },                   // 20:1
        { 160, 3, 1.0f },                    // All
        { 180, 1, 0.0f },                    // attack 0.02 ms
        { 200, 2, 1.0f },                    // release 1200 ms
        { 220, 0, 0.0f }, { 220, 4, 0.2f },  // input 0 dB, output -12 dB at once
        { 240, 3, 0.0f },                    // 4:1
        { 260, 1, 0.5f }, { 260, 2, 0.5f },  // attack 0.193 ms, release 128 ms
        { 300, 4, 0.5f },                    // output 0 dB
        { 320, 0, 1.0f },                    // input +40 dB: deep in the limiting
    };

    //==============================================================================
    /** The plug-in's parameters rebuilt with the same ranges, to tell the plain values that the
        plug-in reads: the value tree state starts from the unsnapped default and is then offered
        the parameter's snapped default; after each change it is offered the parameter's snapped
        value, read back through its normalised form. Like the VST3 wrapper, a normalised value
        equal to the current one changes nothing. */
    class ParameterMirror
    {
    public:
        ParameterMirror()
        {
            for (int i = 0; i < numParameters; ++i)
            {
                auto& p = parameter (i);
                raw[(size_t) i] = p.getNormalisableRange().convertFrom0to1 (p.getDefaultValue());
                offer (i, p.convertFrom0to1 (p.getValue()));
            }
        }

        void setNormalised (int index, float normalised)
        {
            auto& p = parameter (index);

            if (p.getValue() == normalised)
                return;

            p.setValue (normalised);
            offer (index, p.convertFrom0to1 (p.getValue()));
        }

        float rawValue (int index) const { return raw[(size_t) index]; }

        ReferenceCompressor::Settings settings() const { return { raw[0], raw[1], raw[2], raw[3], raw[4] }; }

    private:
        void offer (int index, float snapped)
        {
#if JUCE_MAJOR_VERSION >= 8
            // JUCE 8's value tree state keeps its value when the new one is within float tolerance of
            // it: the default attack stays 0.199999988 ms, one float step below 0.2.
            if (juce::approximatelyEqual (raw[(size_t) index], snapped))
                return;
#endif

            raw[(size_t) index] = snapped;
        }

        juce::RangedAudioParameter& parameter (int index)
        {
            juce::RangedAudioParameter* all[] = { &input, &attack, &release, &ratio, &output };
            return *all[index];
        }

        juce::AudioParameterFloat input { juce::ParameterID { "input", 1 }, "Input", { 0.0f, 40.0f, 0.1f, 1.0f }, 0.0f };
        juce::AudioParameterFloat attack { juce::ParameterID { "attack", 1 }, "Attack", { 0.02f, 1.0f, 0.001f, 0.4f }, 0.2f };
        juce::AudioParameterFloat release { juce::ParameterID { "release", 1 }, "Release", { 10.0f, 1200.0f, 1.0f, 0.3f }, 250.0f };
        juce::AudioParameterChoice ratio { juce::ParameterID { "ratio", 1 }, "Ratio", { "4:1", "8:1", "12:1", "20:1", "All" }, 0 };
        juce::AudioParameterFloat output { juce::ParameterID { "output", 1 }, "Output", { -20.0f, 20.0f, 0.1f, 1.0f }, 0.0f };
        std::array<float, numParameters> raw {};
    };

    //==============================================================================
    inline int totalNumSamples()
    {
        int total = 0;

        for (int b = 0; b < numBlocks; ++b)
            total += blockSize (b);

        return total;
    }

    struct Result
    {
        juce::AudioBuffer<float> audio;
        std::vector<float> blockReductions;
    };

    /** Runs the scenario through a processor whose first five parameters are the plug-in's
        (in process or hosted), prepared here; afterEachBlock may read what the block published. */
    inline Result render (juce::AudioProcessor& processor, double sampleRate, const std::function<float()>& afterEachBlock = {})
    {
        auto& parameters = processor.getParameters();
        jassert (parameters.size() >= numParameters);

        processor.prepareToPlay (sampleRate, maximumBlockSize);

        TestSignal signal (sampleRate);
        Result result { juce::AudioBuffer<float> (2, totalNumSamples()), {} };
        juce::AudioBuffer<float> block (2, maximumBlockSize);
        juce::MidiBuffer midi;
        int position = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (const auto& change : changes)
                if (change.block == b && parameters[change.parameter]->getValue() != change.normalised)
                    parameters[change.parameter]->setValueNotifyingHost (change.normalised);

            const auto n = blockSize (b);
            block.setSize (2, n, false, false, true);
            signal.fill (block.getWritePointer (0), block.getWritePointer (1), n);
            processor.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                result.audio.copyFrom (channel, position, block, channel, 0, n);

            if (afterEachBlock)
                result.blockReductions.push_back (afterEachBlock());

            position += n;
        }

        return result;
    }

    /** The expected output of render, from ReferenceCompressor. */
    inline Result renderReference (double sampleRate)
    {
        ParameterMirror mirror;
        ReferenceCompressor reference;
        reference.prepare (sampleRate, mirror.settings());

        TestSignal signal (sampleRate);
        Result result { juce::AudioBuffer<float> (2, totalNumSamples()), {} };
        int position = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (const auto& change : changes)
                if (change.block == b)
                    mirror.setNormalised (change.parameter, change.normalised);

            const auto n = blockSize (b);
            auto* left = result.audio.getWritePointer (0, position);
            auto* right = result.audio.getWritePointer (1, position);
            signal.fill (left, right, n);
            result.blockReductions.push_back (reference.process (left, right, n, mirror.settings()));
            position += n;
        }

        return result;
    }

    /** Index of the first sample where two renders differ (compared as bit patterns), or -1. */
    inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                if (std::memcmp (a.getReadPointer (channel, i), b.getReadPointer (channel, i), sizeof (float)) != 0)
                    return i;

        return -1;
    }
} // namespace SignalPathScenario
