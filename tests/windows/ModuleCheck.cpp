// Loads the Windows module the way a VST3 host does and checks what the host sees: the entry
// points, the factory and its class records, an instance's buses and parameters, audio through
// "4:1", a state saved from one instance and restored into another, and that state restored with
// a damaged size field in the framework's trailer.
//
// With --editor it opens the plug-in's view instead, in a window of its own, and checks the calls,
// the size, the colours of the first paint, audio processed while the view is open, and closing
// and reopening. That needs a display: under wine, an X display such as Xvfb.
//
// Built with MinGW against the VST3 SDK's interface headers only; run under wine.
// Usage: TarvicModuleCheck <path of Contents/x86_64-win/Tarvic.vst3>
//        TarvicModuleCheck --editor <path of Contents/x86_64-win/Tarvic.vst3> [<BMP file for the first paint>]
// Prints each failed check and a summary line; the exit code is 0 when every check passed.

#define INIT_CLASS_IID // this file defines the interface identifiers it uses

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

//==============================================================================
namespace
{
    int numChecks = 0;
    int numFailures = 0;
    const char* currentGroup = "";

    void check (bool ok, const std::string& what, int line)
    {
        ++numChecks;

        if (! ok)
        {
            ++numFailures;
            std::printf ("FAILED [%s] line %d: %s\n", currentGroup, line, what.c_str());
        }
    }

    template <typename Actual, typename Expected>
    void checkEqual (const Actual& actual, const Expected& expected, const char* what, int line)
    {
        std::ostringstream text;
        text << what << ": got " << actual << ", expected " << expected;
        check (actual == expected, text.str(), line);
    }

    void checkNear (double actual, double expected, double tolerance, const char* what, int line)
    {
        std::ostringstream text;
        text.precision (7);
        text << what << ": got " << actual << ", expected " << expected << " +- " << tolerance;
        check (std::abs (actual - expected) <= tolerance, text.str(), line);
    }

   #define CHECK(condition)                 check ((condition), #condition, __LINE__)
   #define CHECK_EQ(actual, expected)       checkEqual ((actual), (expected), #actual, __LINE__)
   #define CHECK_NEAR(actual, expected, t)  checkNear ((actual), (expected), (t), #actual, __LINE__)

    /** The text of a UTF-16 string of the SDK's records; characters beyond ASCII read as '?'. */
    std::string ascii (const char16* text)
    {
        std::string result;

        for (; *text != 0; ++text)
            result += (static_cast<unsigned> (*text) < 128) ? static_cast<char> (*text) : '?';

        return result;
    }

    std::string hex (const TUID id)
    {
        std::string result;
        char digits[4];

        for (int i = 0; i < 16; ++i)
        {
            std::snprintf (digits, sizeof (digits), i == 0 ? "%02X" : " %02X", static_cast<unsigned char> (id[i]));
            result += digits;
        }

        return result;
    }

    //==============================================================================
    /** Releases a plug-in object when it goes out of scope. */
    struct Releaser
    {
        void operator() (FUnknown* object) const { object->release(); }
    };

    template <class Interface>
    using Ref = std::unique_ptr<Interface, Releaser>;

    template <class Interface>
    Ref<Interface> query (FUnknown* object)
    {
        void* result = nullptr;

        if (object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk)
            return Ref<Interface> (static_cast<Interface*> (result));

        return {};
    }

    /** Reference counting for the host's own objects, which live as long as the program needs them. */
    template <class Interface>
    struct HostObject : public Interface
    {
        tresult PLUGIN_API queryInterface (const TUID requested, void** object) override
        {
            if (FUnknownPrivate::iidEqual (requested, Interface::iid) || FUnknownPrivate::iidEqual (requested, FUnknown::iid))
            {
                addRef();
                *object = this;
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override  { return ++refCount; }
        uint32 PLUGIN_API release() override { return --refCount; }

        std::atomic<uint32> refCount { 1 };
    };

    struct HostApplication : public HostObject<Vst::IHostApplication>
    {
        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char* text = "Tarvic module check";
            int i = 0;

            for (; text[i] != 0; ++i)
                name[i] = static_cast<Vst::TChar> (text[i]);

            name[i] = 0;
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
        {
            *object = nullptr;
            return kResultFalse;
        }
    };

    /** A growable block of memory with a read/write position: the host's side of a state chunk. */
    struct MemoryStream : public HostObject<IBStream>
    {
        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            const auto available = static_cast<int64> (bytes.size()) - position;
            const auto count = static_cast<int32> (std::max<int64> (0, std::min<int64> (numBytes, available)));

            if (count > 0)
                std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));

            position += count;

            if (numBytesRead != nullptr)
                *numBytesRead = count;

            return kResultOk;
        }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            if (numBytes < 0)
                return kInvalidArgument;

            const auto end = static_cast<size_t> (position + numBytes);

            if (end > bytes.size())
                bytes.resize (end);

            std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
            position += numBytes;

            if (numBytesWritten != nullptr)
                *numBytesWritten = numBytes;

            return kResultOk;
        }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            const auto base = mode == kIBSeekCur ? position
                            : mode == kIBSeekEnd ? static_cast<int64> (bytes.size())
                                                 : 0;

            if (base + pos < 0)
                return kResultFalse;

            position = base + pos;

            if (result != nullptr)
                *result = position;

            return kResultTrue;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = position;
            return kResultOk;
        }

        std::string text() const { return std::string (bytes.begin(), bytes.end()); }

        std::vector<char> bytes;
        int64 position = 0;
    };

    /** One value for one parameter at the start of a block. */
    struct ParameterChange : public HostObject<Vst::IParamValueQueue>
    {
        ParameterChange (Vst::ParamID idToUse, Vst::ParamValue valueToUse) : id (idToUse), value (valueToUse) {}

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override          { return 1; }

        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& valueOut) override
        {
            if (index != 0)
                return kResultFalse;

            sampleOffset = 0;
            valueOut = value;
            return kResultOk;
        }

        tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

        Vst::ParamID id;
        Vst::ParamValue value;
    };

    struct ParameterChanges : public HostObject<Vst::IParameterChanges>
    {
        int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (changes.size()); }

        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < getParameterCount() ? changes[static_cast<size_t> (index)].get() : nullptr;
        }

        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

        std::vector<std::unique_ptr<ParameterChange>> changes;
    };

    //==============================================================================
    constexpr const char* componentCategory = "Audio Module Class";
    constexpr const char* controllerCategory = "Component Controller Class";

    // The class identifiers' 16 bytes in the SDK's COM-compatible order: word 1 little-endian,
    // word 2 as its two 16-bit halves, each little-endian, then 'Hlvn' and 'Trvc' in reading order.
    constexpr TUID componentId  { '\x01', '\xEF', '\xCD', '\xAB', '\x82', '\x91', '\xEB', '\xFA', 'H', 'l', 'v', 'n', 'T', 'r', 'v', 'c' };
    constexpr TUID controllerId { '\x01', '\xEF', '\xCD', '\xAB', '\x34', '\x12', '\xCD', '\xAB', 'H', 'l', 'v', 'n', 'T', 'r', 'v', 'c' };
    constexpr TUID privateProcessorId { '\xAB', '\xAB', '\x01', '\x01', '\xCD', '\xAB', '\x01', '\xEF', 'H', 'l', 'v', 'n', 'T', 'r', 'v', 'c' };
    constexpr TUID unknownId {};

    // The SDK of Debian's JUCE 7.0.5 (VST3 SDK 3.7.2) writes this into the class records.
    constexpr const char* sdkVersion = "VST 3.7.2";

    /** A parameter's VST3 ID from its identifier: h = 31 * h + c over the characters, top bit cleared. */
    Vst::ParamID parameterIdFor (const char* identifier)
    {
        uint32 h = 0;

        for (auto* c = identifier; *c != 0; ++c)
            h = 31u * h + static_cast<unsigned char> (*c);

        return h & 0x7fffffffu;
    }

    constexpr Vst::ParamID bypassId = 0x62797073; // 'byps'

    const Vst::ParamID ratioId   = parameterIdFor ("ratio");
    const Vst::ParamID attackId  = parameterIdFor ("attack");
    const Vst::ParamID releaseId = parameterIdFor ("release");

    //==============================================================================
    using EntryPoint = bool (*)();
    using FactoryEntryPoint = IPluginFactory* (PLUGIN_API*)();

    struct Module
    {
        HMODULE handle = nullptr;
        EntryPoint initDll = nullptr, exitDll = nullptr;
        FactoryEntryPoint getPluginFactory = nullptr;
    };

    void checkEntryPoints (const Module& module)
    {
        currentGroup = "entry points";

        // A host calls InitDll after loading and ExitDll before unloading, possibly more than once.
        for (int round = 0; round < 3; ++round)
        {
            CHECK (module.initDll());
            CHECK (module.initDll());
            CHECK (module.exitDll());
            CHECK (module.exitDll());
        }

        CHECK (module.initDll());
    }

    void checkFactoryLifetime (const Module& module)
    {
        currentGroup = "factory lifetime";

        // JUCE 7.0.5 keeps one factory while any reference to it is held: a second call hands out the
        // same factory with one more reference. Once every reference is released the factory is
        // destroyed, and the next call builds a new one that starts with a count of 1.
        for (int round = 0; round < 2; ++round)
        {
            auto* first = module.getPluginFactory();
            CHECK (first != nullptr);

            if (first == nullptr)
                return;

            CHECK_EQ (first->addRef(), 2u);
            CHECK_EQ (first->release(), 1u);

            auto* second = module.getPluginFactory();
            CHECK (second == first);
            CHECK_EQ (second->addRef(), 3u);
            CHECK_EQ (second->release(), 2u);

            CHECK_EQ (second->release(), 1u);
            CHECK_EQ (first->release(), 0u);
        }
    }

    void checkFactoryRecords (IPluginFactory& factory)
    {
        currentGroup = "factory record";

        PFactoryInfo info {};
        CHECK_EQ (factory.getFactoryInfo (&info), kResultOk);
        CHECK_EQ (std::string (info.vendor), "Halvorn");
        CHECK_EQ (std::string (info.url), "");
        CHECK_EQ (std::string (info.email), "");
        CHECK_EQ (info.flags, 16);
        CHECK_EQ (factory.countClasses(), 2);

        auto factory2 = query<IPluginFactory2> (&factory);
        auto factory3 = query<IPluginFactory3> (&factory);
        CHECK (factory2 != nullptr);
        CHECK (factory3 != nullptr);

        if (factory2 == nullptr || factory3 == nullptr)
            return;

        struct ExpectedClass { const char* category; const char8* id; };
        const ExpectedClass expectedClasses[] { { componentCategory,  componentId },
                                                { controllerCategory, controllerId } };

        for (int32 index = 0; index < 2; ++index)
        {
            currentGroup = index == 0 ? "class record 0" : "class record 1";
            const auto& expected = expectedClasses[index];

            PClassInfo basic {};
            CHECK_EQ (factory.getClassInfo (index, &basic), kResultOk);
            CHECK_EQ (hex (basic.cid), hex (expected.id));
            CHECK_EQ (basic.cardinality, 0x7FFFFFFF);
            CHECK_EQ (std::string (basic.category), expected.category);
            CHECK_EQ (std::string (basic.name), "Tarvic");

            PClassInfo2 extended {};
            CHECK_EQ (factory2->getClassInfo2 (index, &extended), kResultOk);
            CHECK_EQ (hex (extended.cid), hex (expected.id));
            CHECK_EQ (extended.cardinality, 0x7FFFFFFF);
            CHECK_EQ (std::string (extended.category), expected.category);
            CHECK_EQ (std::string (extended.name), "Tarvic");
            CHECK_EQ (extended.classFlags, 0u);
            CHECK_EQ (std::string (extended.subCategories), "Fx|Dynamics");
            CHECK_EQ (std::string (extended.vendor), "Halvorn");
            CHECK_EQ (std::string (extended.version), "1.0.0");
            CHECK_EQ (std::string (extended.sdkVersion), sdkVersion);

            PClassInfoW wide {};
            CHECK_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
            CHECK_EQ (hex (wide.cid), hex (expected.id));
            CHECK_EQ (wide.cardinality, 0x7FFFFFFF);
            CHECK_EQ (std::string (wide.category), expected.category);
            CHECK_EQ (ascii (wide.name), "Tarvic");
            CHECK_EQ (wide.classFlags, 0u);
            CHECK_EQ (std::string (wide.subCategories), "Fx|Dynamics");
            CHECK_EQ (ascii (wide.vendor), "Halvorn");
            CHECK_EQ (ascii (wide.version), "1.0.0");
            CHECK_EQ (ascii (wide.sdkVersion), sdkVersion);
        }

        currentGroup = "unknown classes";

        for (const auto* id : { privateProcessorId, unknownId })
        {
            void* object = reinterpret_cast<void*> (1);
            CHECK (factory.createInstance (reinterpret_cast<FIDString> (id), FUnknown::iid.toTUID(), &object) != kResultOk);
            CHECK (object == nullptr);
        }
    }

    //==============================================================================
    /** One instance as a host sets it up: component and controller, initialised and connected. */
    struct Instance
    {
        Instance (IPluginFactory& factory, HostApplication& host)
        {
            void* object = nullptr;

            if (factory.createInstance (reinterpret_cast<FIDString> (componentId), Vst::IComponent::iid, &object) == kResultOk)
                component.reset (static_cast<Vst::IComponent*> (object));

            object = nullptr;

            if (factory.createInstance (reinterpret_cast<FIDString> (controllerId), Vst::IEditController::iid, &object) == kResultOk)
                controller.reset (static_cast<Vst::IEditController*> (object));

            if (component == nullptr || controller == nullptr)
                return;

            processor = query<Vst::IAudioProcessor> (component.get());
            componentConnection = query<Vst::IConnectionPoint> (component.get());
            controllerConnection = query<Vst::IConnectionPoint> (controller.get());

            initialised = component->initialize (&host) == kResultOk
                       && controller->initialize (&host) == kResultOk;

            if (componentConnection != nullptr && controllerConnection != nullptr)
                connected = componentConnection->connect (controllerConnection.get()) == kResultOk
                         && controllerConnection->connect (componentConnection.get()) == kResultOk;
        }

        ~Instance()
        {
            if (active)
                stop();

            if (connected)
            {
                componentConnection->disconnect (controllerConnection.get());
                controllerConnection->disconnect (componentConnection.get());
            }

            if (initialised)
            {
                controller->terminate();
                component->terminate();
            }
        }

        bool isValid() const { return processor != nullptr && initialised && connected; }

        bool start (double sampleRate, int32 blockSize)
        {
            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

            active = processor->setBusArrangements (&stereo, 1, &stereo, 1) == kResultTrue
                  && component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
                  && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk
                  && processor->setupProcessing (setup) == kResultOk
                  && component->setActive (true) == kResultOk;

            if (active)
                processor->setProcessing (true);

            return active;
        }

        void stop()
        {
            processor->setProcessing (false);
            component->setActive (false);
            active = false;
        }

        /** Processes one stereo block of a constant level, with the given changes at its start. */
        bool processConstant (float level, std::vector<float>& left, std::vector<float>& right,
                              Vst::IParameterChanges* changes = nullptr)
        {
            std::vector<float> inLeft (left.size(), level), inRight (right.size(), level);
            float* inputs[] { inLeft.data(), inRight.data() };
            float* outputs[] { left.data(), right.data() };

            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = 2;
            inputBus.channelBuffers32 = inputs;
            outputBus.numChannels = 2;
            outputBus.channelBuffers32 = outputs;

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = static_cast<int32> (left.size());
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            data.inputParameterChanges = changes;

            return processor->process (data) == kResultOk;
        }

        Ref<Vst::IComponent> component;
        Ref<Vst::IEditController> controller;
        Ref<Vst::IAudioProcessor> processor;
        Ref<Vst::IConnectionPoint> componentConnection, controllerConnection;
        bool initialised = false, connected = false, active = false;
    };

    //==============================================================================
    void checkBusesAndParameters (IPluginFactory& factory, HostApplication& host)
    {
        currentGroup = "instance";
        Instance instance (factory, host);
        CHECK (instance.isValid());

        if (! instance.isValid())
            return;

        TUID controllerClass {};
        CHECK_EQ (instance.component->getControllerClassId (controllerClass), kResultOk);
        CHECK_EQ (hex (controllerClass), hex (controllerId));

        currentGroup = "buses";
        auto& component = *instance.component;
        CHECK_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
        CHECK_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
        CHECK_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 1);
        CHECK_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);

        struct ExpectedBus { Vst::BusDirection direction; const char* name; };

        for (const auto& expected : { ExpectedBus { Vst::kInput, "Input" }, ExpectedBus { Vst::kOutput, "Output" } })
        {
            Vst::BusInfo info {};
            CHECK_EQ (component.getBusInfo (Vst::kAudio, expected.direction, 0, info), kResultOk);
            CHECK_EQ (ascii (info.name), expected.name);
            CHECK_EQ (info.channelCount, 2);
            CHECK_EQ (info.busType, static_cast<int32> (Vst::kMain));

            Vst::BusInfo eventInfo {};
            CHECK (component.getBusInfo (Vst::kEvent, expected.direction, 0, eventInfo) != kResultOk);
        }

        currentGroup = "parameters";
        auto& controller = *instance.controller;
        CHECK_EQ (controller.getParameterCount(), 6);

        struct ExpectedParameter { Vst::ParamID id; const char* title; double defaultValue; int32 flags; };
        const ExpectedParameter expectedParameters[]
        {
            { parameterIdFor ("input"),   "Input",   0.0,    Vst::ParameterInfo::kCanAutomate },
            { parameterIdFor ("attack"),  "Attack",  0.5077, Vst::ParameterInfo::kCanAutomate },
            { parameterIdFor ("release"), "Release", 0.6186, Vst::ParameterInfo::kCanAutomate },
            { parameterIdFor ("ratio"),   "Ratio",   0.0,    Vst::ParameterInfo::kCanAutomate },
            { parameterIdFor ("output"),  "Output",  0.5,    Vst::ParameterInfo::kCanAutomate },
            { bypassId,                   "Bypass",  0.0,    Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass },
        };

        for (int32 index = 0; index < 6; ++index)
        {
            const auto& expected = expectedParameters[index];
            Vst::ParameterInfo info {};
            CHECK_EQ (controller.getParameterInfo (index, info), kResultOk);
            CHECK_EQ (info.id, expected.id);
            CHECK_EQ (ascii (info.title), expected.title);
            CHECK_NEAR (info.defaultNormalizedValue, expected.defaultValue, 1.0e-4);
            CHECK_NEAR (controller.getParamNormalized (expected.id), expected.defaultValue, 1.0e-4);
            CHECK_EQ (info.flags & (Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass
                                    | Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsReadOnly),
                      expected.flags);
        }

        // The rule worked by hand for two of them.
        CHECK_EQ (parameterIdFor ("input"), 0x05FB57CAu);
        CHECK_EQ (parameterIdFor ("release"), 0x41012807u);

        currentGroup = "MIDI mapping";

        if (auto mapping = query<Vst::IMidiMapping> (&controller))
        {
            for (auto controllerNumber : { Vst::kCtrlModWheel, Vst::kCtrlVolume, Vst::kPitchBend })
            {
                Vst::ParamID mapped = 0;
                CHECK_EQ (mapping->getMidiControllerAssignment (0, 0, controllerNumber, mapped), kResultFalse);
            }
        }
    }

    //==============================================================================
    constexpr double sampleRate = 48000.0;
    constexpr int32 blockSize = 512;
    constexpr int numSettlingBlocks = 20;

    // A constant 0.5 settles at about 0.1777 under "4:1" (8.98 dB of reduction) and at -23.10 dBFS
    // under "All" (17.08 dB of reduction).
    constexpr double settledFourToOne = 0.1777;
    const double settledAll = std::pow (10.0, -23.10 / 20.0);
    constexpr double settledTolerance = 2.0e-4;

    /** Processes a constant 0.5 until it settles; returns the last output sample of each channel. */
    std::array<float, 2> settle (Instance& instance, Vst::IParameterChanges* changes, float* firstSample = nullptr)
    {
        std::vector<float> left (blockSize), right (blockSize);

        for (int block = 0; block < numSettlingBlocks; ++block)
        {
            CHECK (instance.processConstant (0.5f, left, right, block == 0 ? changes : nullptr));

            if (block == 0 && firstSample != nullptr)
                *firstSample = left[0];
        }

        return { left.back(), right.back() };
    }

    std::string stateOf (Vst::IComponent& component)
    {
        MemoryStream stream;
        return component.getState (&stream) == kResultOk ? stream.text() : std::string();
    }

    /** Restores a state as a host does: into the component, then the same bytes to the controller. */
    tresult restoreState (Instance& instance, const std::string& state)
    {
        MemoryStream stream;
        stream.bytes.assign (state.begin(), state.end());
        const auto result = instance.component->setState (&stream);
        stream.seek (0, IBStream::kIBSeekSet, nullptr);
        instance.controller->setComponentState (&stream);
        return result;
    }

    /** Returns the state that it saved, or nothing when the instance does not start. */
    std::string checkAudioAndState (IPluginFactory& factory, HostApplication& host)
    {
        currentGroup = "audio";
        Instance first (factory, host);
        CHECK (first.isValid() && first.start (sampleRate, blockSize));

        if (! first.active)
            return {};

        float firstSample = 0.0f;
        auto settled = settle (first, nullptr, &firstSample);
        CHECK_EQ (firstSample, 0.5f); // the envelope starts at 0: the first sample passes unreduced
        CHECK_NEAR (settled[0], settledFourToOne, settledTolerance);
        CHECK_NEAR (settled[1], settledFourToOne, settledTolerance);

        // The host moves three parameters: "All", and attack and release to mid-travel.
        ParameterChanges changes;
        changes.changes.push_back (std::make_unique<ParameterChange> (ratioId, 1.0));
        changes.changes.push_back (std::make_unique<ParameterChange> (attackId, 0.5));
        changes.changes.push_back (std::make_unique<ParameterChange> (releaseId, 0.5));

        settled = settle (first, &changes);
        CHECK_NEAR (settled[0], settledAll, settledTolerance);
        CHECK_NEAR (settled[1], settledAll, settledTolerance);

        currentGroup = "state";
        MemoryStream saved;
        CHECK_EQ (first.component->getState (&saved), kResultOk);
        const auto chunk = saved.text();
        CHECK (chunk.rfind ("VC2!", 0) == 0);
        CHECK (chunk.find ("<PARAMETERS>") != std::string::npos);
        CHECK (chunk.find ("<PARAM id=\"ratio\" value=\"4") != std::string::npos);
        CHECK (chunk.find ("<PARAM id=\"release\" value=\"128") != std::string::npos);
        CHECK (chunk.size() > 15 && chunk.compare (chunk.size() - 15, 15, "JUCEPrivateData") == 0);

        Instance second (factory, host);
        CHECK (second.isValid());

        if (! second.isValid())
            return chunk;

        CHECK_NEAR (second.controller->getParamNormalized (ratioId), 0.0, 1.0e-9);

        // The host restores the chunk into the component, then hands it to the controller.
        CHECK_EQ (restoreState (second, chunk), kResultTrue);

        // The controller reads the restored values back from the processor: normalised 0.5 on attack
        // and release was snapped to 0.193 ms and 128 ms; the rest are as before.
        struct ExpectedValue { Vst::ParamID id; double normalised; };
        const ExpectedValue restored[]
        {
            { parameterIdFor ("input"),  0.0 },
            { attackId,                  std::pow ((0.193 - 0.02) / (1.0 - 0.02), 0.4) },
            { releaseId,                 std::pow ((128.0 - 10.0) / (1200.0 - 10.0), 0.3) },
            { ratioId,                   1.0 },
            { parameterIdFor ("output"), 0.5 },
            { bypassId,                  0.0 },
        };

        for (const auto& expected : restored)
            CHECK_NEAR (second.controller->getParamNormalized (expected.id), expected.normalised, 1.0e-5);

        MemoryStream savedAgain;
        CHECK_EQ (second.component->getState (&savedAgain), kResultOk);
        CHECK (savedAgain.bytes == saved.bytes);

        // The restored "All" reaches the signal path.
        currentGroup = "restored audio";
        CHECK (second.start (sampleRate, blockSize));

        if (second.active)
        {
            settled = settle (second, nullptr);
            CHECK_NEAR (settled[0], settledAll, settledTolerance);
            CHECK_NEAR (settled[1], settledAll, settledTolerance);
        }

        return chunk;
    }

    //==============================================================================
    // The framework's trailer after the plug-in's chunk in a component state: a 64-bit zero, the
    // wrapper's private tree, the tree's size as 64 bits and "JUCEPrivateData", all little-endian.
    constexpr size_t sizeFieldAndIdentifier = 8 + 15;

    /** The private tree in the framework's binary form: its type, one property "Bypass" and no
        children. Counts are compressed ints (a byte giving the number of bytes that follow, then
        those bytes); the value is one byte, 2 for true and 3 for false. */
    std::string privateTree (bool bypassed)
    {
        using namespace std::string_literals;
        return "JUCEPrivateData\0"s          // the type
             + "\x01\x01"s                  // one property
             + "Bypass\0"s
             + "\x01\x01"s                  // its value, one byte
             + (bypassed ? '\x02' : '\x03')
             + "\x00"s;                     // no children
    }

    /** The state with the 64-bit size field in front of "JUCEPrivateData" replaced. */
    std::string withSizeField (std::string state, uint64 sizeField)
    {
        for (auto i = state.size() - sizeFieldAndIdentifier; i < state.size() - 15; ++i, sizeField >>= 8)
            state[i] = static_cast<char> (sizeField & 0xffu);

        return state;
    }

    /** The chunk followed by the trailer as the framework writes it. */
    std::string withTrailer (const std::string& chunk, bool bypassed)
    {
        const auto tree = privateTree (bypassed);
        return withSizeField (chunk + std::string (8, '\0') + tree + std::string (8, '\0') + "JUCEPrivateData", tree.size());
    }

    /** The plug-in's chunk at the start of a state: "VC2!", the text's length as 32 bits, the text and a NUL. */
    std::string chunkIn (const std::string& state)
    {
        if (state.size() < 9)
            return {};

        uint32 length = 0;
        std::memcpy (&length, state.data() + 4, sizeof (length));
        return state.substr (0, std::min (state.size(), static_cast<size_t> (length) + 9));
    }

    /** The bypass flag in a state's trailer: "on" or "off", or "none" when the trailer is not
        exactly what the framework writes. */
    std::string bypassIn (const std::string& state)
    {
        for (auto bypassed : { false, true })
            if (state == withTrailer (chunkIn (state), bypassed))
                return bypassed ? "on" : "off";

        return "none";
    }

    /** The saved state restored with its trailer's size field damaged. A size that does not fit
        must not make the wrapper read outside the host's bytes: the trailer is ignored as a whole,
        the plug-in's chunk still restores, and the bypass flag keeps its value. */
    void checkDamagedTrailers (IPluginFactory& factory, HostApplication& host, const std::string& saved)
    {
        currentGroup = "damaged trailer";

        // "All", attack and release at mid-travel, not bypassed: the layout that the rows damage.
        const auto chunk = chunkIn (saved);
        CHECK (saved == withTrailer (chunk, false));

        if (saved != withTrailer (chunk, false))
            return;

        // Only the 8 bytes of the size field differ from row to row. Room: the bytes in front of the field.
        const uint64 trueSize = privateTree (false).size();
        const uint64 room = saved.size() - sizeFieldAndIdentifier;

        struct Row { const char* name; uint64 sizeField; bool trailerRead; };
        const Row rows[]
        {
            { "the true size", trueSize,      true },
            { "2^31 - 1",      0x7fffffffu,   false },
            { "room + 1",      room + 1,      false },
            { "room + 1000",   room + 1000,   false },
            { "room + 100000", room + 100000, false },
        };

        std::string group;

        for (const auto& row : rows)
        {
            group = std::string ("damaged trailer, ") + row.name;
            currentGroup = group.c_str();
            Instance instance (factory, host);
            CHECK (instance.isValid());

            if (! instance.isValid())
                continue;

            // First the defaults, bypassed through an intact trailer, so that a trailer that is
            // ignored shows as a bypass flag that keeps its value.
            CHECK_EQ (restoreState (instance, withTrailer (chunkIn (stateOf (*instance.component)), true)), kResultTrue);
            CHECK_EQ (bypassIn (stateOf (*instance.component)), "on");

            CHECK_EQ (restoreState (instance, withSizeField (saved, row.sizeField)), kResultTrue);
            const auto restored = stateOf (*instance.component);
            CHECK (chunkIn (restored) == chunk);
            CHECK_NEAR (instance.controller->getParamNormalized (ratioId), 1.0, 1.0e-9);
            CHECK_EQ (bypassIn (restored), row.trailerRead ? "off" : "on");
        }

        currentGroup = "damaged trailer";
    }

    //==============================================================================
    // The editor, opened in a top-level window of the host's own. Only what wine shows is checked:
    // the first paint. Later repaints never reach the window under wine 8, so nothing here waits
    // for one.

    constexpr int editorWidth = 720;
    constexpr int editorHeight = 380;
    constexpr int numOpenings = 5;

    // Colours as 0xRRGGBB, read from the window's pixels.
    constexpr uint32 backgroundColour   = 0x1f1f22;
    constexpr uint32 panelColour        = 0x2a2a2e;
    constexpr uint32 panelOutlineColour = 0x3a3a40;
    constexpr uint32 textColour         = 0xe0e0e0;
    constexpr uint32 meterBodyColour    = 0x1b1b1e;
    constexpr uint32 meterFaceColour    = 0xe9e2cf;

    // The lit button's colour is the accent 0x5aa0e0 as the framework's text button draws it: with
    // no keyboard focus its saturation is multiplied by 0.9. An unlit button's panel colour keeps its
    // value under that rounding.
    constexpr uint32 litButtonColour = 0x67a6e0;

    std::string colourText (uint32 colour)
    {
        char text[12];
        std::snprintf (text, sizeof (text), "0x%06X", static_cast<unsigned> (colour));
        return text;
    }

    /** Dispatches this thread's window messages for the given time. */
    void pumpMessages (DWORD milliseconds)
    {
        const auto start = GetTickCount();

        do
        {
            MSG message;

            while (PeekMessageA (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageA (&message);
            }

            Sleep (1);
        }
        while (GetTickCount() - start < milliseconds);
    }

    /** Dispatches messages until the window has nothing left to paint (at most five seconds). */
    bool waitUntilPainted (HWND window)
    {
        for (int round = 0; round < 100; ++round)
        {
            pumpMessages (50);

            if (! GetUpdateRect (window, nullptr, FALSE))
                return true;
        }

        return false;
    }

    /** The host's top-level window, with a client area of the given size; shown at once.

        A popup with no caption, shown without activation: wine leaves such a window to no window
        manager. A managed one (a caption, or the active window) waits two seconds in DestroyWindow
        for a window manager, which an Xvfb display does not have.
    */
    struct HostWindow
    {
        HostWindow (int width, int height)
        {
            static const bool registered = registerWindowClass();
            constexpr DWORD style = WS_POPUP | WS_CLIPCHILDREN;

            RECT frame { 0, 0, width, height };
            AdjustWindowRectEx (&frame, style, FALSE, 0);

            if (registered)
                handle = CreateWindowExA (0, className, "Tarvic", style, 20, 20,
                                          frame.right - frame.left, frame.bottom - frame.top,
                                          nullptr, nullptr, GetModuleHandleA (nullptr), nullptr);

            if (handle != nullptr)
                ShowWindow (handle, SW_SHOWNOACTIVATE);
        }

        ~HostWindow()
        {
            if (handle != nullptr)
                DestroyWindow (handle);
        }

        HostWindow (const HostWindow&) = delete;
        HostWindow& operator= (const HostWindow&) = delete;

        // A black background, so that whatever the plug-in leaves unpainted shows as black.
        static bool registerWindowClass()
        {
            WNDCLASSEXA windowClass {};
            windowClass.cbSize = sizeof (windowClass);
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.hInstance = GetModuleHandleA (nullptr);
            windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
            windowClass.lpszClassName = className;
            return RegisterClassExA (&windowClass) != 0;
        }

        static constexpr const char* className = "TarvicModuleCheckWindow";
        HWND handle = nullptr;
    };

    /** A window's client area as it is on screen, read from its device context into a DIB. */
    struct WindowPixels
    {
        explicit WindowPixels (HWND window)
        {
            RECT client {};
            GetClientRect (window, &client);

            if (client.right <= 0 || client.bottom <= 0)
                return;

            BITMAPINFO info {};
            info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
            info.bmiHeader.biWidth = client.right;
            info.bmiHeader.biHeight = -client.bottom; // rows from the top down
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;

            auto* windowContext = GetDC (window);
            auto* memoryContext = CreateCompatibleDC (windowContext);
            void* bits = nullptr;

            if (auto* bitmap = CreateDIBSection (memoryContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0))
            {
                auto* previous = SelectObject (memoryContext, bitmap);

                if (BitBlt (memoryContext, 0, 0, client.right, client.bottom, windowContext, 0, 0, SRCCOPY))
                {
                    GdiFlush();
                    width = client.right;
                    height = client.bottom;
                    const auto* first = static_cast<const uint32*> (bits);
                    pixels.assign (first, first + width * height);
                }

                SelectObject (memoryContext, previous);
                DeleteObject (bitmap);
            }

            DeleteDC (memoryContext);
            ReleaseDC (window, windowContext);
        }

        /** 0xRRGGBB at (x, y) of the client area. */
        uint32 at (int x, int y) const { return pixels[static_cast<size_t> (y * width + x)] & 0xffffffu; }

        /** Writes the pixels as a 32-bit BMP file, for a person to look at. */
        bool save (const char* path) const
        {
            BITMAPINFOHEADER info {};
            info.biSize = sizeof (info);
            info.biWidth = width;
            info.biHeight = -height;
            info.biPlanes = 1;
            info.biBitCount = 32;
            info.biCompression = BI_RGB;

            const auto imageBytes = static_cast<DWORD> (pixels.size() * sizeof (uint32));
            BITMAPFILEHEADER header {};
            header.bfType = 0x4d42; // "BM"
            header.bfOffBits = sizeof (header) + sizeof (info);
            header.bfSize = header.bfOffBits + imageBytes;

            auto* file = std::fopen (path, "wb");

            if (file == nullptr)
                return false;

            const auto written = std::fwrite (&header, sizeof (header), 1, file) == 1
                              && std::fwrite (&info, sizeof (info), 1, file) == 1
                              && std::fwrite (pixels.data(), imageBytes, 1, file) == 1;
            return std::fclose (file) == 0 && written;
        }

        int width = 0, height = 0;
        std::vector<uint32> pixels;
    };

    /** The first paint, at points away from text, knobs and the needle, with `litButton` lit. */
    void checkFirstPaint (const WindowPixels& window, int litButton)
    {
        CHECK_EQ (window.width, editorWidth);
        CHECK_EQ (window.height, editorHeight);

        if (window.width != editorWidth || window.height != editorHeight)
            return;

        struct ExpectedPixel { int x, y; uint32 colour; };

        std::vector<ExpectedPixel> expected
        {
            { 5, 5, backgroundColour },        // title strip, left of the title
            { 10, 200, backgroundColour },     // left margin
            { 714, 374, backgroundColour },    // bottom right corner
            { 26, 200, panelColour },          // compressor panel, left of the first knob
            { 25, 340, panelColour },          // ratio panel, left of the first button
            { 120, 340, panelColour },         // between the first two buttons
            { 20, 150, panelOutlineColour },   // the compressor panel's outline
            { 100, 80, panelOutlineColour },   // its separator
            { 250, 308, panelOutlineColour },  // the ratio panel's separator
            { 495, 200, meterBodyColour },     // the meter's body
            { 520, 100, meterFaceColour },     // its face, above the scale on the left
            { 680, 300, meterFaceColour },     // its face, below the scale on the right
        };

        // The buttons "4" to "ALL" are 84 by 42 from (33, 318), 90 apart; two points in the corners of each.
        for (int button = 0; button < 5; ++button)
        {
            const auto colour = button == litButton ? litButtonColour : panelColour;
            expected.push_back ({ 33 + 90 * button + 7, 325, colour });
            expected.push_back ({ 33 + 90 * button + 77, 352, colour });
        }

        for (const auto& pixel : expected)
        {
            const auto what = "pixel (" + std::to_string (pixel.x) + ", " + std::to_string (pixel.y) + ")";
            checkEqual (colourText (window.at (pixel.x, pixel.y)), colourText (pixel.colour), what.c_str(), __LINE__);
        }

        // The title "Tarvic" in the top 36 rows, 18 px bold: enough of its strokes are solid text colour.
        int titlePixels = 0;

        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < editorWidth; ++x)
                titlePixels += window.at (x, y) == textColour ? 1 : 0;

        CHECK (titlePixels >= 40);
    }

    /** Audio on a thread of its own, a block every 10 ms, while this thread dispatches the editor's
        messages as a host's message thread does. The first block selects "ALL". */
    void checkAudioWhileOpen (Instance& instance, IPlugView& view, HWND editorWindow)
    {
        ParameterChanges changes;
        changes.changes.push_back (std::make_unique<ParameterChange> (ratioId, 1.0));

        std::vector<float> left (blockSize), right (blockSize);
        std::atomic<bool> finished { false };
        bool processed = true;

        std::thread audio ([&]
        {
            for (int block = 0; block < numSettlingBlocks; ++block)
            {
                processed = instance.processConstant (0.5f, left, right, block == 0 ? &changes : nullptr) && processed;
                Sleep (10);
            }

            finished = true;
        });

        while (! finished)
            pumpMessages (10);

        audio.join();
        pumpMessages (100); // what the audio left for the message thread: the buttons' update, meter ticks

        CHECK (processed);
        CHECK_NEAR (left.back(), settledAll, settledTolerance);
        CHECK_NEAR (right.back(), settledAll, settledTolerance);

        ViewRect size {};
        CHECK_EQ (view.getSize (&size), kResultTrue);
        CHECK_EQ (size.getWidth(), editorWidth);
        CHECK_EQ (size.getHeight(), editorHeight);

        RECT client {};
        CHECK (IsWindow (editorWindow) && IsWindowVisible (editorWindow));
        CHECK (GetClientRect (editorWindow, &client));
        CHECK_EQ (client.right, editorWidth);
        CHECK_EQ (client.bottom, editorHeight);
    }

    /** Opens the view in a new window, checks it, closes it. With a path, the first paint is saved there. */
    void checkOneOpening (Instance& instance, int litButton, bool withAudio, const char* picturePath)
    {
        Ref<IPlugView> view (instance.controller->createView (Vst::ViewType::kEditor));
        CHECK (view != nullptr);

        if (view == nullptr)
            return;

        CHECK_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
        CHECK_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultFalse);
        CHECK_EQ (view->canResize(), kResultFalse);

        ViewRect size {};
        CHECK_EQ (view->getSize (&size), kResultTrue);
        CHECK_EQ (size.getWidth(), editorWidth);
        CHECK_EQ (size.getHeight(), editorHeight);

        // At most one editor at a time: no second view while this one exists.
        Ref<IPlugView> second (instance.controller->createView (Vst::ViewType::kEditor));
        CHECK (second == nullptr);

        HostWindow window (editorWidth, editorHeight);
        CHECK (window.handle != nullptr);

        if (window.handle == nullptr)
            return;

        CHECK_EQ (view->attached (window.handle, kPlatformTypeHWND), kResultTrue);

        // The plug-in's own window, a child of the host's, fills its client area.
        auto* editorWindow = GetWindow (window.handle, GW_CHILD);
        CHECK (editorWindow != nullptr);

        if (editorWindow != nullptr)
        {
            CHECK (waitUntilPainted (editorWindow));
            const WindowPixels firstPaint (editorWindow);
            checkFirstPaint (firstPaint, litButton);

            if (picturePath != nullptr)
                CHECK (firstPaint.save (picturePath));

            if (withAudio)
                checkAudioWhileOpen (instance, *view, editorWindow);
        }

        CHECK_EQ (view->removed(), kResultOk);
        pumpMessages (20);
        CHECK (GetWindow (window.handle, GW_CHILD) == nullptr);
        CHECK_EQ (view->getSize (&size), kResultFalse); // no editor behind the view any more

        CHECK_EQ (view.release()->release(), 0u);
    }

    void checkEditor (IPluginFactory& factory, HostApplication& host, const char* picturePath)
    {
        currentGroup = "editor";
        Instance instance (factory, host);
        CHECK (instance.isValid() && instance.start (sampleRate, blockSize));

        if (! instance.active)
            return;

        Ref<IPlugView> otherView (instance.controller->createView ("other"));
        CHECK (otherView == nullptr);

        // The first opening shows the default "4". The audio processed while it is open selects
        // "ALL", which every later opening shows from its first paint.
        std::string group;

        for (int opening = 0; opening < numOpenings; ++opening)
        {
            group = "editor, opening " + std::to_string (opening + 1);
            currentGroup = group.c_str();
            checkOneOpening (instance, opening == 0 ? 0 : 4, opening == 0, opening == 0 ? picturePath : nullptr);
        }

        currentGroup = "editor";
    }
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    const bool editor = (argc == 3 || argc == 4) && std::strcmp (argv[1], "--editor") == 0;

    if (argc != 2 && ! editor)
    {
        std::printf ("usage: %s <path of the module file>\n"
                     "       %s --editor <path of the module file> [<BMP file for the first paint>]\n", argv[0], argv[0]);
        return 2;
    }

    const char* path = editor ? argv[2] : argv[1];
    const char* picturePath = argc == 4 ? argv[3] : nullptr;

    Module module;
    module.handle = LoadLibraryA (path);

    if (module.handle == nullptr)
    {
        std::printf ("FAILED: LoadLibrary (%s) gave error %lu\n", path, GetLastError());
        return 1;
    }

    module.initDll = reinterpret_cast<EntryPoint> (reinterpret_cast<void*> (GetProcAddress (module.handle, "InitDll")));
    module.exitDll = reinterpret_cast<EntryPoint> (reinterpret_cast<void*> (GetProcAddress (module.handle, "ExitDll")));
    module.getPluginFactory = reinterpret_cast<FactoryEntryPoint> (reinterpret_cast<void*> (GetProcAddress (module.handle, "GetPluginFactory")));

    currentGroup = "exports";
    CHECK (module.initDll != nullptr);
    CHECK (module.exitDll != nullptr);
    CHECK (module.getPluginFactory != nullptr);

    if (module.initDll != nullptr && module.exitDll != nullptr && module.getPluginFactory != nullptr)
    {
        if (editor)
        {
            CHECK (module.initDll());
        }
        else
        {
            checkEntryPoints (module);
            checkFactoryLifetime (module);
        }

        if (auto* factory = module.getPluginFactory())
        {
            HostApplication host;

            if (auto factory3 = query<IPluginFactory3> (factory))
                CHECK_EQ (factory3->setHostContext (&host), kResultTrue);

            if (editor)
            {
                checkEditor (*factory, host, picturePath);
            }
            else
            {
                checkFactoryRecords (*factory);
                checkBusesAndParameters (*factory, host);
                const auto saved = checkAudioAndState (*factory, host);

                if (! saved.empty())
                    checkDamagedTrailers (*factory, host, saved);
            }

            currentGroup = "factory release";
            CHECK_EQ (factory->release(), 0u);
        }

        CHECK (module.exitDll());
    }

    FreeLibrary (module.handle);

    std::printf ("%s: %d checks, %d failed\n", editor ? "Editor check" : "Module check", numChecks, numFailures);
    return numFailures == 0 ? 0 : 1;
}
