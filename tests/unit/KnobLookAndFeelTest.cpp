/*
 * Checks how the knob look-and-feel places its bitmap and draws it. The static knobTransform maps
 * a square bitmap into a slider's area with a scale, a rotation and a centre. The embedded knob
 * bitmap is checked for its shape and for which way it points. drawRotarySlider is run into
 * transparent images whose pixels are then probed. A look-and-feel given no bitmap falls back to a
 * plain ellipse. The helpers draw with the default juce::Slider rotary angles and find probe
 * points by an angle measured clockwise from straight up.
 */
#include "KnobLookAndFeel.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;

    /** The look-and-feel as it is when the bitmap could not be decoded. */
    struct BitmaplessKnobLookAndFeel : public KnobLookAndFeel
    {
        // The invalid image handed to the base constructor puts the look-and-feel on its no-bitmap
        // path, which the last test expects to draw a red ellipse.
        BitmaplessKnobLookAndFeel() : KnobLookAndFeel (juce::Image()) {}
    };

    juce::Slider::RotaryParameters defaultAngles()
    {
        // A freshly built slider's rotary parameters are the framework defaults, which the first
        // test pins to 1.2π and 2.8π with stopAtEnd set.
        return juce::Slider().getRotaryParameters();
    }

    /** Draws one rotary slider the way the slider's paint does, into a transparent image. */
    juce::Image drawKnob (KnobLookAndFeel& lookAndFeel, int imageWidth, int imageHeight,
                          juce::Rectangle<int> area, float position)
    {
        juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
        juce::Graphics g (image);
        // A default slider is passed only because drawRotarySlider takes one; the position and
        // both angles are given explicitly in the call.
        juce::Slider slider;
        const auto angles = defaultAngles();
        lookAndFeel.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position,
                                      angles.startAngleRadians, angles.endAngleRadians, slider);
        return image;
    }

    /** The brightest pixel around a point: the pointer line is only a few pixels wide when scaled down. */
    float brightnessNear (const juce::Image& image, juce::Point<float> p)
    {
        auto brightest = 0.0f;

        // Samples the 3 by 3 block around the rounded point, so a thin pointer counts even if it
        // misses the exact pixel; transparent pixels give brightness 0.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                brightest = std::max (brightest, image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy)
                                                     .getBrightness());

        return brightest;
    }

    /** The point at a distance from a centre in the direction of an angle measured clockwise from straight up. */
    juce::Point<float> along (juce::Point<float> centre, double angle, float distance)
    {
        // Screen y grows downward, hence -cos: angle 0 points up and π/2 to the right, so angle π
        // at 150 from (256, 256) gives (256, 406).
        return centre + juce::Point<float> (static_cast<float> (std::sin (angle)), static_cast<float> (-std::cos (angle))) * distance;
    }

    bool isTransparent (const juce::Image& image)
    {
        // Returns false at the first pixel with any alpha; an image with no pixels counts as
        // transparent.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
} // namespace

//==============================================================================
TEST (KnobLookAndFeel, SliderDefaultsAreTheAnglesTheKnobIsDrawnFor)
{
    const auto angles = defaultAngles();
    // These are 1.2π and 2.8π, so a full sweep turns the pointer through 1.6π.
    EXPECT_FLOAT_EQ (angles.startAngleRadians, 3.7699115f);
    EXPECT_FLOAT_EQ (angles.endAngleRadians, 8.796459f);
    EXPECT_TRUE (angles.stopAtEnd);
}

TEST (KnobLookAndFeel, TransformScalesRotatesAndCentresTheBitmapInTheReducedArea)
{
    struct Case
    {
        juce::Rectangle<int> area;
        float position;
        // Expected rotation is the slider angle plus π, since the bare bitmap points down:
        // position 0.5 gives 1.2 + 0.5 × 1.6 + 1 = 3.0.
        double rotation;     // in multiples of pi
        // The expected scale is the shorter side of the area shrunk by 4 on each side, divided by
        // the bitmap width: 102 by 146 gives 94 / 512 = 0.18359375.
        float scale;
        // The expected centre is that of the shrunk area, whose sides stop at zero: {3, 5, 100, 6}
        // gives a 92 by 0 box at (7, 9), so (53, 9) with scale 0.
        juce::Point<float> centre;
    };

    const Case cases[] = {
        { { 0, 0, 102, 146 }, 0.0f, 2.2, 0.18359375f, { 51.0f, 73.0f } },  // the editor's knobs
        { { 0, 0, 102, 146 }, 0.5f, 3.0, 0.18359375f, { 51.0f, 73.0f } },
        { { 0, 0, 102, 146 }, 1.0f, 3.8, 0.18359375f, { 51.0f, 73.0f } },
        { { 10, 20, 300, 100 }, 0.5f, 3.0, 92.0f / 512.0f, { 160.0f, 70.0f } }, // wide: the height decides
        { { 0, 0, 50, 200 }, 0.25f, 2.6, 42.0f / 512.0f, { 25.0f, 100.0f } },   // tall: the width decides
        { { 0, 0, 8, 100 }, 0.5f, 3.0, 0.0f, { 4.0f, 50.0f } },                 // 8 pixels or less: nothing shows
        { { 3, 5, 100, 6 }, 0.5f, 3.0, 0.0f, { 53.0f, 9.0f } },
        { { 0, 0, 8, 8 }, 1.0f, 3.8, 0.0f, { 4.0f, 4.0f } },
        { { 0, 0, 0, 0 }, 0.0f, 2.2, 0.0f, { 4.0f, 4.0f } },
    };

    // A transparent bitmap the size of the embedded one is enough here, because every expected
    // value depends only on its dimensions.
    const juce::Image bitmap (juce::Image::ARGB, 512, 512, true);
    const auto angles = defaultAngles();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.area.toString() + " at " + juce::String (c.position));

        const auto t = KnobLookAndFeel::knobTransform (bitmap, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(),
                                                       c.position, angles.startAngleRadians, angles.endAngleRadians);

        // The linear part should be scale × [cos −sin; sin cos]; when the scale is 0, all four
        // entries must be 0.
        const auto cosine = static_cast<float> (c.scale * std::cos (c.rotation * pi));
        const auto sine = static_cast<float> (c.scale * std::sin (c.rotation * pi));
        EXPECT_NEAR (t.mat00, cosine, 1.0e-6f);
        EXPECT_NEAR (t.mat01, -sine, 1.0e-6f);
        EXPECT_NEAR (t.mat10, sine, 1.0e-6f);
        EXPECT_NEAR (t.mat11, cosine, 1.0e-6f);

        // Mapping the bitmap's centre onto the expected point pins the translation as well.
        const auto centre = juce::Point<float> (256.0f, 256.0f).transformedBy (t);
        EXPECT_NEAR (centre.x, c.centre.x, 1.0e-4f);
        EXPECT_NEAR (centre.y, c.centre.y, 1.0e-4f);
    }
}

TEST (KnobLookAndFeel, ScaleFollowsTheBitmapWidth)
{
    const juce::Image narrow (juce::Image::ARGB, 128, 256, true);
    const auto angles = defaultAngles();
    // A 128 by 256 bitmap: the scale takes the width, 94 / 128, and the point that must land on
    // (51, 73) is its own centre, (64, 128).
    const auto t = KnobLookAndFeel::knobTransform (narrow, 0, 0, 102, 146, 0.5f, angles.startAngleRadians, angles.endAngleRadians);

    // The length of the first column is the scale, whatever the rotation.
    EXPECT_NEAR (std::hypot (t.mat00, t.mat10), 94.0f / 128.0f, 1.0e-6f);
    const auto centre = juce::Point<float> (64.0f, 128.0f).transformedBy (t);
    EXPECT_NEAR (centre.x, 51.0f, 1.0e-4f);
    EXPECT_NEAR (centre.y, 73.0f, 1.0e-4f);
}

//==============================================================================
TEST (KnobLookAndFeel, EmbeddedBitmapIsASquareImageWithAlphaInsideItsInscribedCircle)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::knob_png, BinaryData::knob_pngSize);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 512);
    EXPECT_EQ (image.getHeight(), 512);
    EXPECT_TRUE (image.hasAlphaChannel());

    const auto size = image.getWidth();
    const auto radius = size * 0.5f;
    int pixelsOutsideCircle = 0, visibleOutsideCircle = 0;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // A pixel lies outside the inscribed circle when its centre is more than 256 from
            // (256, 256), as the corners do.
            if (juce::Point<float> (x + 0.5f, y + 0.5f).getDistanceFrom ({ radius, radius }) > radius)
            {
                ++pixelsOutsideCircle;

                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++visibleOutsideCircle;
            }
        }
    }

    EXPECT_GT (pixelsOutsideCircle, 0);
    EXPECT_EQ (visibleOutsideCircle, 0);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (size - 1, size - 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (size / 2, size / 2).getAlpha(), 255);
}

TEST (KnobLookAndFeel, UnrotatedBitmapPointsStraightDown)
{
    const auto image = juce::ImageCache::getFromMemory (BinaryData::knob_png, BinaryData::knob_pngSize);
    ASSERT_TRUE (image.isValid());

    const juce::Point<float> centre (256.0f, 256.0f);
    // Angle π is straight down, so the bright pointer must lie there, while up, the sides, and 36°
    // either side of down stay dark.
    EXPECT_GT (brightnessNear (image, along (centre, pi, 150.0f)), 0.8f);

    for (const auto other : { 0.0, 0.5 * pi, 1.5 * pi, 0.8 * pi, 1.2 * pi })
        EXPECT_LT (brightnessNear (image, along (centre, other, 150.0f)), 0.45f) << other;
}

//==============================================================================
TEST (KnobLookAndFeel, PointerFollowsTheSliderPosition)
{
    KnobLookAndFeel lookAndFeel;
    const juce::Point<float> centre (51.0f, 73.0f);
    const auto angles = defaultAngles();

    for (const auto position : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (position);
        const auto image = drawKnob (lookAndFeel, 102, 146, { 0, 0, 102, 146 }, position);
        // The drawn pointer lies at the plain slider angle, because the transform's extra
        // half-turn cancels the bitmap's downward pointer; position 0 gives 1.2π, down and to the
        // left.
        const double pointerAngle = angles.startAngleRadians + position * (angles.endAngleRadians - angles.startAngleRadians);

        // 30 pixels from the centre lies well inside the knob's radius of 47, on the pointer line.
        EXPECT_GT (brightnessNear (image, along (centre, pointerAngle, 30.0f)), 0.75f);

        for (const auto offset : { 0.5 * pi, pi, 1.5 * pi, 0.25 * pi, -0.25 * pi })
            EXPECT_LT (brightnessNear (image, along (centre, pointerAngle + offset, 30.0f)), 0.45f) << offset;
    }
}

TEST (KnobLookAndFeel, BitmapFillsTheReducedAreaCentredAndNoMore)
{
    KnobLookAndFeel lookAndFeel;
    // The 102 by 146 area shrinks to 94 by 138, so the knob is 94 across about (51, 73).
    const auto image = drawKnob (lookAndFeel, 102, 146, { 0, 0, 102, 146 }, 0.3f);

    // 94 pixels across about (51, 73): opaque within, nothing beyond the knob's radius of 47.
    EXPECT_EQ (image.getPixelAt (51, 73).getAlpha(), 255);

    for (const auto angle : { 0.0, 0.5 * pi, pi, 1.5 * pi, 0.25 * pi, 1.25 * pi })
    {
        SCOPED_TRACE (angle);
        const auto inside = along ({ 51.0f, 73.0f }, angle, 40.0f);
        const auto outside = along ({ 51.0f, 73.0f }, angle, 49.0f);
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (inside.x), juce::roundToInt (inside.y)).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (outside.x), juce::roundToInt (outside.y)).getAlpha(), 0);
    }

    // Both points are 53 from the centre: inside the area but beyond the radius of 47.
    EXPECT_EQ (image.getPixelAt (51, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (51, 126).getAlpha(), 0);
}

TEST (KnobLookAndFeel, AreasOfEightPixelsOrLessDrawNothing)
{
    KnobLookAndFeel lookAndFeel;

    // Each of these areas has a side that shrinks to zero or less, which gives scale 0: 8 by 40
    // becomes 0 by 32, and 3 by 40 stops at 0 as well.
    for (const auto area : { juce::Rectangle<int> (2, 2, 8, 40), juce::Rectangle<int> (2, 2, 40, 8),
                             juce::Rectangle<int> (2, 2, 8, 8), juce::Rectangle<int> (2, 2, 3, 40) })
    {
        SCOPED_TRACE (area.toString());
        EXPECT_TRUE (isTransparent (drawKnob (lookAndFeel, 48, 48, area, 0.5f)));
    }

    // A 40 by 40 area shrinks to 32 and does draw something, which shows the transparency checks
    // above can fail.
    EXPECT_FALSE (isTransparent (drawKnob (lookAndFeel, 48, 48, { 2, 2, 40, 40 }, 0.5f)));
}

//==============================================================================
TEST (KnobLookAndFeel, WithoutBitmapDrawsARedEllipseOverTheWholeArea)
{
    BitmaplessKnobLookAndFeel lookAndFeel;
    const juce::Rectangle<int> area (3, 5, 40, 20);
    // The ellipse fills the whole area without the 4-pixel reduction: x from 3 to 43 and y from 5
    // to 25, centred on (23, 15).
    const auto reference = drawKnob (lookAndFeel, 48, 32, area, 0.0f);

    const juce::Colour red (0xffff0000);
    EXPECT_EQ (reference.getPixelAt (23, 15), red);
    EXPECT_EQ (reference.getPixelAt (4, 15), red);   // the unreduced area: the ellipse reaches x = 3
    EXPECT_EQ (reference.getPixelAt (41, 14), red);
    EXPECT_EQ (reference.getPixelAt (23, 6), red);
    EXPECT_EQ (reference.getPixelAt (23, 23), red);
    // The area's corners lie outside the ellipse and stay transparent, as do points just past its
    // edges.
    EXPECT_EQ (reference.getPixelAt (3, 5).getAlpha(), 0);
    EXPECT_EQ (reference.getPixelAt (42, 24).getAlpha(), 0);
    EXPECT_EQ (reference.getPixelAt (1, 15).getAlpha(), 0);
    EXPECT_EQ (reference.getPixelAt (23, 26).getAlpha(), 0);

    // The same at every position.
    for (const auto position : { 0.5f, 1.0f })
    {
        // Without a bitmap, position plays no part, so each pixel must match the drawing at
        // position 0.
        const auto image = drawKnob (lookAndFeel, 48, 32, area, position);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y << " at " << position;
    }
}
