/*
 * Checks the editor's fixed size, the rectangles its layout gives to panels and children at three
 * window sizes, the order its children are added in, and the pixels drawn by its own paint.
 * geometryOf reads the placed rectangles through EditorProbe, and expectedGeometry builds the same
 * named list from a LayoutCase row, so the two lists can be compared entry by entry. The painting
 * tests render only editor.paint into a blank image and then sample or count pixels against the
 * colour constants. The header test draws a reference header with the expected texts and fonts and
 * requires an exact pixel match. Each test gets a fresh processor and editor from the fixture.
 */
#include "EditorFonts.h"
#include "EditorProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    /** Every placed rectangle of the editor, by name: the three panels, then each child. */
    std::vector<std::pair<std::string, Rect>> geometryOf (TarvicAudioProcessorEditor& editor)
    {
        // The order here must match expectedGeometry: four fixed entries, then a label and a
        // slider per knob, then the buttons. The table test compares the two lists by index and
        // only uses the names in its messages.
        std::vector<std::pair<std::string, Rect>> items {
            { "compressorPanel", EditorProbe::compressorPanel (editor) },
            { "ratioPanel", EditorProbe::ratioPanel (editor) },
            { "meterPanel", EditorProbe::meterPanel (editor) },
            { "meter", EditorProbe::meter (editor).getBounds() },
        };

        // The names follow EditorProbe::knob's order (input, attack, release, output), so each
        // entry is named the same way expectedGeometry names it.
        const char* knobNames[] { "input", "attack", "release", "output" };

        for (int i = 0; i < EditorProbe::numKnobs; ++i)
        {
            auto& knob = EditorProbe::knob (editor, i);
            items.push_back ({ std::string (knobNames[i]) + " label", knob.label.getBounds() });
            items.push_back ({ std::string (knobNames[i]) + " slider", knob.slider.getBounds() });
        }

        for (int i = 0; i < EditorProbe::numRatioButtons; ++i)
            items.push_back ({ "ratio button " + std::to_string (i), EditorProbe::ratioButton (editor, i).getBounds() });

        return items;
    }

    // One row of the geometry table: the editor size to set, and every rectangle expected at that
    // size. The labels and sliders hold four rectangles each and the buttons five, in probe order.
    struct LayoutCase
    {
        int width, height;
        Rect compressorPanel, ratioPanel, meterPanel;
        std::vector<Rect> labels, sliders, buttons;
    };

    // The meter entry reuses meterPanel, so the meter must fill its panel exactly. The counts 4
    // and 5 must equal numKnobs and numRatioButtons; otherwise the size check in the table test
    // fails.
    std::vector<std::pair<std::string, Rect>> expectedGeometry (const LayoutCase& c)
    {
        std::vector<std::pair<std::string, Rect>> items {
            { "compressorPanel", c.compressorPanel },
            { "ratioPanel", c.ratioPanel },
            { "meterPanel", c.meterPanel },
            { "meter", c.meterPanel },
        };

        const char* knobNames[] { "input", "attack", "release", "output" };

        for (size_t i = 0; i < 4; ++i)
        {
            items.push_back ({ std::string (knobNames[i]) + " label", c.labels[i] });
            items.push_back ({ std::string (knobNames[i]) + " slider", c.sliders[i] });
        }

        for (size_t i = 0; i < 5; ++i)
            items.push_back ({ "ratio button " + std::to_string (i), c.buttons[i] });

        return items;
    }

    // At 720 x 380 the compressor panel spans x 20..492 and the meter panel x 492..708, which
    // leaves a 12-pixel right margin. The ratio panel spans y 284..368, 8 below the compressor
    // panel and 12 above the bottom edge. Knob columns are 114 apart. Ratio buttons sit in
    // 90-pixel cells with x 33, 123 and so on. In the 300 x 200 row the meter panel keeps its 216
    // width and the ratio panel its 84 height, so the compressor panel gets 300-20-216-12 = 52 by
    // 200-56-8-84-12 = 40.
    const LayoutCase layoutCases[] {
        { 720, 380,
          { 20, 56, 472, 220 }, { 20, 284, 472, 84 }, { 492, 56, 216, 312 },
          { { 34, 90, 102, 16 }, { 148, 90, 102, 16 }, { 262, 90, 102, 16 }, { 376, 90, 102, 16 } },
          { { 34, 106, 102, 162 }, { 148, 106, 102, 162 }, { 262, 106, 102, 162 }, { 376, 106, 102, 162 } },
          { { 33, 318, 84, 42 }, { 123, 318, 84, 42 }, { 213, 318, 84, 42 }, { 303, 318, 84, 42 }, { 393, 318, 84, 42 } } },

        // Too small: the knob row has no height left and the buttons no width.
        { 300, 200,
          { 20, 56, 52, 40 }, { 20, 104, 52, 84 }, { 72, 56, 216, 132 },
          { { 34, 90, 0, 0 }, { 43, 90, 0, 0 }, { 52, 90, 0, 0 }, { 61, 90, 0, 0 } },
          { { 34, 90, 0, 0 }, { 43, 90, 0, 0 }, { 52, 90, 0, 0 }, { 61, 90, 0, 0 } },
          { { 33, 138, 0, 42 }, { 39, 138, 0, 42 }, { 45, 138, 0, 42 }, { 51, 138, 0, 42 }, { 57, 138, 0, 42 } } },

        // Nothing at all: every rectangle is empty, none negative.
        { 0, 0,
          { 12, 12, 0, 0 }, { 12, 12, 0, 0 }, { 12, 12, 0, 0 },
          { { 26, 20, 0, 0 }, { 26, 20, 0, 0 }, { 26, 20, 0, 0 }, { 26, 20, 0, 0 } },
          { { 26, 20, 0, 0 }, { 26, 20, 0, 0 }, { 26, 20, 0, 0 }, { 26, 20, 0, 0 } },
          { { 25, 20, 0, 0 }, { 25, 20, 0, 0 }, { 25, 20, 0, 0 }, { 25, 20, 0, 0 }, { 25, 20, 0, 0 } } },
    };

    // The editor is declared after the processor and refers to it, so it is built after the
    // processor and destroyed before it.
    class EditorLayoutTest : public ::testing::Test
    {
    protected:
        TarvicAudioProcessor processor;
        TarvicAudioProcessorEditor editor { processor };
    };

    //==============================================================================
    // Painting: the editor's own paint, without its children drawn over it.
    const juce::Colour backgroundColour { 0xff1f1f22 };
    const juce::Colour panelColour { 0xff2a2a2e };
    const juce::Colour panelOutlineColour { 0xff3a3a40 };
    const juce::Colour accentColour { 0xff5aa0e0 };
    const juce::Colour textColour { 0xffe0e0e0 };

    // All four channels, alpha included, must be within tolerance. The default of 2 serves
    // pixelIs, and countPixels widens it to 8 for anti-aliased text.
    bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance
            && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    /** Number of pixels in an area that are close to a colour (text is anti-aliased, so its
        core pixels carry the exact colour). */
    int countPixels (const juce::Image& image, Rect area, juce::Colour colour)
    {
        // The area is half-open, covering rows getY..getBottom-1 and columns getX..getRight-1.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isNear (image.getPixelAt (x, y), colour, 8))
                    ++count;

        return count;
    }

#if JUCE_MAJOR_VERSION >= 8
    /** Number of pixels in an area that show a colour laid over the background with at least the
        given coverage (0 to 1), as anti-aliased text leaves it. */
    int countBlends (const juce::Image& image, Rect area, juce::Colour colour, float minCoverage)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Coverage is estimated from the green channel alone, as the fraction of the way
                // from the background's green to the colour's green. For the accent, a pixel green
                // of 121 gives (121-31)/(160-31) ≈ 0.70.
                const auto coverage = float (pixel.getGreen() - backgroundColour.getGreen())
                                    / float (colour.getGreen() - backgroundColour.getGreen());

                // The whole pixel must then match the background blended by that coverage (capped
                // at 1) to within 3. A pixel whose green happens to fit while its other channels
                // do not is therefore not counted.
                if (coverage >= minCoverage
                    && isNear (pixel, backgroundColour.interpolatedWith (colour, juce::jmin (coverage, 1.0f)), 3))
                    ++count;
            }
        }

        return count;
    }
#endif

    juce::Image paintOnly (TarvicAudioProcessorEditor& editor)
    {
        // The image is cleared to transparent and only the editor's paint runs, so children never
        // cover what is sampled.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** The header strip above the panels, drawn from what the title and subtitle should be. */
    juce::Image referenceHeader (const juce::String& title, const juce::Font& titleFont,
                                 const juce::String& subtitle, const juce::Font& subtitleFont, int subtitleOffset)
    {
        // The title box covers rows 0..35. The subtitle box starts at subtitleOffset, so an offset
        // of 18 centres the subtitle on row 36, as the editor is expected to.
        juce::Image image (juce::Image::ARGB, 720, 380, true);
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
        g.setColour (textColour);
        g.setFont (titleFont);
        g.drawText (title, Rect (0, 0, 720, 36), juce::Justification::centred, true);
        g.setColour (accentColour);
        g.setFont (subtitleFont);
        g.drawText (subtitle, Rect (0, subtitleOffset, 720, 36), juce::Justification::centred, true);
        return image;
    }

    ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected)
    {
        // Returning an AssertionResult lets a failure report the coordinates and both colours in
        // display form.
        const auto actual = image.getPixelAt (x, y);

        if (isNear (actual, expected))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }
} // namespace

//==============================================================================
TEST_F (EditorLayoutTest, OpensAt720By380AndCannotBeResized)
{
    // No setSize is called here, so this is the size the constructor leaves.
    EXPECT_EQ (editor.getWidth(), 720);
    EXPECT_EQ (editor.getHeight(), 380);
    EXPECT_FALSE (editor.isResizable());
}

TEST_F (EditorLayoutTest, PanelsAndChildrenFollowTheGeometryTable)
{
    for (const auto& c : layoutCases)
    {
        // Every case reuses the fixture's editor and resizes it. The trace tags any failure with
        // the size being checked.
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        editor.setSize (c.width, c.height);

        const auto actual = geometryOf (editor);
        const auto expected = expectedGeometry (c);
        // ASSERT stops this test before indexing if the lists differ in length.
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ (actual[i].second, expected[i].second) << actual[i].first << " is " << actual[i].second.toString();
    }
}

TEST_F (EditorLayoutTest, PanelsMeetWithoutGapAndKeepTheirMargins)
{
    // The checks pin a 20-pixel left margin, a 12-pixel right margin, a 12-pixel bottom margin, a
    // 56-pixel top edge and an 8-pixel gap between the stacked panels.
    const auto compressor = EditorProbe::compressorPanel (editor);
    const auto ratio = EditorProbe::ratioPanel (editor);
    const auto meter = EditorProbe::meterPanel (editor);

    EXPECT_EQ (compressor.getRight(), meter.getX());
    EXPECT_EQ (ratio.getRight(), meter.getX());
    EXPECT_EQ (compressor.getX(), 20);
    EXPECT_EQ (720 - meter.getRight(), 12);
    EXPECT_EQ (meter.getY(), 56);
    EXPECT_EQ (380 - ratio.getBottom(), 12);
    EXPECT_EQ (ratio.getY() - compressor.getBottom(), 8);

    // The button row leaves its last two pixels empty: 452 / 5 = 90.
    EXPECT_EQ (EditorProbe::ratioButton (editor, 4).getRight(), 477);
}

TEST_F (EditorLayoutTest, ChildrenAreAddedInOrderBackToFront)
{
    std::vector<juce::Component*> expected;

    // Each knob's slider must come before its label, although geometryOf lists the label first.
    // The meter is expected last, frontmost.
    for (int i = 0; i < EditorProbe::numKnobs; ++i)
    {
        expected.push_back (&EditorProbe::knob (editor, i).slider);
        expected.push_back (&EditorProbe::knob (editor, i).label);
    }

    for (int i = 0; i < EditorProbe::numRatioButtons; ++i)
        expected.push_back (&EditorProbe::ratioButton (editor, i));

    expected.push_back (&EditorProbe::meter (editor));

    std::vector<juce::Component*> actual (editor.getChildren().begin(), editor.getChildren().end());
    EXPECT_EQ (actual, expected);

    // Any child left invisible would be added but not shown.
    for (auto* child : actual)
        EXPECT_TRUE (child->isVisible());
}

TEST_F (EditorLayoutTest, PaintsBackgroundPanelsOutlinesAndSeparators)
{
    const auto image = paintOnly (editor);

    // Background: the margins and the gap between the compressor and ratio panels.
    for (auto [x, y] : { std::pair { 5, 40 }, { 10, 200 }, { 715, 200 }, { 100, 280 }, { 600, 375 } })
        EXPECT_TRUE (pixelIs (image, x, y, backgroundColour));

    // Panel fill, inside each of the three panels.
    for (auto [x, y] : { std::pair { 100, 200 }, { 100, 340 }, { 600, 200 }, { 600, 80 }, { 600, 66 } })
        EXPECT_TRUE (pixelIs (image, x, y, panelColour));

    // Outline: the outermost row and column of each panel, away from the rounded corners.
    struct Edge { int x, y; };
    // Points x 491 and y 275 are each panel's last column and row, one less than getRight and
    // getBottom.
    for (auto e : { Edge { 20, 150 }, { 491, 150 }, { 100, 56 }, { 100, 275 },  // compressor
                    Edge { 20, 330 }, { 491, 330 }, { 100, 284 }, { 100, 367 },  // ratio
                    Edge { 492, 200 }, { 707, 200 }, { 600, 56 }, { 600, 367 } }) // meter
        EXPECT_TRUE (pixelIs (image, e.x, e.y, panelOutlineColour));

    // Separators: one row below each 24-pixel title band, 12 pixels in from each side.
    for (const int y : { 80, 308 })
    {
        // The separator rows are 80 = 56 + 24 and 308 = 284 + 24. The row runs from x 32 (20 + 12)
        // to 479 (492 - 12 - 1), and the pixels just outside it and just above and below must
        // still show panel fill.
        SCOPED_TRACE (y);
        EXPECT_TRUE (pixelIs (image, 32, y, panelOutlineColour));
        EXPECT_TRUE (pixelIs (image, 479, y, panelOutlineColour));
        EXPECT_TRUE (pixelIs (image, 31, y, panelColour));
        EXPECT_TRUE (pixelIs (image, 480, y, panelColour));
        EXPECT_TRUE (pixelIs (image, 200, y - 1, panelColour));
        EXPECT_TRUE (pixelIs (image, 200, y + 1, panelColour));
    }

    // The meter panel has neither title nor separator.
    EXPECT_EQ (countPixels (image, { 493, 57, 214, 30 }, accentColour), 0);
    // x 504 = 492 + 12 is where a separator would start if the meter panel had one.
    EXPECT_TRUE (pixelIs (image, 504, 80, panelColour));
    EXPECT_TRUE (pixelIs (image, 600, 80, panelColour));
}

TEST_F (EditorLayoutTest, PaintsTitlesInTheirBands)
{
    const auto image = paintOnly (editor);

    // "Tarvic" around the middle of the title box, centred on row 18.
    EXPECT_GT (countPixels (image, { 320, 8, 80, 20 }, textColour), 20);
    // Nothing in the title colour may appear left of x 300 anywhere in the header.
    EXPECT_EQ (countPixels (image, { 0, 0, 300, 44 }, textColour), 0);

    // The subtitle, centred on row 36, in the accent colour.
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 draws 10 px text lighter and one row higher (from row 31, not 32): its core pixels
    // rarely reach the full colour, so the ink is counted as the accent laid over the background.
    EXPECT_GT (countBlends (image, { 200, 30, 320, 12 }, accentColour, 0.7f), 100);
    EXPECT_GT (countBlends (image, { 200, 31, 320, 1 }, accentColour, 0.1f), 20);
    EXPECT_EQ (countBlends (image, { 0, 0, 720, 31 }, accentColour, 0.1f), 0);
#else
    EXPECT_GT (countPixels (image, { 200, 30, 320, 12 }, accentColour), 20);
    // With exact colour counting, nothing in the accent colour may appear above row 27.
    EXPECT_EQ (countPixels (image, { 0, 0, 720, 27 }, accentColour), 0);
#endif

    // Panel titles: inside the bands, centred, and nothing of them below the separators.
    EXPECT_GT (countPixels (image, { 200, 60, 112, 16 }, accentColour), 10);
    EXPECT_GT (countPixels (image, { 220, 288, 72, 16 }, accentColour), 10);
    // These are the compressor and ratio panels' interiors below their separators, inside the
    // outline.
    EXPECT_EQ (countPixels (image, { 21, 81, 470, 194 }, accentColour), 0);
    EXPECT_EQ (countPixels (image, { 21, 309, 470, 58 }, accentColour), 0);
    // The left part of the compressor band must stay empty, so its title is centred rather than
    // left-aligned.
    EXPECT_EQ (countPixels (image, { 22, 58, 120, 20 }, accentColour), 0);
}

TEST_F (EditorLayoutTest, TitleAndSubtitleAreTheirTextsInTheirFontsAndBoxes)
{
    const auto image = paintOnly (editor);
    // Only the strip above the panels is compared, since the panels below are drawn differently
    // from the reference.
    const Rect header (0, 0, 720, 56); // everything above the panels

    const juce::String title ("Tarvic"), subtitle ("FET COMPRESSOR / LIMITING AMPLIFIER");
    const auto titleFont = makeFont (18.0f, juce::Font::bold);
    const auto subtitleFont = makeFont (10.0f);

    const auto expected = referenceHeader (title, titleFont, subtitle, subtitleFont, 18);
    // If the fonts drew nothing, both images would show bare background and the exact match below
    // would prove nothing, so the test stops here.
    ASSERT_GT (countPixels (expected, header, textColour), 20) << "no font to draw with";
    EXPECT_EQ (countDifferences (image, expected, header), 0);

    // The comparison sees a change of size, weight, text or offset.
    struct Variant
    {
        const char* name;
        juce::Image image;
    };

    // Each variant changes one thing: a size, the weight, one character or a one-row offset. Every
    // variant must differ from the reference, which shows the exact comparison can detect that
    // change.
    const Variant variants[] {
        { "title 17 px", referenceHeader (title, makeFont (17.0f, juce::Font::bold), subtitle, subtitleFont, 18) },
        { "title plain", referenceHeader (title, makeFont (18.0f), subtitle, subtitleFont, 18) },
        { "other title", referenceHeader ("Tarvik", titleFont, subtitle, subtitleFont, 18) },
        { "subtitle 11 px", referenceHeader (title, titleFont, subtitle, makeFont (11.0f), 18) },
        { "other subtitle", referenceHeader (title, titleFont, "FET COMPRESSOR / LIMITING AMPLIFIER.", subtitleFont, 18) },
        { "subtitle 17 px down", referenceHeader (title, titleFont, subtitle, subtitleFont, 17) },
        { "subtitle 19 px down", referenceHeader (title, titleFont, subtitle, subtitleFont, 19) },
    };

    for (const auto& v : variants)
        EXPECT_GT (countDifferences (v.image, expected, header), 0) << v.name;
}
