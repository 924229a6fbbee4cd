#include "HostPlugin.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <public.sdk/source/common/memorystream.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

namespace
{
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = HostPlugin::create (48000.0, 512, &error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    //==============================================================================
    // The host-side state of a JUCE-hosted VST3 plug-in: a binary-wrapped "VST3PluginState" element whose
    // "IComponent" child holds, in base 64, exactly the bytes that the plug-in's IComponent::getState wrote.
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (const auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    juce::MemoryBlock hostStateWithComponentState (const juce::MemoryBlock& component)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        return hostState;
    }

    juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }

    //==============================================================================
    using Values = std::array<float, 5>;
    const char* const parameterIds[] = { "input", "attack", "release", "ratio", "output" };

    /** The five plain values written in a plug-in chunk, in the order of parameterIds. */
    Values valuesInChunk (const void* data, size_t size)
    {
        Values values {};
        values.fill (-1.0e9f);

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size))
            for (size_t i = 0; i < values.size(); ++i)
                if (const auto* child = xml->getChildByAttribute ("id", parameterIds[i]))
                    values[i] = static_cast<float> (child->getDoubleAttribute ("value", -1.0e9));

        return values;
    }

    std::array<float, 5> hostedValues (juce::AudioPluginInstance& instance)
    {
        std::array<float, 5> values {};
        const auto& parameters = instance.getParameters();

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = parameters[(int) i]->getValue();

        return values;
    }

    // Normalised values that land on the parameters' grids: input 10 dB, attack, release, ratio 20:1, output 10 dB.
    constexpr std::array<float, 5> normalisedSettings { 0.25f, 0.5f, 0.5f, 0.75f, 0.75f };

    void applySettings (juce::AudioPluginInstance& instance)
    {
        const auto& parameters = instance.getParameters();

        for (size_t i = 0; i < normalisedSettings.size(); ++i)
            parameters[(int) i]->setValueNotifyingHost (normalisedSettings[i]);
    }

    //==============================================================================
    // The framework's trailer after the plug-in's chunk in a component state: a 64-bit zero, the
    // wrapper's private tree, the tree's size as 64 bits and "JUCEPrivateData".
    const juce::String trailerIdentifier ("JUCEPrivateData");
    constexpr size_t sizeFieldAndIdentifier = 8 + 15;

    /** The plug-in's chunk at the start of a component state: as long as its header says. */
    juce::MemoryBlock chunkIn (const juce::MemoryBlock& state)
    {
        if (state.getSize() < 9)
            return {};

        const auto length = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4));
        return { state.getData(), juce::jmin (state.getSize(), length + 9) };
    }

    /** The wrapper's private tree in the framework's binary form, holding the bypass flag. */
    juce::MemoryBlock treeOf (bool bypassed)
    {
        juce::ValueTree privateData (trailerIdentifier);
        privateData.setProperty ("Bypass", bypassed, nullptr);
        juce::MemoryOutputStream tree;
        privateData.writeToStream (tree);
        return tree.getMemoryBlock();
    }

    /** The chunk followed by a trailer with the given tree, its size field replaced if given. */
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& chunk, const juce::MemoryBlock& tree,
                                   std::optional<juce::uint64> sizeField = {})
    {
        juce::MemoryOutputStream state;
        state.write (chunk.getData(), chunk.getSize());
        state.writeInt64 (0);
        state.write (tree.getData(), tree.getSize());
        state.writeInt64 (static_cast<juce::int64> (sizeField.value_or (tree.getSize())));
        state << trailerIdentifier;
        return state.getMemoryBlock();
    }

    /** The bypass flag in the intact trailer of a state that the component wrote. */
    bool bypassIn (const juce::MemoryBlock& state)
    {
        const auto* data = static_cast<const char*> (state.getData());
        const auto end = state.getSize() - sizeFieldAndIdentifier;
        const auto treeSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (data + end));
        return juce::ValueTree::readFromData (data + end - treeSize, treeSize).getProperty ("Bypass");
    }
} // namespace

//==============================================================================
TEST (StateHost, EqualMonoOrStereoMainBusesAreAcceptedOtherSetsRefused)
{
    struct Proposal
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };

    const Proposal proposals[] = {
        { "mono to mono",     Set::mono(),           Set::mono(),           true },
        { "stereo to stereo", Set::stereo(),         Set::stereo(),         true },
        { "mono to stereo",   Set::mono(),           Set::stereo(),         false },
        { "stereo to mono",   Set::stereo(),         Set::mono(),           false },
        { "LCR",              Set::createLCR(),      Set::createLCR(),      false },
        { "quadraphonic",     Set::quadraphonic(),   Set::quadraphonic(),   false },
        { "5.1",              Set::create5point1(),  Set::create5point1(),  false },
    };

    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getBusesLayout(), layoutOf (Set::stereo(), Set::stereo()));

    for (const auto& p : proposals)
    {
        ASSERT_TRUE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));

        const auto proposal = layoutOf (p.input, p.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (proposal), p.accepted) << p.name;
        EXPECT_EQ (instance->setBusesLayout (proposal), p.accepted) << p.name;
        EXPECT_EQ (instance->getBusesLayout(), p.accepted ? proposal : layoutOf (Set::stereo(), Set::stereo())) << p.name;
    }
}

TEST (StateHost, DisablingABusIsTheHostsChoiceAndAudioKeepsFlowing)
{
    // VST3 separates activating a bus from its speaker arrangement, and the framework's wrapper accepts
    // every activation: the host's layout check therefore reports a disabled bus as accepted. The plug-in
    // refuses the layout inside; the wrapper then keeps the processor's buses enabled and feeds silence.
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto& proposal : { layoutOf (Set::disabled(), Set::stereo()), layoutOf (Set::stereo(), Set::disabled()) })
    {
        ASSERT_TRUE (instance->setBusesLayout (proposal));

        instance->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, -0.5f);
        }

        instance->processBlock (buffer, midi);
        instance->releaseResources();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));

        ASSERT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
        EXPECT_EQ (instance->getBusesLayout(), layoutOf (Set::mono(), Set::mono()));
        ASSERT_TRUE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    }
}

//==============================================================================
TEST (StateHost, HostStateIsTheChunkFollowedByTheFrameworkTrailer)
{
    const auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    applySettings (*instance);

    const auto component = componentStateOf (hostStateOf (*instance));
    const auto* data = static_cast<const char*> (component.getData());
    ASSERT_GT (component.getSize(), 9u);

    // The plug-in's chunk comes first, whole.
    const auto chunkSize = chunkIn (component).getSize();
    ASSERT_LT (chunkSize, component.getSize());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data), 0x21324356u);
    EXPECT_EQ (data[chunkSize - 1], 0);
    EXPECT_EQ (valuesInChunk (data, chunkSize), (Values { 10.0f, 0.193f, 128.0f, 3.0f, 10.0f }));

    // Then a 64-bit zero, the private tree, its byte count as 64 bits and "JUCEPrivateData".
    const auto identifier = juce::String ("JUCEPrivateData");
    const auto total = component.getSize();
    const auto privateSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt64 (data + total - 15 - 8));
    EXPECT_EQ (juce::String (data + total - 15, 15), identifier);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (data + chunkSize), 0);
    EXPECT_EQ (chunkSize + 8 + privateSize + 8 + 15, total);

    const auto privateTree = juce::ValueTree::readFromData (data + chunkSize + 8, privateSize);
    EXPECT_EQ (privateTree.getType().toString(), identifier);
    EXPECT_TRUE (privateTree.hasProperty ("Bypass"));
}

TEST (StateHost, HostStateRestoresIntoASecondInstance)
{
    const auto first = createInstance();
    const auto second = createInstance();
    ASSERT_TRUE (first != nullptr && second != nullptr);
    applySettings (*first);

    const auto hostState = hostStateOf (*first);
    second->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto firstChunk = componentStateOf (hostState);
    const auto secondChunk = componentStateOf (hostStateOf (*second));
    const Values expected { 10.0f, 0.193f, 128.0f, 3.0f, 10.0f };
    EXPECT_EQ (valuesInChunk (firstChunk.getData(), firstChunk.getSize()), expected);
    EXPECT_EQ (valuesInChunk (secondChunk.getData(), secondChunk.getSize()), expected);
    EXPECT_EQ (secondChunk, firstChunk);

    // The host sees the snapped values: exactly on the grid for the linear ranges, next to it for the skewed ones.
    const auto hosted = hostedValues (*second);
    EXPECT_EQ (hosted[0], 0.25f);
    EXPECT_NEAR (hosted[1], 0.5f, 1.0e-3f);
    EXPECT_NEAR (hosted[2], 0.5f, 1.0e-3f);
    EXPECT_EQ (hosted[3], 0.75f);
    EXPECT_EQ (hosted[4], 0.75f);
}

TEST (StateHost, PlainChunkWithoutTrailerRestores)
{
    const auto first = createInstance();
    const auto second = createInstance();
    const auto third = createInstance();
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);
    applySettings (*first);

    const auto plain = chunkIn (componentStateOf (hostStateOf (*first)));
    const auto chunkSize = plain.getSize();

    const auto hostState = hostStateWithComponentState (plain);
    second->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto restored = hostStateOf (*first);
    third->setStateInformation (restored.getData(), (int) restored.getSize());

    EXPECT_EQ (valuesInChunk (componentStateOf (hostStateOf (*second)).getData(), chunkSize), valuesInChunk (plain.getData(), chunkSize));
    EXPECT_EQ (hostedValues (*second), hostedValues (*third));

    // A fresh processor's chunk, as saved on disk, brings an edited instance back to the defaults.
    juce::MemoryBlock fresh;
    ASSERT_TRUE (juce::File (TARVIC_SOURCE_DIR).getChildFile ("tests/fixtures/fresh-state.bin").loadFileAsData (fresh));
    const auto freshHostState = hostStateWithComponentState (fresh);
    second->setStateInformation (freshHostState.getData(), (int) freshHostState.getSize());

    const auto afterFresh = componentStateOf (hostStateOf (*second));
    EXPECT_EQ (valuesInChunk (afterFresh.getData(), afterFresh.getSize()), (Values { 0.0f, 0.2f, 250.0f, 0.0f, 0.0f }));
    EXPECT_EQ (hostedValues (*second), hostedValues (*createInstance()));
}

//==============================================================================
// The state as a host hands it from the component to the controller through the raw VST3 interfaces.

TEST (StateThroughVst3Module, TheControllerAnswersTheComponentsState)
{
    using namespace Steinberg;

    Vst3Module::LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << Vst3Module::moduleFile();
    Vst3Module::ConnectedInstance instance (module.factory, Vst3Module::firstClassIn (module.factory, kVstAudioEffectClass));
    ASSERT_NE (instance.controller, nullptr);

    const auto stream = owned (new MemoryStream());
    ASSERT_EQ (instance.component->getState (stream), kResultOk);
    ASSERT_EQ (stream->seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);

#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8's controller answers that it took the state.
    EXPECT_EQ (instance.controller->setComponentState (stream), kResultOk);
#else
    // JUCE 7's controller hands on the answer of the SDK's base class.
    EXPECT_EQ (instance.controller->setComponentState (stream), kNotImplemented);
#endif
}

//==============================================================================
// Saved states whose trailer is damaged, handed to the bundle's raw IComponent::setState.

class DamagedTrailer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module.factory, nullptr) << Vst3Module::moduleFile();

        // The saved state: input 10 dB and "All", not bypassed, as the component writes it.
        Vst3Module::ConnectedInstance first (module.factory, effectClass);
        ASSERT_NE (first.component, nullptr);

        juce::XmlElement settings ("PARAMETERS");
        settings.createNewChildElement ("PARAM")->setAttribute ("id", "input");
        settings.getChildElement (0)->setAttribute ("value", 10.0);
        settings.createNewChildElement ("PARAM")->setAttribute ("id", "ratio");
        settings.getChildElement (1)->setAttribute ("value", 4.0);
        juce::MemoryBlock plain;
        juce::AudioProcessor::copyXmlToBinary (settings, plain);

        ASSERT_EQ (Vst3Module::restoreState (*first.component, plain), Steinberg::kResultTrue);
        saved = Vst3Module::stateOf (*first.component);
        chunk = chunkIn (saved);
        values = valuesInChunk (chunk.getData(), chunk.getSize());

        ASSERT_EQ (values[0], 10.0f);
        ASSERT_EQ (values[3], 4.0f);
        ASSERT_EQ (saved, withTrailer (chunk, treeOf (false))) << "the layout that the tests damage";
    }

    /** Restores the damaged state into a new instance that was bypassed through an intact trailer
        first, so that a trailer that is ignored shows as a bypass flag that keeps its value; then
        checks that the settings restored, and whether the trailer was read. */
    void expectRestored (const juce::MemoryBlock& damaged, bool trailerRead)
    {
        Vst3Module::ConnectedInstance instance (module.factory, effectClass);
        ASSERT_NE (instance.component, nullptr);

        const auto defaults = chunkIn (Vst3Module::stateOf (*instance.component));
        ASSERT_EQ (Vst3Module::restoreState (*instance.component, withTrailer (defaults, treeOf (true))), Steinberg::kResultTrue);
        ASSERT_TRUE (bypassIn (Vst3Module::stateOf (*instance.component)));

        EXPECT_EQ (Vst3Module::restoreState (*instance.component, damaged), Steinberg::kResultTrue);

        const auto restored = chunkIn (Vst3Module::stateOf (*instance.component));
        EXPECT_EQ (valuesInChunk (restored.getData(), restored.getSize()), values);
        EXPECT_TRUE (restored == chunk);
        EXPECT_EQ (bypassIn (Vst3Module::stateOf (*instance.component)), ! trailerRead);
    }

    Vst3Module::LoadedModule module;
    Vst3Module::ClassId effectClass = Vst3Module::firstClassIn (module.factory, kVstAudioEffectClass);
    juce::MemoryBlock saved, chunk;
    Values values {};
};

TEST_F (DamagedTrailer, ASizeFieldThatDoesNotFitIsIgnoredAndTheSettingsStillRestore)
{
    // Only the 8 bytes of the size field differ from row to row. Room: the bytes in front of the field.
    const juce::uint64 trueSize = treeOf (false).getSize();
    const juce::uint64 room = saved.getSize() - sizeFieldAndIdentifier;

    struct Row
    {
        const char* name;
        juce::uint64 sizeField;
        bool trailerRead;
    };

    const Row rows[] {
        { "the true size",                    trueSize,                                  true },
        { "0",                                0,                                         false },
        { "the true size + 1 (not the tree)", trueSize + 1,                              false },
        { "room (no zero word in front)",     room,                                      false },
        { "room + 1",                         room + 1,                                  false },
        { "room + 1000",                      room + 1000,                               false },
        { "2^31 - 1",                         0x7fffffffu,                               false },
        { "2^32",                             juce::uint64 { 1 } << 32,                  false },
        { "2^63",                             juce::uint64 { 1 } << 63,                  false },
        { "2^64 - 1",                         std::numeric_limits<juce::uint64>::max(),  false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        expectRestored (withTrailer (chunk, treeOf (false), row.sizeField), row.trailerRead);
    }
}

TEST_F (DamagedTrailer, ATreeThatIsNotTheWrappersOwnIsIgnored)
{
    // Trees with their true size whose counts the framework's tree reader would trust: it would
    // reserve room for 2^31 - 1 children, loop 2^31 - 1 times, or negate the int's lowest value.
    using namespace std::string_literals;
    const auto type = "JUCEPrivateData\0"s;
    const auto bypassOff = "Bypass\0"s + "\x01\x01\x03"s;

    struct Row
    {
        const char* name;
        std::string tree;
    };

    const Row rows[] {
        { "child count 2^31 - 1",     type + "\x01\x01"s + bypassOff + "\x04\xff\xff\xff\x7f"s },
        { "property count 2^31 - 1",  type + "\x04\xff\xff\xff\x7f"s },
        { "property count -2^31",     type + "\x84\x00\x00\x00\x80"s + bypassOff + "\x00"s },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        expectRestored (withTrailer (chunk, juce::MemoryBlock (row.tree.data(), row.tree.size())), false);
    }
}
