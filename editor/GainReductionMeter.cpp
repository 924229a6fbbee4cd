/*
 * Draws a needle meter for a dB value that the processor publishes in the atomic gainReductionDb.
 * A 30 Hz timer reads that value, eases displayedDb toward it and asks for a repaint. paint then
 * draws the body, the face, a 0 to 20 dB arc with ticks and labels, and the needle at displayedDb.
 * angleForDb is the one mapping from dB to angle, and the ticks, labels and needle all use it, so
 * they always agree.
 */
#include "GainReductionMeter.h"

#include "EditorFonts.h"
#include "TarvicAudioProcessor.h"

#include <cmath>

namespace
{
    const juce::Colour bodyColour { 0xff1b1b1e };
    const juce::Colour bodyOutlineColour { 0xff3a3a40 };
    const juce::Colour faceColour { 0xffe9e2cf };
    const juce::Colour arcColour { 0xff8a8478 };
    const juce::Colour markColour { 0xff3a3a32 };
    const juce::Colour hotMarkColour { 0xffb23a2a };
    const juce::Colour captionColour { 0xff707064 };
    const juce::Colour needleColour { 0xff202024 };

    // angleForDb maps this value to the left end of the arc, and the needle is clamped to it.
    constexpr float scaleTopDb = 20.0f;
} // namespace

GainReductionMeter::GainReductionMeter (TarvicAudioProcessor& processor)
    : audioProcessor (processor)
{
    startTimerHz (30);
}

GainReductionMeter::~GainReductionMeter()
{
    stopTimer();
}

float GainReductionMeter::angleForDb (float db) noexcept
{
    // Linear map over 1.6 rad centred on straight up: 0 dB gives 0.8 (right end), 10 dB gives 0,
    // and 20 dB gives -0.8 (left end).
    return 0.8f - ((db - 0.0f) * 1.6f) / scaleTopDb;
}

void GainReductionMeter::timerCallback()
{
    auto target = audioProcessor.gainReductionDb.load();

    // A value that is not finite would leave the needle stuck on NaN until the editor closes:
    // it is read as no reduction instead.
    if (! std::isfinite (target))
        target = 0.0f;

    // The needle rises quicker than it falls. From 0 toward a target of 10 dB it shows 5, then
    // 7.5. From 10 back toward 0 it shows 8.5, then 7.225.
    const auto coefficient = target > displayedDb ? 0.5f : 0.15f;
    displayedDb = (target - displayedDb) * coefficient + displayedDb;
    repaint();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto face = b.reduced (10.0f);
    const auto fx = face.getX(), fy = face.getY(), fw = face.getWidth(), fh = face.getHeight();

    const auto cx = fw * 0.5f + fx;
    const auto r = std::min (fh * 0.62f, fw * 0.58f);
    // The pivot sits half the radius below the face's centre, less 6 px, so the arc above it lies
    // roughly centred in the face.
    const auto cy = (fh + r) * 0.5f + fy - 6.0f;
    const auto labelRadius = r - 22.0f;

    const auto pointAt = [cx, cy] (float angle, float radius)
    {
        return juce::Point<float> (cx + radius * ::sinf (angle), cy - radius * ::cosf (angle));
    };

    g.setColour (bodyColour);
    g.fillRoundedRectangle (b, 6.0f);

    g.setColour (bodyOutlineColour);
    g.drawRoundedRectangle (b.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (faceColour);
    g.fillRoundedRectangle (face, 4.0f);

    juce::Path arc;
    // Spans the same ±0.8 rad that angleForDb gives for 0 and 20 dB.
    arc.addCentredArc (cx, cy, r, r, 0.0f, -0.8f, 0.8f, true);
    g.setColour (arcColour);
    g.strokePath (arc, juce::PathStrokeType (1.0f), juce::AffineTransform());

    g.setFont (makeFont (10.0f));

    for (int value = 0; value <= 20; value += 5)
    {
        const auto angle = angleForDb (static_cast<float> (value));
        const auto major = value % 10 == 0;
        const auto length = major ? 9.0f : 6.0f;

        // The 15 and 20 dB ticks take hotMarkColour.
        g.setColour (value < 15 ? markColour : hotMarkColour);
        g.drawLine (juce::Line<float> (pointAt (angle, r - length), pointAt (angle, r)), major ? 2.0f : 1.0f);

        if (major)
        {
            const auto labelPoint = pointAt (angle, labelRadius);
            g.setColour (markColour);
            g.drawText (juce::String (value),
                        juce::Rectangle<int> (static_cast<int> (labelPoint.x) - 12, static_cast<int> (labelPoint.y) - 7, 24, 14),
                        juce::Justification::centred, true);
        }
    }

    g.setColour (captionColour);
    g.setFont (makeFont (10.0f, juce::Font::bold));
    g.drawText ("GAIN REDUCTION  (dB)",
                juce::Rectangle<int> (static_cast<int> (fx), static_cast<int> (fy + fh) - 18, static_cast<int> (fw), 14),
                juce::Justification::centred, true);

    // A reading past 20 dB pins the needle at the arc's end instead of swinging past it, and a
    // negative reading rests at 0.
    const auto needleDb = juce::jlimit (0.0f, scaleTopDb, displayedDb);
    g.setColour (needleColour);
    g.drawLine (juce::Line<float> ({ cx, cy }, pointAt (angleForDb (needleDb), r)), 2.2f);
    g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
}
