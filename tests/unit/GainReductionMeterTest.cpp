#include "EditorFonts.h"
#include "EditorProbe.h"
#include "GainReductionMeter.h"
#include "TarvicAudioProcessor.h"
#include "support/SystemMessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <vector>

namespace
{
    const juce::Colour bodyColour { 0xff1b1b1e };
    const juce::Colour outlineColour { 0xff3a3a40 };
    const juce::Colour faceColour { 0xffe9e2cf };
    const juce::Colour arcColour { 0xff8a8478 };
    const juce::Colour markColour { 0xff3a3a32 };
    const juce::Colour hotMarkColour { 0xffb23a2a };
    const juce::Colour captionColour { 0xff707064 };
    const juce::Colour needleColour { 0xff202024 };

    // The worked geometry of a 216 by 312 meter.
    constexpr float cx = 108.0f, cy = 206.84f, radius = 113.68f;

    juce::Point<float> onScale (float angle, float distance)
    {
        return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
    }

    float angleOf (float db)
    {
        return 0.8f - db * 1.6f / 20.0f;
    }

    /** Loads each value into the processor and lets the meter take one tick on it. */
    void tickThrough (TarvicAudioProcessor& processor, GainReductionMeter& meter, std::initializer_list<float> targets)
    {
        for (const auto target : targets)
        {
            processor.gainReductionDb.store (target);
            meter.tick();
        }
    }

    juce::Image render (GainReductionMeter& meter, int width = 216, int height = 312)
    {
        meter.setSize (width, height);
        juce::Image image (juce::Image::ARGB, std::max (1, width), std::max (1, height), true);
        juce::Graphics g (image);
        meter.paint (g);
        return image;
    }

    juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt (static_cast<int> (std::floor (p.x)), static_cast<int> (std::floor (p.y)));
    }

    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
    }

    /** Whether a pixel next to a point has the colour: thin antialiased lines cover whole pixels only
        close to their centre line. */
    bool hasColourNear (const juce::Image& image, juce::Point<float> p, juce::Colour colour, int tolerance = 6)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (channelDistance (pixelAt (image, p + juce::Point<float> ((float) dx, (float) dy)), colour) <= tolerance)
                    return true;

        return false;
    }

    /** How much of a colour a pixel next to a point shows over the face, for lines of a single pixel's
        width, which never cover a pixel whole: the largest fraction among the pixels around the point
        whose colour is a blend of the face and that colour. */
    float largestBlendNear (const juce::Image& image, juce::Point<float> p, juce::Colour colour)
    {
        auto largest = 0.0f;

        for (int dy = -1; dy <= 1; ++dy)
        {
            for (int dx = -1; dx <= 1; ++dx)
            {
                const auto pixel = pixelAt (image, p + juce::Point<float> ((float) dx, (float) dy));
                const auto fraction = (float) (faceColour.getRed() - pixel.getRed()) / (float) (faceColour.getRed() - colour.getRed());
                const auto blend = faceColour.interpolatedWith (colour, juce::jlimit (0.0f, 1.0f, fraction));

                if (channelDistance (pixel, blend) <= 6)
                    largest = std::max (largest, fraction);
            }
        }

        return largest;
    }

    /** Counts the pixels near a line segment that differ from the segment drawn alone on the face,
        among those whose centres lie between two distances from the meter's centre. */
    int countMismatchesAlongLine (const juce::Image& image, juce::Line<float> line, float thickness, juce::Colour colour,
                                  float fromRadius, float toRadius)
    {
        juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (reference);
            g.fillAll (faceColour);
            g.setColour (colour);
            g.drawLine (line, thickness);
        }

        const auto area = juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (thickness + 4.0f).getSmallestIntegerContainer();
        juce::Point<float> nearest;
        int mismatches = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const juce::Point<float> centre (x + 0.5f, y + 0.5f);
                const auto distance = centre.getDistanceFrom ({ cx, cy });

                if (distance < fromRadius || distance > toRadius || line.getDistanceFromPoint (centre, nearest) > thickness * 0.5f + 2.5f)
                    continue;

                if (channelDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > 3)
                    ++mismatches;
            }
        }

        return mismatches;
    }

    /** Draws a text the way the meter's layout promises, over the face colour. */
    juce::Image referenceText (const juce::String& text, juce::Rectangle<int> box, juce::Colour colour, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 216, 312, true);
        juce::Graphics g (image);
        g.fillAll (faceColour);
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, box, juce::Justification::centred, true);
        return image;
    }

    int countInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        int ink = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), faceColour) > 40)
                    ++ink;

        return ink;
    }

    /** Runs the message loop for a while, delivering the timers' callbacks. */
    void runMessageLoop (int milliseconds, std::function<bool()> until = [] { return false; })
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end && ! until())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    /** Takes the place of a component's cached image, which the framework tells of every repaint
        asked of the component: records the time of each one that covers the whole component. */
    struct RepaintRecorder : public juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::Component& c) : component (c) {}

        void paint (juce::Graphics&) override {}
        void releaseResources() override {}

        bool invalidateAll() override
        {
            times.push_back (juce::Time::getMillisecondCounterHiRes());
            return false;
        }

        bool invalidate (const juce::Rectangle<int>& area) override
        {
            if (area.contains (component.getLocalBounds()))
                times.push_back (juce::Time::getMillisecondCounterHiRes());

            return false;
        }

        juce::Component& component;
        std::vector<double> times;
    };

    /** A visible meter of the editor's size whose whole-area repaints are recorded. */
    RepaintRecorder& recordRepaints (GainReductionMeter& meter)
    {
        meter.setSize (216, 312);
        meter.setVisible (true);
        auto* recorder = new RepaintRecorder (meter);
        meter.setCachedComponentImage (recorder);
        recorder->times.clear(); // the framework repaints a component when it gets a new cached image
        return *recorder;
    }

    //==============================================================================
    struct GainReductionMeterTest : public ::testing::Test
    {
        TarvicAudioProcessor processor;
        GainReductionMeter meter { processor };
    };
} // namespace

//==============================================================================
TEST_F (GainReductionMeterTest, EasesUpByHalfAndDownByFifteenPercentPerTick)
{
    struct Step
    {
        float target, expected;
    };

    const std::vector<std::vector<Step>> sequences {
        { { 10.0f, 5.0f }, { 10.0f, 7.5f }, { 10.0f, 8.75f }, { 10.0f, 9.375f } },
        { { 40.0f, 20.0f }, { 0.0f, 17.0f }, { 0.0f, 14.45f }, { 0.0f, 12.2825f } },
        { { 30.0f, 15.0f }, { 30.0f, 22.5f }, { 30.0f, 26.25f } },
        { { 60.0f, 30.0f }, { 0.0f, 25.5f }, { 0.0f, 21.675f }, { 0.0f, 18.42375f } },
        { { 10.0f, 5.0f }, { 5.0f, 5.0f }, { 5.0f, 5.0f } },  // equal: unchanged
        { { 0.0f, 0.0f }, { 0.0f, 0.0f } },
        { { -4.0f, -0.6f }, { 0.0f, -0.3f } },                 // negative values are eased like any other
    };

    for (size_t i = 0; i < sequences.size(); ++i)
    {
        TarvicAudioProcessor freshProcessor;
        GainReductionMeter freshMeter (freshProcessor);
        EXPECT_EQ (freshMeter.getDisplayedDb(), 0.0f);

        for (size_t step = 0; step < sequences[i].size(); ++step)
        {
            tickThrough (freshProcessor, freshMeter, { sequences[i][step].target });
            EXPECT_FLOAT_EQ (freshMeter.getDisplayedDb(), sequences[i][step].expected) << "sequence " << i << ", tick " << step + 1;
        }
    }
}

TEST_F (GainReductionMeterTest, EveryTickRepaintsTheWholeMeterAlsoWhenTheValueStandsStill)
{
    auto& repaints = recordRepaints (meter);

    // At rest on 0 dB, rising, settled on a value the processor keeps holding, and back at rest.
    const float targets[] { 0.0f, 0.0f, 10.0f, 10.0f, 5.0f, 5.0f, 5.0f, 0.0f };
    size_t ticks = 0;

    for (const auto target : targets)
    {
        const auto before = meter.getDisplayedDb();
        tickThrough (processor, meter, { target });
        ++ticks;
        EXPECT_EQ (repaints.times.size(), ticks) << "tick " << ticks << " from " << before << " to " << meter.getDisplayedDb();
    }

    // Many ticks on a value that no longer moves: one repaint each.
    tickThrough (processor, meter, { 0.0f, 0.0f, 0.0f });
    const auto settled = meter.getDisplayedDb();

    for (int i = 0; i < 10; ++i)
        tickThrough (processor, meter, { settled });

    EXPECT_EQ (meter.getDisplayedDb(), settled);
    EXPECT_EQ (repaints.times.size(), ticks + 13);
}

TEST_F (GainReductionMeterTest, EqualValueLeavesTheDisplayExactlyUnchanged)
{
    tickThrough (processor, meter, { 10.0f, 10.0f, 10.0f });
    const auto settled = meter.getDisplayedDb();
    tickThrough (processor, meter, { settled, settled });
    EXPECT_EQ (meter.getDisplayedDb(), settled);
}

TEST_F (GainReductionMeterTest, FallsBelowOneDecibelFirstOnTheNineteenthTickFromTwenty)
{
    tickThrough (processor, meter, { 40.0f });
    ASSERT_EQ (meter.getDisplayedDb(), 20.0f);

    processor.gainReductionDb.store (0.0f);

    for (int tick = 1; tick <= 18; ++tick)
    {
        meter.tick();
        ASSERT_GE (meter.getDisplayedDb(), 1.0f) << "tick " << tick;
    }

    meter.tick();
    EXPECT_NEAR (meter.getDisplayedDb(), 0.912f, 0.0005f);
}

TEST_F (GainReductionMeterTest, NonFiniteValuesAreReadAsNoReduction)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (const auto bad : { nan, inf, -inf })
    {
        SCOPED_TRACE (bad);
        TarvicAudioProcessor freshProcessor;
        GainReductionMeter freshMeter (freshProcessor);

        tickThrough (freshProcessor, freshMeter, { 20.0f });
        ASSERT_EQ (freshMeter.getDisplayedDb(), 10.0f);

        // Eased towards 0 dB while the value is not finite...
        tickThrough (freshProcessor, freshMeter, { bad });
        EXPECT_FLOAT_EQ (freshMeter.getDisplayedDb(), 8.5f);
        tickThrough (freshProcessor, freshMeter, { bad });
        EXPECT_FLOAT_EQ (freshMeter.getDisplayedDb(), 7.225f);

        // ...and following the processor again as soon as it is.
        tickThrough (freshProcessor, freshMeter, { 10.0f });
        EXPECT_FLOAT_EQ (freshMeter.getDisplayedDb(), 8.6125f);

        // Straight from rest, a non-finite value leaves the needle at rest.
        TarvicAudioProcessor otherProcessor;
        GainReductionMeter otherMeter (otherProcessor);
        tickThrough (otherProcessor, otherMeter, { bad, bad, bad });
        EXPECT_EQ (otherMeter.getDisplayedDb(), 0.0f);
        EXPECT_TRUE (hasColourNear (render (otherMeter), onScale (0.8f, 60.0f), needleColour));
    }
}

//==============================================================================
TEST_F (GainReductionMeterTest, BodyOutlineAndFaceFillTheirRectangles)
{
    const auto image = render (meter);

    struct Probe
    {
        int x, y;
        juce::Colour colour;
    };

    const Probe probes[] = {
        { 0, 150, outlineColour }, { 215, 150, outlineColour }, { 108, 0, outlineColour }, { 108, 311, outlineColour },
        { 2, 150, bodyColour }, { 213, 150, bodyColour }, { 108, 2, bodyColour }, { 108, 309, bodyColour },
        { 9, 150, bodyColour }, { 206, 150, bodyColour }, { 108, 9, bodyColour }, { 108, 302, bodyColour },
        { 10, 150, faceColour }, { 205, 150, faceColour }, { 108, 10, faceColour }, { 108, 301, faceColour },
        { 12, 12, faceColour }, { 203, 12, faceColour }, { 12, 299, faceColour }, { 203, 299, faceColour },
    };

    for (const auto& p : probes)
        EXPECT_LE (channelDistance (image.getPixelAt (p.x, p.y), p.colour), 1) << p.x << ", " << p.y;

    // Rounded corners: the editor shows through.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (215, 311).getAlpha(), 0);
    EXPECT_NE (image.getPixelAt (10, 10), faceColour);
}

TEST_F (GainReductionMeterTest, ArcSpansTheScaleAroundTheWorkedCentre)
{
    tickThrough (processor, meter, { 5.0f });  // needle at 2.5 dB, clear of the probes
    const auto image = render (meter);

    for (const auto angle : { 0.6f, 0.2f, -0.2f, -0.6f, 0.78f, -0.78f })
    {
        SCOPED_TRACE (angle);
        EXPECT_GT (largestBlendNear (image, onScale (angle, radius), arcColour), 0.45f);
        EXPECT_EQ (pixelAt (image, onScale (angle, radius + 3.0f)), faceColour);
    }

    // The arc ends at +-0.8 rad: the 0 dB and 20 dB marks end on it, and nothing lies beyond.
    for (const auto angle : { 0.9f, -0.9f, 1.0f, -1.0f })
        for (const auto distance : { radius - 3.0f, radius, radius + 3.0f })
            EXPECT_FALSE (hasColourNear (image, onScale (angle, distance), arcColour, 60)) << angle << " at " << distance;
}

TEST_F (GainReductionMeterTest, MarksStandInsideTheArcInTheirColours)
{
    tickThrough (processor, meter, { 5.0f });  // needle at 2.5 dB, between the marks
    const auto image = render (meter);

    struct Mark
    {
        float db, length, thickness;
        juce::Colour colour;
    };

    const Mark marks[] = {
        { 0.0f, 9.0f, 2.0f, markColour },
        { 5.0f, 6.0f, 1.0f, markColour },
        { 10.0f, 9.0f, 2.0f, markColour },
        { 15.0f, 6.0f, 1.0f, hotMarkColour },
        { 20.0f, 9.0f, 2.0f, hotMarkColour },
    };

    for (const auto& m : marks)
    {
        SCOPED_TRACE (m.db);
        const auto a = angleOf (m.db);
        const juce::Line<float> mark (onScale (a, radius - m.length), onScale (a, radius));

        // Up to the arc's own pixels, the mark is exactly that segment on the face.
        EXPECT_EQ (countMismatchesAlongLine (image, mark, m.thickness, m.colour, 0.0f, radius - 1.5f), 0);
    }

    // The worked 0 dB and 10 dB marks.
    EXPECT_TRUE (hasColourNear (image, { 183.09f, 133.91f }, markColour));
    EXPECT_TRUE (hasColourNear (image, { 189.0f, 128.2f }, markColour));
    EXPECT_EQ (image.getPixelAt (107, 94), markColour);
    EXPECT_EQ (image.getPixelAt (108, 101), markColour);
    EXPECT_EQ (image.getPixelAt (108, 104), faceColour);
}

TEST_F (GainReductionMeterTest, NumbersAndCaptionSitInTheirBoxes)
{
    tickThrough (processor, meter, { 5.0f });  // needle at 2.5 dB, clear of the numbers
    const auto image = render (meter);

    struct Text
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Colour colour;
        juce::Font font;
    };

    const Text texts[] = {
        { "0", { 161, 135, 24, 14 }, markColour, makeFont (10.0f) },
        { "10", { 96, 108, 24, 14 }, markColour, makeFont (10.0f) },
        { "20", { 30, 135, 24, 14 }, markColour, makeFont (10.0f) },  // dark beside its red mark
        { "GAIN REDUCTION  (dB)", { 10, 284, 196, 14 }, captionColour, makeFont (10.0f, juce::Font::bold) },
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        const auto reference = referenceText (t.text, t.box, t.colour, t.font);
        ASSERT_GT (countInk (reference, t.box), 10) << "no font to draw with";
        EXPECT_EQ (countDifferences (image, reference, t.box), 0);
    }

    // A number one pixel off its box does not match.
    const auto shifted = referenceText ("10", { 97, 108, 24, 14 }, markColour, makeFont (10.0f));
    EXPECT_GT (countDifferences (image, shifted, { 96, 108, 24, 14 }), 0);
}

//==============================================================================
TEST_F (GainReductionMeterTest, NeedleAtRestPointsAtZeroFromThePivot)
{
    const auto image = render (meter);

    for (const auto distance : { 20.0f, 50.0f, 80.0f, 100.0f, 111.0f })
        EXPECT_TRUE (hasColourNear (image, onScale (0.8f, distance), needleColour)) << distance;

    EXPECT_TRUE (hasColourNear (image, { 189.0f, 128.2f }, needleColour));
    EXPECT_EQ (pixelAt (image, onScale (0.8f, radius + 3.0f)), faceColour);

    // From outside the pivot up to the numbers (which it crosses) it is exactly the worked segment, 2.2 thick.
    EXPECT_EQ (countMismatchesAlongLine (image, { 108.0f, 206.84f, 189.55f, 127.64f }, 2.2f, needleColour, 6.0f, 75.0f), 0);

    // Pivot: the box (104, 202.84, 8, 8).
    for (const auto& inside : { juce::Point<int> (105, 206), juce::Point<int> (108, 203), juce::Point<int> (108, 209),
                                juce::Point<int> (110, 208), juce::Point<int> (105, 205) })
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), needleColour) << inside.toString();

    for (const auto& outside : { juce::Point<int> (102, 206), juce::Point<int> (108, 212), juce::Point<int> (108, 201),
                                 juce::Point<int> (104, 211), juce::Point<int> (113, 211) })
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y), faceColour) << outside.toString();
}

TEST_F (GainReductionMeterTest, NeedleIsClampedToTheScale)
{
    struct Case
    {
        std::vector<float> targets;
        float displayed, needleDb;
    };

    const Case cases[] = {
        { {}, 0.0f, 0.0f },
        { { 20.0f }, 10.0f, 10.0f },
        { { 30.0f }, 15.0f, 15.0f },
        { { 30.0f, 30.0f }, 22.5f, 20.0f },                 // past 20 dB the needle stops on the mark
        { { 30.0f, 30.0f, 30.0f }, 26.25f, 20.0f },
        { { 60.0f, 0.0f }, 25.5f, 20.0f },
        { { 60.0f, 0.0f, 0.0f }, 21.675f, 20.0f },
        { { 60.0f, 0.0f, 0.0f, 0.0f }, 18.42375f, 18.42375f }, // and leaves it on the third tick down
        { { -5.0f }, -0.75f, 0.0f },                        // negative: on the 0 dB mark
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.displayed);
        TarvicAudioProcessor freshProcessor;
        GainReductionMeter freshMeter (freshProcessor);

        for (const auto target : c.targets)
            tickThrough (freshProcessor, freshMeter, { target });

        ASSERT_FLOAT_EQ (freshMeter.getDisplayedDb(), c.displayed);
        const auto image = render (freshMeter);
        const auto a = angleOf (c.needleDb);

        for (const auto distance : { 30.0f, 60.0f, 90.0f })
            EXPECT_TRUE (hasColourNear (image, onScale (a, distance), needleColour)) << distance;

        EXPECT_EQ (countMismatchesAlongLine (image, { { cx, cy }, onScale (a, radius) }, 2.2f, needleColour, 6.0f, 75.0f), 0);

        for (const auto offset : { -0.8f, -0.4f, 0.4f, 0.8f })
            EXPECT_EQ (pixelAt (image, onScale (a + offset, 60.0f)), faceColour) << offset;

        // Nothing drawn where the unclamped value would point.
        if (c.displayed != c.needleDb)
        {
            EXPECT_EQ (pixelAt (image, onScale (angleOf (c.displayed), 60.0f)), faceColour);
        }
    }
}

TEST_F (GainReductionMeterTest, FaceWithoutAreaIsStillDrawnFromTheSameFormulas)
{
    struct Case
    {
        int width, height;
        juce::Point<int> pivot;
    };

    const Case cases[] = {
        { 0, 0, { 10, 4 } },       // no face: r = 0, centre (10, 4)
        { 20, 20, { 10, 4 } },
        { 400, 15, { 200, 4 } },
        { 15, 400, { 10, 194 } },  // r = 0 as the width decides; cy = 380 * 0.5 + 10 - 6
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        meter.setSize (c.width, c.height);
        juce::Image image (juce::Image::ARGB, std::max (c.width, 24), std::max (c.height, 24), true);
        juce::Graphics g (image);
        meter.paint (g);
        EXPECT_EQ (image.getPixelAt (c.pivot.x, c.pivot.y), needleColour);
    }
}

//==============================================================================
TEST (GainReductionMeterTimer, TicksOnTheMessageThreadWhileAlive)
{
    TarvicAudioProcessor processor;
    GainReductionMeter meter (processor);
    processor.gainReductionDb.store (10.0f);

    runMessageLoop (5000, [&] { return meter.getDisplayedDb() != 0.0f; });

    const auto displayed = meter.getDisplayedDb();
    EXPECT_TRUE (displayed == 5.0f || displayed == 7.5f || displayed == 8.75f || displayed >= 9.375f) << displayed;
}

TEST (GainReductionMeterTimer, NoTickReachesADestroyedMeter)
{
    TarvicAudioProcessor processor;
    processor.gainReductionDb.store (10.0f);

    // The meter lives in storage of the test's own, which is scribbled over once it is destroyed:
    // a timer still registered would then call through garbage and crash.
    alignas (GainReductionMeter) unsigned char storage[sizeof (GainReductionMeter)];
    auto* meter = new (storage) GainReductionMeter (processor);

    runMessageLoop (5000, [&] { return meter->getDisplayedDb() != 0.0f; });
    ASSERT_NE (meter->getDisplayedDb(), 0.0f);

    meter->~GainReductionMeter();
    std::fill (std::begin (storage), std::end (storage), (unsigned char) 0xa5);

    runMessageLoop (200);
    SUCCEED();
}

// The tick rate, measured through the message loop: the time between the meter's repaints, which
// it asks for on every tick. A timer can be late when the machine is busy, and a late tick makes
// the next interval short, but the late and short ones pair up: the median interval stays at the
// period (33 ms at 30 Hz) while 24 Hz gives 41 ms and 60 Hz 16 ms. The period itself is read too.
TEST (GainReductionMeterTimer, TicksAt30Hz)
{
    TarvicAudioProcessor processor;
    GainReductionMeter meter (processor);
    EXPECT_EQ (EditorProbe::meterTimerInterval (meter), 1000 / 30);

    auto& repaints = recordRepaints (meter);
    constexpr size_t numIntervals = 31;

    runMessageLoop (6000, [&] { return repaints.times.size() > numIntervals; });
    ASSERT_GT (repaints.times.size(), numIntervals) << "too few ticks in 6 s";

    std::vector<double> intervals;

    for (size_t i = 1; i <= numIntervals; ++i)
        intervals.push_back (repaints.times[i] - repaints.times[i - 1]);

    std::sort (intervals.begin(), intervals.end());
    const auto median = intervals[numIntervals / 2];

    EXPECT_GE (median, 30.0) << "shortest " << intervals.front() << " ms, longest " << intervals.back() << " ms";
    EXPECT_LE (median, 37.5) << "shortest " << intervals.front() << " ms, longest " << intervals.back() << " ms";
    RecordProperty ("medianTickIntervalMs", juce::String (median, 2).toStdString());
}
