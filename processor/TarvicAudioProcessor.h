#pragma once

#include "NaNParameterGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

//==============================================================================
/** The compressor: stereo-linked peak detector, quadratic soft knee, four fixed
    ratios plus "All", smoothed input and output gains.
*/
class TarvicAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    TarvicAudioProcessor();
    ~TarvicAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tarvic"; }

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

private:
    //==============================================================================
    // Listens to the parameters after apvts's adapters and before any editor attachment:
    // the order in which it is declared matters.
    NaNParameterGuard nanParameterGuard { *this };

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void updateParameters();

    using LinearSmoothedGain = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackMs = 0.2f;
    float releaseMs = 250.0f;
    float attackCoeff = 0.5f;
    float releaseCoeff = 0.001f;
    float currentRatio = 4.0f;
    float thresholdDb = -18.0f;
    float kneeDb = 6.0f;
    float currentGainReductionDb = 0.0f;
    LinearSmoothedGain inputGain { 1.0f };
    LinearSmoothedGain outputGain { 1.0f };

public:
    /** Deepest gain reduction of the last processed block, in dB (0 or more).
        Written by the audio thread at the end of every block, read by the meter. */
    std::atomic<float> gainReductionDb { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvicAudioProcessor)
};
