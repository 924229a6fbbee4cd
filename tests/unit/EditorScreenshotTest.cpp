#include "EditorProbe.h"

#include <gtest/gtest.h>

// Writes pictures of the editor into the build tree, for a look by eye and for the README.

namespace
{
    juce::File writeSnapshot (TarvicAudioProcessorEditor& editor, const char* fileName)
    {
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const auto file = juce::File (TARVIC_TEST_OUTPUT_DIR).getChildFile (fileName);
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
        return file;
    }
} // namespace

TEST (EditorScreenshot, WritesTheDefaultStateAndTheMeterAtTenDecibels)
{
    TarvicAudioProcessor processor;
    TarvicAudioProcessorEditor editor (processor);

    const auto defaultFile = writeSnapshot (editor, "editor-default.png");

    processor.gainReductionDb.store (10.0f);
    auto& meter = EditorProbe::meter (editor);

    for (int i = 0; i < 40; ++i)
        meter.tick();

    EXPECT_NEAR (meter.getDisplayedDb(), 10.0f, 0.01f);
    const auto meterFile = writeSnapshot (editor, "editor-meter-10db.png");

    for (const auto& file : { defaultFile, meterFile })
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), 720) << file.getFullPathName();
        EXPECT_EQ (image.getHeight(), 380) << file.getFullPathName();
    }
}
