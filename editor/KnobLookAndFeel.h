#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Draws rotary sliders as the knob bitmap, turned to the slider's position. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KnobLookAndFeel();
    ~KnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** Where the bitmap's pixels land for a rotary area and position; exposed for the drawing tests. */
    static juce::AffineTransform knobTransform (const juce::Image& image, int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle);

protected:
    /** Draws with the given bitmap instead of the embedded one (a null image gives the red ellipse). */
    explicit KnobLookAndFeel (juce::Image bitmap);

private:
    juce::Image knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};
