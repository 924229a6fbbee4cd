#include "TarvicAudioProcessor.h"
#include "StateChunkXml.h"
#include "TarvicAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    /** Ratio of a "ratio" choice index; any index outside the table gets the 4:1 ratio. */
    float ratioForChoiceIndex (int index)
    {
        switch (index)
        {
            case 1:  return 8.0f;
            case 2:  return 12.0f;
            case 3:
            case 4:  return 20.0f;
            default: return 4.0f;
        }
    }

    constexpr int allChoiceIndex = 4;

    /** One-pole coefficient of a time constant in ms, in single precision, step by step. */
    float coefficientForTime (float timeMs, double sampleRate)
    {
        const auto fs = static_cast<float> (sampleRate);
        const auto t = timeMs > 0.001f ? timeMs : 0.001f;
        const auto samples = (t * 0.001f) * fs;
        return 1.0f - ::expf (-1.0f / samples);
    }

    float gainOfParameter (const juce::AudioProcessorValueTreeState& state, juce::StringRef parameterID)
    {
        return juce::Decibels::decibelsToGain (state.getRawParameterValue (parameterID)->load());
    }

} // namespace

//==============================================================================
TarvicAudioProcessor::TarvicAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

TarvicAudioProcessor::~TarvicAudioProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout TarvicAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    const auto addFloat = [&parameters] (const char* id, const char* name,
                                         juce::NormalisableRange<float> range, float defaultValue, const char* unit)
    {
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                                           juce::AudioParameterFloatAttributes().withLabel (unit)));
    };

    addFloat ("input", "Input", { 0.0f, 40.0f, 0.1f, 1.0f }, 0.0f, "dB");
    addFloat ("attack", "Attack", { 0.02f, 1.0f, 0.001f, 0.4f }, 0.2f, "ms");
    addFloat ("release", "Release", { 10.0f, 1200.0f, 1.0f, 0.3f }, 250.0f, "ms");
    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "ratio", 1 }, "Ratio",
                                                                        juce::StringArray { "4:1", "8:1", "12:1", "20:1", "All" }, 0));
    addFloat ("output", "Output", { -20.0f, 20.0f, 0.1f, 1.0f }, 0.0f, "dB");

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
void TarvicAudioProcessor::updateParameters()
{
    const auto ratioValue = apvts.getRawParameterValue ("ratio")->load();
    const auto attackValue = apvts.getRawParameterValue ("attack")->load();
    const auto releaseValue = apvts.getRawParameterValue ("release")->load();

    const auto index = static_cast<int> (ratioValue);

    attackMs = attackValue;
    attackCoeff = coefficientForTime (attackMs, sampleRate);
    releaseMs = releaseValue;
    releaseCoeff = coefficientForTime (releaseMs, sampleRate);

    currentRatio = ratioForChoiceIndex (index);
    thresholdDb = index == allChoiceIndex ? -24.0f : -18.0f;
    kneeDb = index == allChoiceIndex ? 1.5f : 6.0f;
    kneeDb = std::max (kneeDb, 0.01f);
}

void TarvicAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    envelope = 0.0f;
    currentGainReductionDb = 0.0f;
    sampleRate = newSampleRate;

    updateParameters();

    inputGain.reset (newSampleRate, 0.02);
    outputGain.reset (newSampleRate, 0.02);
    inputGain.setCurrentAndTargetValue (gainOfParameter (apvts, "input"));
    outputGain.setCurrentAndTargetValue (gainOfParameter (apvts, "output"));

    gainReductionDb.store (0.0f);
}

void TarvicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The wrapper always hands over max (ins, outs) channels; a shorter buffer is never indexed past its end.
    const auto available = buffer.getNumChannels();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = ins; channel < std::min (outs, available); ++channel)
        buffer.clear (channel, 0, numSamples);

    updateParameters();

    inputGain.setTargetValue (gainOfParameter (apvts, "input"));
    outputGain.setTargetValue (gainOfParameter (apvts, "output"));

    const auto processed = std::min ({ ins, outs, 2, available });
    auto* left = processed >= 1 ? buffer.getWritePointer (0) : nullptr;
    auto* right = processed >= 2 ? buffer.getWritePointer (1) : nullptr;

    const auto halfKnee = kneeDb * 0.5f;
    const auto slope = 1.0f - 1.0f / currentRatio;
    auto blockMaximum = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = inputGain.getNextValue();
        const auto b = outputGain.getNextValue();

        const auto l = left != nullptr ? a * left[i] : 0.0f;
        const auto r = right != nullptr ? a * right[i] : l;

        // A value that is not finite (NaN, or an infinity from the source or from the input gain)
        // never reaches the detector: the peak is taken over the finite values of the frame, and a
        // frame without one gives a peak equal to the envelope, which leaves the envelope as it is.
        const auto magnitudeL = std::abs (l);
        const auto magnitudeR = std::abs (r);
        const auto leftIsFinite = magnitudeL <= std::numeric_limits<float>::max();
        const auto rightIsFinite = magnitudeR <= std::numeric_limits<float>::max();
        const auto peak = leftIsFinite ? (rightIsFinite ? std::max (magnitudeR, magnitudeL) : magnitudeL)
                                       : (rightIsFinite ? magnitudeR : envelope);

        const auto k = peak > envelope ? attackCoeff : releaseCoeff;
        envelope = (peak - envelope) * k + envelope;

        const auto level = envelope > 1.0e-6f ? 20.0f * ::log10f (envelope) : -120.0f;
        const auto overshoot = level - thresholdDb;

        auto gr = 0.0f;

        if (overshoot <= -halfKnee)
            gr = 0.0f;
        else if (overshoot >= halfKnee)
            gr = slope * overshoot;
        else
        {
            const auto intoKnee = halfKnee + overshoot;
            gr = ((intoKnee * intoKnee) * slope) / (2.0f * kneeDb);
        }

        currentGainReductionDb = gr;
        const auto g = ::powf (10.0f, -gr * 0.05f);

        if (left != nullptr)
            left[i] = (g * l) * b;

        if (right != nullptr)
            right[i] = (g * r) * b;

        blockMaximum = gr > blockMaximum ? gr : blockMaximum;
    }

    gainReductionDb.store (blockMaximum);
}

//==============================================================================
bool TarvicAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TarvicAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarvicAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateChunkXml::read (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    StateChunkXml::keepFirstOfRepeatedProperties (tree);

    // More repairs before replaceState takes the tree. A value with a very long exponent is cut
    // to one that the framework's number reader can take. A value that reads as no number (NaN)
    // would pass the range clamp and become the parameter's value: it counts as missing, so the
    // parameter takes its default. And replaceState gives a parameter that no child names a new
    // child without a value, which resets the parameter to its default: appending that child
    // ourselves, with the current value, keeps the value (at the end, in ascending order of id,
    // as replaceState adds them).
    juce::StringArray unnamed;

    for (auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);

        if (withId == nullptr)
            continue;

        auto named = false;

        for (auto child : tree)
        {
            if (child.getProperty ("id").toString() != withId->paramID)
                continue;

            named = true;

            if (! child.hasProperty ("value"))
                continue;

            const auto valueText = child.getProperty ("value").toString();
            const auto safeText = StateChunkXml::withBoundedExponent (valueText);

            if (std::isnan (safeText.getDoubleValue()))
                child.removeProperty ("value", nullptr);
            else if (safeText != valueText)
                child.setProperty ("value", safeText, nullptr);
        }

        if (! named)
            unnamed.add (withId->paramID);
    }

    unnamed.sort (false);

    for (const auto& id : unnamed)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", apvts.getRawParameterValue (id)->load() } }), nullptr);

    apvts.replaceState (tree);
}

//==============================================================================
juce::AudioProcessorEditor* TarvicAudioProcessor::createEditor()
{
    return new TarvicAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvicAudioProcessor();
}
