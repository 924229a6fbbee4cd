#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reading the XML of a saved state chunk without trusting its bytes. */
namespace StateChunkXml
{
    /** The root element of a chunk's text, read as AudioProcessor::getXmlFromBinary reads it:
        size over 8, the magic, a positive length field, then the first min (length, size - 8)
        bytes as text, which ends at a zero byte.

        The framework's XML reader can step over the end of its text (after a UTF-8 lead byte
        without its continuation bytes, or an escape such as "&#x" cut short), loops forever on a
        processing instruction followed by text inside an element, expands entities without
        bounds and recurses once per level of nesting. So text that is not valid UTF-8, that
        refers to an entity other than XML's predefined ones and character references, that holds
        a processing instruction after the XML declaration or a document type declaration, or
        that has over 1000 elements (no state of this plug-in comes near) counts as unreadable;
        the rest goes to the reader followed by zero bytes, so that a step over the end still
        finds the end. */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** The XML reader keeps an attribute that an element repeats, and the tree made from it then
        holds two properties of that name: lookups (and so the parameters) see the first, the XML
        writer keeps the last. Keeping only the first, throughout the tree, makes the two agree. */
    void keepFirstOfRepeatedProperties (juce::ValueTree tree);

    /** A number's text with an exponent of more than four digits cut to "9999" (the value is the
        same: infinite, or zero for a negative exponent), for the framework's number reader,
        which overflows an int on longer exponents. Any other text comes back as it is. */
    juce::String withBoundedExponent (const juce::String& number);
} // namespace StateChunkXml
