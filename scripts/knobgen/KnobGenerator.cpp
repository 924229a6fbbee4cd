// Draws the plug-in's knob bitmap and writes it as a PNG file.
//
// The knob is a dark machined-metal control seen from above: a knurled skirt, a chamfer and a
// raised spun-metal cap, with a cream pointer line pointing straight down (the look-and-feel turns
// the bitmap by the slider's angle plus pi). All shading is symmetric about the centre, so the
// light does not appear to turn with the knob. Everything lies inside the inscribed circle and the
// corners stay transparent. The drawing uses no randomness beyond a fixed-seed generator, so every
// run gives the same pixels.
//
// Usage: TarvicKnobGenerator <output.png>

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    constexpr int imageSize = 512;
    constexpr float centre = imageSize * 0.5f;

    const juce::Colour pointerColour { 0xffefe9dc };

    /** The point at a radius and an angle, clockwise from straight up. */
    juce::Point<float> polar (float radius, float angle)
    {
        return { centre + radius * std::sin (angle), centre - radius * std::cos (angle) };
    }

    juce::Rectangle<float> circle (float radius)
    {
        return { centre - radius, centre - radius, radius * 2.0f, radius * 2.0f };
    }

    /** A radial gradient about the centre with colour stops at the given radii. */
    juce::ColourGradient radialGradient (float outerRadius, std::initializer_list<std::pair<float, juce::Colour>> stops)
    {
        juce::ColourGradient gradient;
        gradient.isRadial = true;
        gradient.point1 = { centre, centre };
        gradient.point2 = { centre + outerRadius, centre };

        for (const auto& [radius, colour] : stops)
            gradient.addColour (juce::jlimit (0.0, 1.0, static_cast<double> (radius / outerRadius)), colour);

        return gradient;
    }

    void fillCircle (juce::Graphics& g, float radius, const juce::ColourGradient& gradient)
    {
        g.setGradientFill (gradient);
        g.fillEllipse (circle (radius));
    }

    void strokeCircle (juce::Graphics& g, float radius, float thickness, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (circle (radius), thickness);
    }

    /** The skirt's serrated outline: teeth with flat tips between an inner and an outer radius. */
    juce::Path knurledOutline (int teeth, float innerRadius, float outerRadius)
    {
        juce::Path path;
        const auto step = juce::MathConstants<float>::twoPi / static_cast<float> (teeth);

        for (int i = 0; i < teeth; ++i)
        {
            const auto a = static_cast<float> (i) * step;

            if (i == 0)
                path.startNewSubPath (polar (innerRadius, a));
            else
                path.lineTo (polar (innerRadius, a));

            path.lineTo (polar (outerRadius, a + step * 0.3f));
            path.lineTo (polar (outerRadius, a + step * 0.6f));
            path.lineTo (polar (innerRadius, a + step * 0.9f));
        }

        path.closeSubPath();
        return path;
    }

    /** One ridge of the knurl, a thin wedge between two radii. */
    juce::Path wedge (float innerRadius, float outerRadius, float fromAngle, float toAngle)
    {
        juce::Path path;
        path.startNewSubPath (polar (innerRadius, fromAngle));
        path.lineTo (polar (outerRadius, fromAngle));
        path.lineTo (polar (outerRadius, toAngle));
        path.lineTo (polar (innerRadius, toAngle));
        path.closeSubPath();
        return path;
    }

    void drawShadow (juce::Graphics& g)
    {
        // A soft contact shadow around the skirt, fading out before the inscribed circle's edge.
        fillCircle (g, 254.0f, radialGradient (254.0f, { { 0.0f, juce::Colours::black.withAlpha (0.6f) },
                                                         { 236.0f, juce::Colours::black.withAlpha (0.5f) },
                                                         { 244.0f, juce::Colours::black.withAlpha (0.2f) },
                                                         { 254.0f, juce::Colours::transparentBlack } }));
    }

    void drawSkirt (juce::Graphics& g)
    {
        constexpr int teeth = 72;
        constexpr float toothInner = 230.0f, toothOuter = 240.0f, ridgeInner = 206.0f;
        const auto step = juce::MathConstants<float>::twoPi / static_cast<float> (teeth);

        const auto outline = knurledOutline (teeth, toothInner, toothOuter);
        g.setGradientFill (radialGradient (toothOuter, { { 0.0f, juce::Colour (0xff303236) },
                                                         { ridgeInner, juce::Colour (0xff2a2b2f) },
                                                         { toothOuter, juce::Colour (0xff121214) } }));
        g.fillPath (outline);

        // Each ridge has a lit flank and a shaded flank, the same all the way round.
        for (int i = 0; i < teeth; ++i)
        {
            const auto a = static_cast<float> (i) * step;
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillPath (wedge (ridgeInner, toothOuter + 1.0f, a - step * 0.05f, a + step * 0.45f));
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            g.fillPath (wedge (ridgeInner, toothOuter + 1.0f, a + step * 0.45f, a + step * 0.95f));
        }

        // Keep the ridge shading inside the serrated outline.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (outline, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered));

        // Chamfer between the ridges and the cap, lighter where it catches the light at its top edge.
        strokeCircle (g, ridgeInner, 2.0f, juce::Colours::black.withAlpha (0.55f));
        fillCircle (g, ridgeInner - 1.0f, radialGradient (ridgeInner, { { 0.0f, juce::Colour (0xff26272b) },
                                                                        { 178.0f, juce::Colour (0xff202124) },
                                                                        { 196.0f, juce::Colour (0xff34363b) },
                                                                        { ridgeInner, juce::Colour (0xff45474d) } }));
    }

    void drawCap (juce::Graphics& g)
    {
        constexpr float capRadius = 172.0f;

        // The raised cap's shadow on the chamfer.
        fillCircle (g, 186.0f, radialGradient (186.0f, { { 0.0f, juce::Colours::black.withAlpha (0.55f) },
                                                         { 172.0f, juce::Colours::black.withAlpha (0.5f) },
                                                         { 186.0f, juce::Colours::transparentBlack } }));

        // Spun gunmetal face.
        fillCircle (g, capRadius, radialGradient (capRadius, { { 0.0f, juce::Colour (0xff505359) },
                                                               { 110.0f, juce::Colour (0xff43464c) },
                                                               { capRadius, juce::Colour (0xff33353a) } }));

        // Lathe rings: fine concentric lines of slightly varying brightness.
        juce::Random random (0x7a5c1e);

        for (auto radius = 3.0f; radius < capRadius - 2.0f; radius += 1.5f)
        {
            const auto lighter = random.nextBool();
            const auto alpha = 0.015f + random.nextFloat() * 0.045f;
            strokeCircle (g, radius, 0.8f, (lighter ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
        }

        // A soft sheen in the middle and a bright bevel round the rim.
        fillCircle (g, 120.0f, radialGradient (120.0f, { { 0.0f, juce::Colours::white.withAlpha (0.07f) },
                                                         { 120.0f, juce::Colours::white.withAlpha (0.0f) } }));
        strokeCircle (g, capRadius - 2.0f, 2.5f, juce::Colours::white.withAlpha (0.2f));
        strokeCircle (g, capRadius + 0.5f, 1.5f, juce::Colours::black.withAlpha (0.7f));
    }

    void drawPointer (juce::Graphics& g)
    {
        // An engraved groove filled with cream paint, straight down from near the centre to the skirt.
        const auto down = juce::MathConstants<float>::pi;
        juce::Path groove;
        groove.startNewSubPath (polar (52.0f, down));
        groove.lineTo (polar (222.0f, down));

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.strokePath (groove, juce::PathStrokeType (22.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (pointerColour);
        g.strokePath (groove, juce::PathStrokeType (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.strokePath (groove, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Image drawKnob()
    {
        juce::Image image (juce::Image::ARGB, imageSize, imageSize, true);
        juce::Graphics g (image);

        drawShadow (g);
        drawSkirt (g);
        drawCap (g);
        drawPointer (g);

        return image;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: TarvicKnobGenerator <output.png>\n";
        return 1;
    }

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    file.deleteFile();

    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (drawKnob(), stream))
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }

    return 0;
}
