/*
 * Declares the editor's children, attachments and layout rectangles. Their declaration order sets
 * the order of construction and destruction, which the constructor and destructor rely on. The
 * panel rectangles are written by resized and read by paint.
 */
#pragma once

#include "GainReductionMeter.h"
#include "KnobLookAndFeel.h"
#include "KnobWithLabel.h"
#include "TarvicAudioProcessor.h"

#include <array>
#include <initializer_list>

//==============================================================================
/** The plug-in's 720 by 380 window: four knobs, the ratio buttons and the meter. */
class TarvicAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarvicAudioProcessorEditor (TarvicAudioProcessor&);
    ~TarvicAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct EditorProbe; // lets the tests reach the children and panels

    //==============================================================================
    void setupKnob (KnobWithLabel& knob, const juce::String& parameterID, const juce::String& labelText);
    void refreshKnobs();

    void ratioButtonClicked (int index);
    void ratioParameterChanged (float value);
    void updateRatioButtons (int index);

    void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title) const;
    void layoutKnobRow (juce::Rectangle<int> panel, std::initializer_list<KnobWithLabel*> knobs);

    //==============================================================================
    TarvicAudioProcessor& audioProcessor;

    KnobWithLabel inputKnob;
    KnobWithLabel attackKnob;
    KnobWithLabel releaseKnob;
    KnobWithLabel outputKnob;

    // One button for each ratio index, 0 to 4.
    std::array<juce::TextButton, 5> ratioButtons;
    // Declared after the buttons, so it is destroyed first and its callback never reaches a
    // destroyed button.
    std::unique_ptr<juce::ParameterAttachment> ratioAttachment;

    // Declared after the knobs, so it is destroyed before their sliders; the destructor detaches
    // them from it first.
    KnobLookAndFeel knobLookAndFeel;
    // Initialised from audioProcessor, which must therefore be declared above it.
    GainReductionMeter meter;

    // Set by resized, drawn by paint, and matched by the meter's and buttons' bounds.
    juce::Rectangle<int> compressorPanel;
    juce::Rectangle<int> ratioPanel;
    juce::Rectangle<int> meterPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvicAudioProcessorEditor)
};
