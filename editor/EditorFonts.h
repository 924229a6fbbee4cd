#pragma once

#include <juce_graphics/juce_graphics.h>

/** Makes a font of the default typeface from a height and a style: the JUCE 8 way
    through juce::FontOptions, or its JUCE 7 equivalent. */
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}
