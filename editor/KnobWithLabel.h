#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** One knob of the editor: the rotary slider, its caption and its link to a parameter.
    Members go in reverse order, so the attachment lets go of the slider before it is destroyed. */
struct KnobWithLabel
{
    KnobWithLabel() = default;

    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (KnobWithLabel)
};
