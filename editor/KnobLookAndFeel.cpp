/*
 * Draws each rotary slider as one bitmap, turned to the slider's position. By default the bitmap
 * is the embedded knob image, and the protected constructor swaps in another one. knobTransform
 * holds all the geometry, so drawing and the tests share it. An invalid image falls back to a
 * filled red ellipse.
 */
#include "KnobLookAndFeel.h"

#include <BinaryData.h>

KnobLookAndFeel::KnobLookAndFeel()
{
    knobImage = juce::ImageCache::getFromMemory (BinaryData::knob_png, BinaryData::knob_pngSize);
}

KnobLookAndFeel::KnobLookAndFeel (juce::Image bitmap)
    : knobImage (std::move (bitmap))
{
}

KnobLookAndFeel::~KnobLookAndFeel() = default;

juce::AffineTransform KnobLookAndFeel::knobTransform (const juce::Image& image, int x, int y, int width, int height,
                                                      float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    // Half a turn is added to the slider's angle. For example, with start -2.4, end 2.4 and
    // position 0.5, the bitmap turns by pi.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle) + juce::MathConstants<float>::pi;
    const auto imageWidth = static_cast<float> (image.getWidth());
    const auto imageHeight = static_cast<float> (image.getHeight());
    // The scale comes from the image's width alone, fitting it to the smaller side of the area
    // inset by 4 px.
    const auto scale = std::min (bounds.getWidth(), bounds.getHeight()) / imageWidth;

    // The order matters: centre the image on the origin, scale and rotate about that centre, then
    // move it to the area's centre.
    return juce::AffineTransform::translation (-imageWidth * 0.5f, -imageHeight * 0.5f)
        .scaled (scale)
        .rotated (angle)
        .translated (bounds.getX() + bounds.getWidth() * 0.5f, bounds.getY() + bounds.getHeight() * 0.5f);
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider&)
{
    if (! knobImage.isValid())
    {
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse (juce::Rectangle<int> (x, y, width, height).toFloat());
        return;
    }

    g.drawImageTransformed (knobImage,
                            knobTransform (knobImage, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle),
                            false);
}
