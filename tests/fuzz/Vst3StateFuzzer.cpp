// libFuzzer target: any bytes handed to IComponent::setState of the built module, as a host restores
// a saved state. The module is built with the same coverage and sanitizers as this program, so
// the framework's VST3 wrapper, which reads its own trailer off the end of the state, is fuzzed
// together with the plug-in's restore behind it. Whatever the bytes, setState answers, and the
// component then saves the plug-in's chunk followed by an intact trailer: a state that restores
// a second component to the same state, byte for byte.

#include <juce_data_structures/juce_data_structures.h>

// The VST3 SDK's own sources that a host compiles in: its memory stream and host application.
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include "host/Vst3Module.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
    void require (bool condition, const char* what)
    {
        if (! condition)
        {
            std::fprintf (stderr, "Vst3StateFuzzer: %s\n", what);
            std::abort();
        }
    }

    /** A saved state as the wrapper writes it: the plug-in's chunk (magic, length, text and a
        zero byte), a 64-bit zero, the private tree, its size as 64 bits and "JUCEPrivateData". */
    void requireWellFormedState (const juce::MemoryBlock& state)
    {
        const auto* bytes = static_cast<const char*> (state.getData());
        const auto size = state.getSize();
        constexpr size_t identifierSize = 15;

        require (size > 9 + 8 + 8 + identifierSize, "saved state too short");
        require (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u, "chunk magic");

        const auto chunkSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4)) + 9;
        require (chunkSize + 8 + 8 + identifierSize <= size, "chunk length field");
        require (bytes[chunkSize - 1] == 0, "chunk terminator");
        require (juce::ByteOrder::littleEndianInt64 (bytes + chunkSize) == 0, "zero word");
        require (std::memcmp (bytes + size - identifierSize, "JUCEPrivateData", identifierSize) == 0, "trailer identifier");

        const auto treeSize = juce::ByteOrder::littleEndianInt64 (bytes + size - identifierSize - 8);
        require (static_cast<juce::uint64> (treeSize) == size - chunkSize - 8 - 8 - identifierSize, "trailer size field");

        const auto tree = juce::ValueTree::readFromData (bytes + chunkSize + 8, static_cast<size_t> (treeSize));
        require (tree.hasType ("JUCEPrivateData") && tree.hasProperty ("Bypass"), "private tree");
    }

    // Made once and never destroyed: at exit the module's own statics may already be gone. Every
    // input goes to the same two instances, as a host restores one state after another.
    Vst3Module::LoadedModule* module = nullptr;
    Vst3Module::ConnectedInstance* restored = nullptr;
    Vst3Module::ConnectedInstance* again = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    module = new Vst3Module::LoadedModule();
    require (module->factory != nullptr, "the module did not load");

    const auto effectClass = Vst3Module::firstClassIn (module->factory, kVstAudioEffectClass);
    restored = new Vst3Module::ConnectedInstance (module->factory, effectClass);
    again = new Vst3Module::ConnectedInstance (module->factory, effectClass);
    require (restored->controller != nullptr && again->controller != nullptr, "no instance");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The framework hands the plug-in the state's size as an int.
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return 0;

    using namespace Steinberg;
    const auto answer = Vst3Module::restoreState (*restored->component, juce::MemoryBlock (data, size));
    require (answer == (size > 0 ? kResultTrue : kResultFalse), "setState answer");

    const auto state = Vst3Module::stateOf (*restored->component);
    requireWellFormedState (state);

    require (Vst3Module::restoreState (*again->component, state) == kResultTrue, "restoring the saved state");
    require (Vst3Module::stateOf (*again->component) == state, "saved state does not save again the same way");

    return 0;
}
