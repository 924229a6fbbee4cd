#pragma once

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <string>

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
} // namespace Vst3Module
