// libFuzzer target: any bytes handed to setStateInformation. Whatever the restore made of them,
// the parameters stay within their ranges, and the next save is a well-formed chunk that restores
// another instance to the same values and saves again byte for byte the same.

#include "TarvicAudioProcessor.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
    const char* const parameterIds[] = { "input", "attack", "release", "ratio", "output" };

    using Values = std::array<float, 5>;

    Values valuesOf (TarvicAudioProcessor& processor)
    {
        Values values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = processor.apvts.getRawParameterValue (parameterIds[i])->load();

        return values;
    }

    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "StateFuzzer: %s\n", what);
            std::abort();
        }
    }

    juce::MemoryBlock chunkOf (TarvicAudioProcessor& processor)
    {
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }

    juce::String textOf (const juce::MemoryBlock& chunk)
    {
        return chunk.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, static_cast<int> (chunk.getSize()) - 9)
                                   : juce::String();
    }

    void requireWellFormedChunk (const juce::MemoryBlock& chunk)
    {
        const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
        const auto size = chunk.getSize();

        require (size > 9, "chunk too short");
        require (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u, "magic");
        require (juce::ByteOrder::littleEndianInt (bytes + 4) == static_cast<juce::uint32> (size - 9), "length field");
        require (bytes[size - 1] == 0, "terminator");

        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) size);
        require (xml != nullptr, "saved text does not parse");
        require (xml->getTagName().equalsIgnoreCase ("PARAMETERS"), "root tag");
    }

    void requireInRange (TarvicAudioProcessor& processor, const Values& values)
    {
        for (size_t i = 0; i < values.size(); ++i)
        {
            const auto range = processor.apvts.getParameterRange (parameterIds[i]);
            require (values[i] >= range.start && values[i] <= range.end, "value outside its range");
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Message manager and timer thread for the parameter state, for the whole run. Never shut
    // down: at exit the framework's own statics may already be gone.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    TarvicAudioProcessor restored;
    restored.setStateInformation (data, static_cast<int> (size));
    const auto values = valuesOf (restored);
    const auto chunk = chunkOf (restored);

    requireInRange (restored, values);
    requireWellFormedChunk (chunk);

    TarvicAudioProcessor again;
    again.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    const auto chunkAgain = chunkOf (again);

    if (valuesOf (again) != values || chunkAgain != chunk)
        std::fprintf (stderr, "saved:       %s\nsaved again: %s\n", textOf (chunk).toRawUTF8(), textOf (chunkAgain).toRawUTF8());

    require (valuesOf (again) == values, "saved state restores to other values");
    require (chunkAgain == chunk, "saved state does not save again the same way");

    return 0;
}
