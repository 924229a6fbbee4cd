#include "EditorProbe.h"

#include <gtest/gtest.h>

// Writes pictures of the editor into the build tree, for a look by eye and for the README, and holds
// the picture of the meter at 10 dB to docs/editor.png (tests/fixtures/editor-meter-10db-juce8.png
// with JUCE 8).

namespace
{
    juce::File writeSnapshot (const juce::Image& image, const char* fileName)
    {
        const auto file = juce::File (TARVIC_TEST_OUTPUT_DIR).getChildFile (fileName);
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
        return file;
    }

    juce::Image snapshotOf (TarvicAudioProcessorEditor& editor)
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    //==============================================================================
    // Text may land a pixel row or column away from where it lands here with another build of the
    // framework: a pixel matches when a pixel of the other picture at most one pixel away, either
    // way, has its colour to within a few steps. Each picture is held to the other, so that
    // something missing from either side shows: a needle that is not drawn leaves the reference's
    // needle pixels without a counterpart, even though the face around them matches.
    constexpr int colourTolerance = 8;  // per channel, out of 255
    constexpr int mismatchBudget = 40;  // pixels, each way

    bool hasCounterpart (juce::Colour colour, const juce::Image& other, int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
        {
            for (int dx = -1; dx <= 1; ++dx)
            {
                if (! juce::isPositiveAndBelow (x + dx, other.getWidth()) || ! juce::isPositiveAndBelow (y + dy, other.getHeight()))
                    continue;

                const auto c = other.getPixelAt (x + dx, y + dy);

                if (std::abs (c.getRed() - colour.getRed()) <= colourTolerance
                    && std::abs (c.getGreen() - colour.getGreen()) <= colourTolerance
                    && std::abs (c.getBlue() - colour.getBlue()) <= colourTolerance)
                    return true;
            }
        }

        return false;
    }

    /** Pixels of one picture that have no counterpart near the same place in the other, and
        the smallest rectangle around them. */
    struct Unmatched
    {
        int count = 0;
        juce::Rectangle<int> area;
    };

    Unmatched pixelsWithoutCounterpart (const juce::Image& picture, const juce::Image& other)
    {
        Unmatched unmatched;

        for (int y = 0; y < picture.getHeight(); ++y)
        {
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                if (! hasCounterpart (picture.getPixelAt (x, y), other, x, y))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    unmatched.area = unmatched.count == 0 ? pixel : unmatched.area.getUnion (pixel);
                    ++unmatched.count;
                }
            }
        }

        return unmatched;
    }

    ::testing::AssertionResult looksLike (const juce::Image& drawn, const juce::Image& reference)
    {
        if (drawn.getBounds() != reference.getBounds())
            return ::testing::AssertionFailure() << "size " << drawn.getBounds().toString() << ", expected " << reference.getBounds().toString();

        const auto fromDrawn = pixelsWithoutCounterpart (drawn, reference);
        const auto fromReference = pixelsWithoutCounterpart (reference, drawn);

        if (fromDrawn.count <= mismatchBudget && fromReference.count <= mismatchBudget)
            return ::testing::AssertionSuccess() << fromDrawn.count << " and " << fromReference.count << " pixels without a counterpart";

        return ::testing::AssertionFailure() << fromDrawn.count << " drawn pixels without a counterpart in the reference (within "
                                             << fromDrawn.area.toString() << "), " << fromReference.count
                                             << " reference pixels without one in the drawing (within " << fromReference.area.toString() << ")";
    }

    /** The picture moved by whole pixels, its edges repeated into the space left behind. */
    juce::Image moved (const juce::Image& picture, int dx, int dy)
    {
        juce::Image result (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                result.setPixelAt (x, y, picture.getPixelAt (juce::jlimit (0, picture.getWidth() - 1, x - dx),
                                                             juce::jlimit (0, picture.getHeight() - 1, y - dy)));

        return result;
    }
} // namespace

TEST (EditorScreenshot, WritesTheDefaultStateAndTheMeterAtTenDecibels)
{
    TarvicAudioProcessor processor;
    TarvicAudioProcessorEditor editor (processor);

    const auto defaultFile = writeSnapshot (snapshotOf (editor), "editor-default.png");

    processor.gainReductionDb.store (10.0f);
    auto& meter = EditorProbe::meter (editor);

    for (int i = 0; i < 40; ++i)
        meter.tick();

    EXPECT_NEAR (meter.getDisplayedDb(), 10.0f, 0.01f);
    const auto meterFile = writeSnapshot (snapshotOf (editor), "editor-meter-10db.png");

    for (const auto& file : { defaultFile, meterFile })
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), 720) << file.getFullPathName();
        EXPECT_EQ (image.getHeight(), 380) << file.getFullPathName();
    }
}

// The editor with the meter at 10 dB, drawn now, against the picture in the README (with JUCE 8, the
// same picture as that version draws it).
TEST (EditorScreenshot, TheMeterAtTenDecibelsLooksLikeTheReadmePicture)
{
   #if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 shapes and rasterises text with an engine of its own: its glyphs differ from 7.0.5's
    // by more than a pixel's shift, so it is held to a picture drawn by that version.
    const auto* referencePath = "tests/fixtures/editor-meter-10db-juce8.png";
   #else
    const auto* referencePath = "docs/editor.png";
   #endif
    const auto reference = juce::ImageFileFormat::loadFrom (juce::File (TARVIC_SOURCE_DIR).getChildFile (referencePath));
    ASSERT_TRUE (reference.isValid());

    TarvicAudioProcessor processor;
    TarvicAudioProcessorEditor editor (processor);
    const auto atRest = snapshotOf (editor);

    processor.gainReductionDb.store (10.0f);

    for (int i = 0; i < 40; ++i)
        EditorProbe::meter (editor).tick();

    const auto drawn = snapshotOf (editor);
    EXPECT_TRUE (looksLike (drawn, reference));

    // What the comparison lets through: everything a pixel away.
    for (const auto& [dx, dy] : { std::pair { 0, 1 }, std::pair { 1, -1 } })
        EXPECT_TRUE (looksLike (moved (drawn, dx, dy), reference)) << "moved by " << dx << ", " << dy;

    // What it does not: the needle at rest instead of at 10 dB, everything two pixels away.
    EXPECT_FALSE (looksLike (atRest, reference));

    for (const auto& [dx, dy] : { std::pair { 2, 0 }, std::pair { 0, 2 } })
        EXPECT_FALSE (looksLike (moved (drawn, dx, dy), reference)) << "moved by " << dx << ", " << dy;
}
