#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

//==============================================================================
/** A second, self-contained implementation of the compressor's signal path, used by the tests
    as the expected output: the same single-precision operations in the same order, so that
    the plug-in's output can be compared with it bit for bit.

    It keeps the detector and the two gain ramps between blocks exactly as the plug-in does;
    the parameter values come in as the plain values that the plug-in reads (Settings).
*/
struct ReferenceCompressor
{
    struct Settings
    {
        float inputDb = 0.0f;
        float attackMs = 0.2f;
        float releaseMs = 250.0f;
        float ratioIndex = 0.0f;
        float outputDb = 0.0f;
    };

    struct Curve
    {
        float ratio, thresholdDb, kneeDb;
    };

    static Curve curveForIndex (int index)
    {
        switch (index)
        {
            case 1:  return { 8.0f, -18.0f, 6.0f };
            case 2:  return { 12.0f, -18.0f, 6.0f };
            case 3:  return { 20.0f, -18.0f, 6.0f };
            case 4:  return { 20.0f, -24.0f, 1.5f };
            default: return { 4.0f, -18.0f, 6.0f };
        }
    }

    static float coefficient (float timeMs, double rate)
    {
        const float fs = (float) rate;
        const float t = timeMs > 0.001f ? timeMs : 0.001f;
        const float samplesInTime = (t * 0.001f) * fs;
        return 1.0f - expf (-1.0f / samplesInTime);
    }

    static float levelDb (float env)
    {
        return env > 1.0e-6f ? 20.0f * log10f (env) : -120.0f;
    }

    static float gainReduction (float overshoot, Curve curve)
    {
        const float h = curve.kneeDb * 0.5f;
        const float s = 1.0f - 1.0f / curve.ratio;

        if (overshoot <= -h)
            return 0.0f;

        if (overshoot >= h)
            return s * overshoot;

        const float intoKnee = h + overshoot;
        return ((intoKnee * intoKnee) * s) / (2.0f * curve.kneeDb);
    }

    void refresh (const Settings& settings)
    {
        attackCoeff = coefficient (settings.attackMs, sampleRate);
        releaseCoeff = coefficient (settings.releaseMs, sampleRate);
        curve = curveForIndex ((int) settings.ratioIndex);
        curve.kneeDb = curve.kneeDb > 0.01f ? curve.kneeDb : 0.01f;
    }

    void prepare (double rate, const Settings& settings)
    {
        envelope = 0.0f;
        sampleRate = rate;
        refresh (settings);
        inputGain.reset (rate, 0.02);
        outputGain.reset (rate, 0.02);
        inputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (settings.inputDb));
        outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (settings.outputDb));
    }

    /** Processes one block in place; a null channel is one that is not processed (a null
        right channel follows the left one). Returns the block's largest reduction in dB. */
    float process (float* left, float* right, int numSamples, const Settings& settings)
    {
        const juce::ScopedNoDenormals noDenormals;

        refresh (settings);
        inputGain.setTargetValue (juce::Decibels::decibelsToGain (settings.inputDb));
        outputGain.setTargetValue (juce::Decibels::decibelsToGain (settings.outputDb));

        float blockMaximum = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const float a = inputGain.getNextValue();
            const float b = outputGain.getNextValue();
            const float l = left != nullptr ? a * left[i] : 0.0f;
            const float r = right != nullptr ? a * right[i] : l;
            const bool leftCounts = std::isfinite (l);
            const bool rightCounts = std::isfinite (r);

            // Only finite values feed the detector; a frame with none of them leaves it untouched.
            if (leftCounts || rightCounts)
            {
                const float peak = ! rightCounts ? std::abs (l)
                                 : ! leftCounts  ? std::abs (r)
                                 : std::abs (l) > std::abs (r) ? std::abs (l) : std::abs (r);
                const float k = peak > envelope ? attackCoeff : releaseCoeff;
                envelope = (peak - envelope) * k + envelope;
            }

            const float gr = gainReduction (levelDb (envelope) - curve.thresholdDb, curve);
            const float g = powf (10.0f, -gr * 0.05f);

            if (left != nullptr)
                left[i] = (g * l) * b;

            if (right != nullptr)
                right[i] = (g * r) * b;

            blockMaximum = gr > blockMaximum ? gr : blockMaximum;
        }

        return blockMaximum;
    }

    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoeff = 0.5f;
    float releaseCoeff = 0.001f;
    Curve curve = curveForIndex (0);
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 1.0f }, outputGain { 1.0f };
};
