#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

/** The bundle built in this tree, opened through the raw VST3 interfaces the way a Linux host
    opens it, without JUCE's hosting in between. */
namespace Vst3Module
{
    using ClassId = std::array<unsigned char, 16>;

    inline ClassId classIdOf (const Steinberg::TUID cid)
    {
        ClassId id {};
        std::memcpy (id.data(), cid, id.size());
        return id;
    }

    inline std::string moduleFile()
    {
        return juce::File (TARVIC_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Tarvic.so").getFullPathName().toStdString();
    }

    //==============================================================================
    /** The module opened: dlopen, ModuleEntry, GetPluginFactory; ModuleExit and dlclose when it goes. */
    class LoadedModule
    {
    public:
        LoadedModule()
            : handle (dlopen (moduleFile().c_str(), RTLD_NOW | RTLD_LOCAL))
        {
            if (handle == nullptr)
                return;

            using EntryFunction = bool (*) (void*);
            using FactoryFunction = Steinberg::IPluginFactory* (*)();

            auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
            auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));

            if (entry == nullptr || getFactory == nullptr || ! entry (handle))
                return;

            entered = true;
            factory = Steinberg::owned (getFactory());
        }

        ~LoadedModule()
        {
            factory = nullptr;

            if (entered)
                if (auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                    exit();

            if (handle != nullptr)
                dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
        Steinberg::IPtr<Steinberg::IPluginFactory> factory;

        JUCE_DECLARE_NON_COPYABLE (LoadedModule)
    };

    /** The identifier of the factory's first class in a category, as a host looks for an audio
        effect; all zeros when there is none (or no factory), which creates nothing. */
    inline ClassId firstClassIn (Steinberg::IPluginFactory* factory, const char* category)
    {
        if (factory != nullptr)
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                Steinberg::PClassInfo info {};

                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::string (info.category) == category)
                    return classIdOf (info.cid);
            }
        }

        return {};
    }

    //==============================================================================
    /** A component and a controller created through the factory, initialised with a host context
        and connected to each other directly, as hosts do; terminated when it goes. The factory's
        module must outlive it.

        The controller's class is the one given or, with none given, the one the initialised
        component names, as a host finds it.
    */
    class ConnectedInstance
    {
    public:
        ConnectedInstance (Steinberg::IPluginFactory* factory, const ClassId& componentClass,
                           const ClassId* controllerClass = nullptr)
        {
            using namespace Steinberg;

            if (factory == nullptr)
                return;

            void* object = nullptr;

            if (factory->createInstance (reinterpret_cast<FIDString> (componentClass.data()), Vst::IComponent::iid, &object) == kResultOk)
                component = owned (static_cast<Vst::IComponent*> (object));

            if (component == nullptr || component->initialize (hostContext()) != kResultOk)
                return;

            TUID controllerClassId {};

            if (controllerClass != nullptr)
                std::memcpy (controllerClassId, controllerClass->data(), sizeof (TUID));
            else if (component->getControllerClassId (controllerClassId) != kResultOk)
                return;

            object = nullptr;

            if (factory->createInstance (controllerClassId, Vst::IEditController::iid, &object) == kResultOk)
                controller = owned (static_cast<Vst::IEditController*> (object));

            if (controller == nullptr || controller->initialize (hostContext()) != kResultOk)
                return;

            componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
            controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->connect (controllerConnection);
                controllerConnection->connect (componentConnection);
            }
        }

        ~ConnectedInstance()
        {
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            componentConnection = nullptr;
            controllerConnection = nullptr;

            if (controller != nullptr)
                controller->terminate();

            if (component != nullptr)
                component->terminate();
        }

        Steinberg::FUnknown* hostContext() { return static_cast<Steinberg::Vst::IHostApplication*> (&host); }

        // The SDK's host application counts no references: it is owned here, by value.
        Steinberg::Vst::HostApplication host;
        Steinberg::IPtr<Steinberg::Vst::IComponent> component;
        Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
        Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;

    private:
        JUCE_DECLARE_NON_COPYABLE (ConnectedInstance)
    };

    //==============================================================================
    /** The component's state as a host saves it: the plug-in's chunk and the framework's trailer;
        empty when getState fails. */
    inline juce::MemoryBlock stateOf (Steinberg::Vst::IComponent& component)
    {
        const auto stream = Steinberg::owned (new Steinberg::MemoryStream());
        juce::MemoryBlock block;

        if (component.getState (stream) == Steinberg::kResultOk)
            block.append (stream->getData(), static_cast<size_t> (stream->getSize()));

        return block;
    }

    /** The bytes handed to the component's setState as a host restores a saved state: a stream
        over exactly those bytes. */
    inline Steinberg::tresult restoreState (Steinberg::Vst::IComponent& component, const juce::MemoryBlock& state)
    {
        const auto stream = Steinberg::owned (new Steinberg::MemoryStream (const_cast<void*> (state.getData()),
                                                                          static_cast<Steinberg::TSize> (state.getSize())));
        return component.setState (stream);
    }

    //==============================================================================
    /** The audio side of a connected instance as a host drives it: bus arrangements, set-up and
        bus activation, then activation and process calls with plain channel buffers. Whatever
        start() switched on, stop() or the destructor switches off again. */
    class AudioSide
    {
    public:
        explicit AudioSide (ConnectedInstance& instance)
            : component (instance.component), processor (instance.component) {}

        ~AudioSide() { stop(); }

        Steinberg::tresult setBusArrangements (Steinberg::Vst::SpeakerArrangement in, Steinberg::Vst::SpeakerArrangement out)
        {
            return processor->setBusArrangements (&in, 1, &out, 1);
        }

        /** The main bus's arrangement in the direction; all bits set when the plug-in gives none. */
        Steinberg::Vst::SpeakerArrangement arrangement (Steinberg::Vst::BusDirection direction)
        {
            Steinberg::Vst::SpeakerArrangement result = 0;
            return processor->getBusArrangement (direction, 0, result) == Steinberg::kResultTrue ? result : ~Steinberg::Vst::SpeakerArrangement {};
        }

        /** The main bus's channel count in the direction; -1 when the plug-in gives none. */
        Steinberg::int32 channelCount (Steinberg::Vst::BusDirection direction)
        {
            Steinberg::Vst::BusInfo info {};
            return component->getBusInfo (Steinberg::Vst::kAudio, direction, 0, info) == Steinberg::kResultTrue ? info.channelCount : -1;
        }

        /** Processing set-up, and both audio buses activated: the framework's wrapper processes
            only the buses that the host has activated. */
        bool setUp (double sampleRate, Steinberg::int32 maximumBlockSize)
        {
            using namespace Steinberg;
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };

            return processor->setupProcessing (setup) == kResultOk
                && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultTrue
                && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultTrue;
        }

        bool start()
        {
            active = component->setActive (true) == Steinberg::kResultOk;
            processing = active && processor->setProcessing (true) == Steinberg::kResultOk;
            return processing;
        }

        void stop()
        {
            if (processing)
                processor->setProcessing (false);

            if (active)
                component->setActive (false);

            active = processing = false;
        }

        /** One process call on the main buses, with the given channels each way. */
        Steinberg::tresult process (std::vector<float*> in, std::vector<float*> out, int numSamples,
                                    Steinberg::Vst::IParameterChanges* changes = nullptr)
        {
            using namespace Steinberg;
            Vst::AudioBusBuffers inputs {}, outputs {};
            inputs.numChannels = static_cast<int32> (in.size());
            inputs.channelBuffers32 = in.data();
            outputs.numChannels = static_cast<int32> (out.size());
            outputs.channelBuffers32 = out.data();

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = numSamples;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputs;
            data.outputs = &outputs;
            data.inputParameterChanges = changes;
            return processor->process (data);
        }

        Steinberg::IPtr<Steinberg::Vst::IComponent> component;
        Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;

    private:
        bool active = false, processing = false;

        JUCE_DECLARE_NON_COPYABLE (AudioSide)
    };
} // namespace Vst3Module
