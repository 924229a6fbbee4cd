#include "StateChunkXml.h"

#include <algorithm>
#include <string_view>

namespace
{
    /** True when the bytes are well-formed UTF-8 in the strict sense: no overlong forms, no
        surrogates, nothing above U+10FFFF. The framework's own check lets overlong forms through,
        and the XML reader then carries their raw bytes into names that cannot be written back as
        readable XML. */
    bool isWellFormedUtf8 (const unsigned char* text, int length)
    {
        for (int i = 0; i < length;)
        {
            const auto lead = text[i];
            int extra = 0;
            unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte

            if (lead < 0x80)           extra = 0;
            else if (lead >= 0xc2 && lead <= 0xdf) extra = 1;
            else if (lead == 0xe0)     { extra = 2; low = 0xa0; }
            else if (lead == 0xed)     { extra = 2; high = 0x9f; }
            else if (lead >= 0xe1 && lead <= 0xef) extra = 2;
            else if (lead == 0xf0)     { extra = 3; low = 0x90; }
            else if (lead == 0xf4)     { extra = 3; high = 0x8f; }
            else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
            else                       return false;

            if (i + extra >= length)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto byte = text[i + k];
                const auto min = k == 1 ? low : static_cast<unsigned char> (0x80);
                const auto max = k == 1 ? high : static_cast<unsigned char> (0xbf);

                if (byte < min || byte > max)
                    return false;
            }

            i += extra + 1;
        }

        return true;
    }

    /** True when every '&' starts a predefined entity (&amp; &quot; &apos; &lt; &gt;) or a
        character reference (&#digits; or &#xhex;) to a character other than zero or a surrogate.
        Without a document type declaration XML allows no other reference; the framework's reader
        expands an unknown one into text that it then parses again, without the end guards below,
        and steps over the end of the text after a character reference cut short. */
    bool hasOnlyPredefinedReferences (std::string_view text)
    {
        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto reference = text.substr (at + 1);
            auto known = false;

            for (const std::string_view name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
                known = known || reference.substr (0, name.size()) == name;

            if (! known && reference.size() > 1 && reference[0] == '#')
            {
                const auto hex = reference[1] == 'x' || reference[1] == 'X';
                const auto first = hex ? size_t { 2 } : size_t { 1 };
                auto end = first;
                unsigned long code = 0;

                for (; end < reference.size() && end - first < 8; ++end)
                {
                    const auto digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (reference[end]));

                    if (digit < 0 || (! hex && digit > 9))
                        break;

                    code = code * (hex ? 16u : 10u) + static_cast<unsigned long> (digit);
                }

                known = end > first && end < reference.size() && reference[end] == ';'
                        && code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
            }

            if (! known)
                return false;
        }

        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> StateChunkXml::read (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return {};

    // The text ends at its first zero byte, as the framework reads it. Nothing after that byte
    // goes to the reader: an escape cut short at the end steps over the terminator, and must then
    // find more zeros, not the rest of the chunk.
    const auto* textStart = bytes + 8;
    const auto available = std::min (sizeInBytes - 8, declaredLength);
    const auto length = static_cast<int> (std::find (textStart, textStart + available, '\0') - textStart);

    if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (textStart), length)
        || ! hasOnlyPredefinedReferences ({ textStart, static_cast<size_t> (length) }))
        return {};

    constexpr int padding = 16;
    juce::MemoryBlock padded (textStart, static_cast<size_t> (length));
    padded.setSize (static_cast<size_t> (length + padding), true);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (padded.getData()), length + padding);

    const auto trimmed = text.trimStart();
    const auto afterDeclaration = trimmed.startsWith ("<?") ? trimmed.fromFirstOccurrenceOf ("?>", false, false) : trimmed;

    if (afterDeclaration.contains ("<?") || afterDeclaration.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    constexpr int maximumElements = 1000;
    auto openings = 0;

    for (auto p = afterDeclaration.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && p[1] != '/' && ++openings > maximumElements)
            return {};

    return juce::parseXML (text);
}

void StateChunkXml::keepFirstOfRepeatedProperties (juce::ValueTree tree)
{
    juce::NamedValueSet first;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto name = tree.getPropertyName (i); ! first.contains (name))
            first.set (name, tree.getProperty (name));

    if (first.size() != tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);

        for (const auto& property : first)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (const auto& child : tree)
        keepFirstOfRepeatedProperties (child);
}

juce::String StateChunkXml::withBoundedExponent (const juce::String& number)
{
    // The framework's number reader accumulates the exponent's digits (leading zeros aside) in an
    // int without a bound. Past four digits a number of ordinary length is already infinite or
    // zero, so a longer run becomes "9999".
    auto p = number.getCharPointer();
    p.incrementToEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    while (p.isDigit() || *p == '.')
        ++p;

    if (*p != 'e' && *p != 'E')
        return number;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto digitsStart = p;

    while (p.isDigit())
        ++p;

    if (p.getAddress() - digitsStart.getAddress() <= 4)
        return number;

    return juce::String (number.getCharPointer(), digitsStart) + "9999" + juce::String (p);
}
