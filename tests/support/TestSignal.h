#pragma once

#include <cmath>
#include <cstdint>

//==============================================================================
/** A deterministic stereo test signal: independent white noise on both channels at about
    -12 dBFS RMS, under a slow modulation that swings the level between 0 and -24 dB once
    every two seconds, so that a compressor's envelope moves in and out of its knee. */
class TestSignal
{
public:
    explicit TestSignal (double sampleRateToUse, std::uint32_t seed = 1)
        : sampleRate (sampleRateToUse), state (seed) {}

    /** Fills numSamples samples of both channels and advances. */
    void fill (float* left, float* right, int numSamples)
    {
        constexpr double twoPi = 6.283185307179586;
        constexpr double modulationHz = 0.5;
        constexpr double noisePeak = 0.435; // uniform noise with this peak has an RMS of -12 dBFS

        for (int i = 0; i < numSamples; ++i, ++position)
        {
            const auto modulationDb = -12.0 * (1.0 - std::cos (twoPi * modulationHz * (double) position / sampleRate));
            const auto gain = noisePeak * std::pow (10.0, modulationDb / 20.0);
            left[i] = (float) (gain * nextUniform());
            right[i] = (float) (gain * nextUniform());
        }
    }

private:
    /** Uniform in [-1, 1), from a 32-bit linear congruential generator. */
    double nextUniform()
    {
        state = state * 1664525u + 1013904223u;
        return (double) state / 2147483648.0 - 1.0;
    }

    double sampleRate;
    std::uint32_t state;
    long long position = 0;
};
