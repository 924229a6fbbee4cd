#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the Tarvic bundle built in this tree the way a host does, through JUCE's VST3 hosting. */
namespace HostPlugin
{
    inline juce::File bundle() { return juce::File (TARVIC_VST3_BUNDLE); }

    /** The bundle's one plug-in description (an empty one when the bundle does not load). */
    inline juce::PluginDescription description()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    /** A new instance, or null with the reason in errorMessage. */
    inline std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize, juce::String* errorMessage = nullptr)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (description(), sampleRate, blockSize, error);

        if (errorMessage != nullptr)
            *errorMessage = error;

        return instance;
    }
} // namespace HostPlugin
