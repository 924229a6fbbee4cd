#include "StateChunkXml.h"

#include <algorithm>

std::unique_ptr<juce::XmlElement> StateChunkXml::read (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return {};

    const auto length = std::min (sizeInBytes - 8, declaredLength);

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, length))
        return {};

    constexpr int padding = 16;
    juce::MemoryBlock padded (bytes + 8, static_cast<size_t> (length));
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
