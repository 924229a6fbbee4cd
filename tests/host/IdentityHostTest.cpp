/*
 * Checks the plug-in's identity twice: as JUCE's VST3 hosting presents it (description,
 * parameters, bypass), then through the module's raw VST3 interfaces (exported entry points,
 * bundle files, factory and class records, buses, controller parameters). The parameter table and
 * the class identifiers below are shared by both halves, so a changed name, label, default or ID
 * is edited once there. Class identifiers are built from four 32-bit words, and expectations that
 * differ between JUCE major versions are split by preprocessor branches.
 */
#include "HostPlugin.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <iterator>
#include <string>

using namespace Steinberg;
using Vst3Module::ClassId;
using Vst3Module::classIdOf;
using Vst3Module::LoadedModule;
using Vst3Module::moduleFile;

namespace
{
    //==============================================================================
    /** What a host sees of one parameter: display name, unit label, default text and VST3 ID. */
    struct ExpectedParameter
    {
        // Compared with the hosted parameter's name and with the controller's title.
        const char* name;
        // Unit text; an empty string means the parameter shows no unit.
        const char* label;
        // Text shown at the default value, compared exactly, digits included.
        const char* defaultText;
        // The hosted side compares this as the decimal string of the number, the raw side as the
        // number itself.
        Vst::ParamID vstId;
        // Set only in the last row; it must agree with the controller's kIsBypass flag.
        bool isBypass;
    };

    // The VST3 IDs come from the identifiers: h = 31 * h + c over their characters, top bit cleared.
    // The framework's own bypass parameter has the fixed ID 'byps'.
    const ExpectedParameter expectedParameters[] = {
        { "Input",   "dB", "0.0",   0x05fb57ca, false }, // "input"
        { "Attack",  "ms", "0.200", 0x2c1eee48, false }, // "attack"
        { "Release", "ms", "250",   0x41012807, false }, // "release"
        { "Ratio",   "",   "4:1",   0x0674500b, false }, // "ratio"
        { "Output",  "dB", "0.0",   0x44111901, false }, // "output"
        { "Bypass",  "",   "Off",   0x62797073, true  },
    };

    /** On Linux the SDK is not COM-compatible: the identifier is its four words, each big-endian. */
    ClassId classIdOfWords (uint32 w1, uint32 w2, uint32 w3, uint32 w4)
    {
        ClassId id {};
        const uint32 words[] = { w1, w2, w3, w4 };

        // Byte i * 4 + b takes bits 31..24 first: for w1 = 0xABCDEF01 the bytes 0 to 3 become
        // 0xAB, 0xCD, 0xEF, 0x01, and the cast keeps only the low 8 bits of each shift.
        for (size_t i = 0; i < 4; ++i)
            for (size_t b = 0; b < 4; ++b)
                id[i * 4 + b] = static_cast<unsigned char> (words[i] >> (24 - 8 * b));

        return id;
    }

    // Packs four characters with the first in the top byte, so fourCC ("abcd") is 0x61626364; the
    // array's fifth element, the terminating NUL, is ignored, and the uint8 cast stops characters
    // above 0x7F from sign-extending.
    constexpr uint32 fourCC (const char (&c)[5])
    {
        return (uint32 (uint8 (c[0])) << 24) | (uint32 (uint8 (c[1])) << 16) | (uint32 (uint8 (c[2])) << 8) | uint32 (uint8 (c[3]));
    }

    // The three factory classes share the first word and the last two; only the second word tells
    // component, controller and compatibility class apart.
    const ClassId componentClassId = classIdOfWords (0xABCDEF01, 0x9182FAEB, fourCC ("Hlvn"), fourCC ("Trvc"));
    const ClassId controllerClassId = classIdOfWords (0xABCDEF01, 0x1234ABCD, fourCC ("Hlvn"), fourCC ("Trvc"));
    const ClassId compatibilityClassId = classIdOfWords (0xABCDEF01, 0xC0DEF00D, fourCC ("Hlvn"), fourCC ("Trvc"));

#if JUCE_MAJOR_VERSION >= 8
    // The VST3 SDK that JUCE 8.0.6 bundles.
    constexpr const char* bundledSdkVersion = "VST 3.7.12";
#else
    // The VST3 SDK that Debian's JUCE 7.0.5 bundles.
    constexpr const char* bundledSdkVersion = "VST 3.7.2";
#endif

    // Turns a NUL-terminated UTF-16 string from an SDK struct into UTF-8, so it can be compared
    // with the narrow literals of the tables.
    std::string utf8 (const char16* text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))).toStdString();
    }
} // namespace

//==============================================================================
// What a host sees through JUCE's VST3 hosting.

TEST (IdentityThroughJuceHost, DescriptionNamesADynamicsEffectByHalvorn)
{
    // An empty description, from a bundle that does not scan, makes every check below fail rather
    // than crash.
    const auto description = HostPlugin::description();
    EXPECT_EQ (description.name, "Tarvic");
    EXPECT_EQ (description.descriptiveName, "Tarvic");
    EXPECT_EQ (description.manufacturerName, "Halvorn");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8's hosting describes the module from its moduleinfo.json, which names no channels.
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 0);
#else
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
#endif
}

TEST (IdentityThroughJuceHost, SixParametersInOrderWithBypassLastAndNoProgramParameter)
{
    juce::String error;
    // ASSERT stops the test before a null instance or a short parameter list is indexed.
    const auto instance = HostPlugin::create (48000.0, 512, &error);
    ASSERT_NE (instance, nullptr) << error;

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int i = 0; i < 6; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.name);
        auto* p = parameters[i];
        // A limit of 100 characters keeps the names from being shortened before the comparison.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        // Read on a fresh instance, so the current value is the default.
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
        EXPECT_TRUE (p->isAutomatable());

        // Only JUCE's hosted parameters expose the VST3 ID; any other parameter type counts as a
        // failure.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            EXPECT_EQ (hosted->getParameterID(), juce::String (e.vstId));
        else
            ADD_FAILURE() << "not a hosted parameter";
    }

    // The bypass parameter is the same object as the sixth listed one, not an extra parameter, and
    // it starts at 0, meaning off.
    EXPECT_EQ (instance->getBypassParameter(), parameters[5]);
    EXPECT_EQ (instance->getBypassParameter()->getValue(), 0.0f);
}

//==============================================================================
// What a host sees through the raw VST3 interfaces of the module.

TEST (IdentityThroughVst3Module, ExportsThePlatformEntryPoints)
{
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with
    // dlerror's message; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    auto* handle = dlopen (moduleFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    for (const auto* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, name), nullptr) << name;

    // Entry and exit nest: each answers true however often it is called in pairs.
    auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));

    // Guarded so that a missing symbol, already reported above, never becomes a call through null.
    if (entry != nullptr && exit != nullptr)
    {
        EXPECT_TRUE (entry (handle));
        EXPECT_TRUE (entry (handle));
        EXPECT_TRUE (exit());
        EXPECT_TRUE (exit());
    }

    dlclose (handle);
}

TEST (IdentityThroughVst3Module, BundleHoldsTheModuleAndTheFrameworksModuleInfo)
{
    const juce::File bundle (TARVIC_VST3_BUNDLE);
    // The path names the 64-bit x86 Linux architecture folder, which ties this check to that
    // platform.
    EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Tarvic.so").existsAsFile());

    const auto moduleInfo = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 writes the factory's records into the bundle, for hosts that read them without loading the module.
    const auto text = moduleInfo.loadFileAsString();
    // Substring checks depend on the exact spacing of the written JSON; each failure prints the
    // whole file.
    EXPECT_TRUE (text.contains ("\"Name\": \"Tarvic\"")) << text;
    EXPECT_TRUE (text.contains ("\"Vendor\": \"Halvorn\"")) << text;
    // The two CIDs are the component and compatibility identifiers written as 32 hex digits of
    // their bytes in order; the controller's identifier is not checked here.
    EXPECT_TRUE (text.contains ("\"CID\": \"ABCDEF019182FAEB486C766E54727663\"")) << text;
    EXPECT_TRUE (text.contains ("\"CID\": \"ABCDEF01C0DEF00D486C766E54727663\"")) << text;
#else
    EXPECT_FALSE (moduleInfo.exists());
#endif
}

TEST (IdentityThroughVst3Module, FactoryRecordNamesHalvornWithUnicodeClasses)
{
    LoadedModule module;
    // Each check below goes through the factory, so a null one stops the test and prints the
    // module path.
    ASSERT_NE (module.factory, nullptr) << moduleFile();

    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Halvorn");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Checking both the literal and the SDK's named flag shows that no flag besides kUnicode is
    // set.
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST (IdentityThroughVst3Module, ClassRecordsInAllThreeForms)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << moduleFile();

    // Null here means the module answers only the basic class records, not the extended or Unicode
    // ones.
    FUnknownPtr<IPluginFactory2> factory2 (module.factory);
    FUnknownPtr<IPluginFactory3> factory3 (module.factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    struct ExpectedClass { const char* category; ClassId id; const char* subCategories; };
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class", componentClassId, "Fx|Dynamics" },
        { "Component Controller Class", controllerClassId, "Fx|Dynamics" },
#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8 adds a class that tells hosts which older plug-ins this one replaces (none here).
        { "Plugin Compatibility Class", compatibilityClassId, "" },
#endif
    };
    // Requiring an exact count also keeps the loop's index inside expectedClasses.
    ASSERT_EQ (module.factory->countClasses(), static_cast<int32> (std::size (expectedClasses)));

    for (int32 i = 0; i < module.factory->countClasses(); ++i)
    {
        const auto& e = expectedClasses[i];
        SCOPED_TRACE (e.category);

        PClassInfo basic;
        ASSERT_EQ (module.factory->getClassInfo (i, &basic), kResultOk);
        EXPECT_EQ (classIdOf (basic.cid), e.id);
        // 0x7FFFFFFF is the SDK's value for any number of instances.
        EXPECT_EQ (basic.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (basic.category, e.category);
        EXPECT_STREQ (basic.name, "Tarvic");

        PClassInfo2 extended;
        ASSERT_EQ (factory2->getClassInfo2 (i, &extended), kResultOk);
        EXPECT_EQ (classIdOf (extended.cid), e.id);
        EXPECT_EQ (extended.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (extended.category, e.category);
        EXPECT_STREQ (extended.name, "Tarvic");
        EXPECT_EQ (extended.classFlags, 0u);
        EXPECT_STREQ (extended.subCategories, e.subCategories);
        EXPECT_STREQ (extended.vendor, "Halvorn");
        EXPECT_STREQ (extended.version, "1.0.0");
        // The SDK that the framework bundles, not 3.8.0.
        EXPECT_STREQ (extended.sdkVersion, bundledSdkVersion);
        // The reported version must also equal the one in the SDK headers this test compiles
        // against.
        EXPECT_STREQ (extended.sdkVersion, kVstVersionString);

        PClassInfoW wide;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), kResultOk);
        EXPECT_EQ (classIdOf (wide.cid), e.id);
        EXPECT_EQ (wide.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (wide.category, e.category);
        // The Unicode record holds name, vendor and versions as UTF-16, while category and
        // subCategories stay narrow strings.
        EXPECT_EQ (utf8 (wide.name), "Tarvic");
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_STREQ (wide.subCategories, e.subCategories);
        EXPECT_EQ (utf8 (wide.vendor), "Halvorn");
        EXPECT_EQ (utf8 (wide.version), "1.0.0");
        EXPECT_EQ (utf8 (wide.sdkVersion), bundledSdkVersion);
    }
}

TEST (IdentityThroughVst3Module, AnUnknownClassIdentifierCreatesNothing)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << moduleFile();

    auto unknown = componentClassId;
    // Flipping the lowest bit of byte 7, the second word's last byte, turns 0xEB into 0xEA, so the
    // factory must compare all 16 bytes to refuse it.
    unknown[7] ^= 0x01;

    // The framework's private processor interface is not a class of the factory either.
    const auto privateInterface = classIdOfWords (0x0101ABAB, 0xABCDEF01, fourCC ("Hlvn"), fourCC ("Trvc"));

    for (const auto& id : { unknown, privateInterface })
    {
        // A non-null sentinel shows that a refused createInstance writes null into the out-pointer
        // instead of leaving it as it was.
        void* object = reinterpret_cast<void*> (1);
        EXPECT_NE (module.factory->createInstance (reinterpret_cast<FIDString> (id.data()), FUnknown::iid, &object), kResultOk);
        EXPECT_EQ (object, nullptr);
    }
}

TEST (IdentityThroughVst3Module, ComponentHasOneMainStereoBusEachWayAndNoEventBuses)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << moduleFile();
    Vst3Module::ConnectedInstance instance (module.factory, componentClassId, &controllerClassId);
    ASSERT_NE (instance.component, nullptr);

    auto& component = *instance.component;
    // Zero event buses either way: the effect neither takes nor sends events.
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    Vst::BusInfo info {};
    // Event bus 0 must be refused, which agrees with the zero counts above.
    EXPECT_NE (component.getBusInfo (Vst::kEvent, Vst::kInput, 0, info), kResultTrue);
    EXPECT_NE (component.getBusInfo (Vst::kEvent, Vst::kOutput, 0, info), kResultTrue);

    // The audio processor is queried from the same component object, as a host does before reading
    // speaker arrangements.
    FUnknownPtr<Vst::IAudioProcessor> processor (instance.component);
    ASSERT_NE (processor, nullptr);

    struct ExpectedBus { Vst::BusDirection direction; const char* name; };

    for (const auto& e : { ExpectedBus { Vst::kInput, "Input" }, ExpectedBus { Vst::kOutput, "Output" } })
    {
        SCOPED_TRACE (e.name);
        ASSERT_EQ (component.getBusCount (Vst::kAudio, e.direction), 1);
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, e.direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, e.direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (utf8 (info.name), e.name);
        EXPECT_EQ (info.busType, Vst::kMain);
        // Masked so other flags may also be set; only kDefaultActive is required.
        EXPECT_EQ (info.flags & Vst::BusInfo::kDefaultActive, static_cast<uint32> (Vst::BusInfo::kDefaultActive));

        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (processor->getBusArrangement (e.direction, 0, arrangement), kResultTrue);
        // The arrangement must agree with the two channels reported in the bus info.
        EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    }
}

TEST (IdentityThroughVst3Module, ControllerShowsSixAutomatableParametersWithHashedIds)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << moduleFile();
    Vst3Module::ConnectedInstance instance (module.factory, componentClassId, &controllerClassId);
    ASSERT_NE (instance.controller, nullptr);

    auto& controller = *instance.controller;
    // Five controls plus the bypass, with no program-change parameter added.
    ASSERT_EQ (controller.getParameterCount(), 6);

    for (int32 i = 0; i < 6; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.name);

        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultTrue);
        EXPECT_EQ (info.id, e.vstId);
        EXPECT_EQ (utf8 (info.title), e.name);
        EXPECT_EQ (utf8 (info.units), e.label);
        EXPECT_NE (info.flags & Vst::ParameterInfo::kCanAutomate, 0);
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0);
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, e.isBypass);

        Vst::String128 text {};
        // The default's text comes from the controller's own conversion of defaultNormalizedValue,
        // so it must match what the hosted side showed at load.
        ASSERT_EQ (controller.getParamStringByValue (info.id, info.defaultNormalizedValue, text), kResultTrue);
        EXPECT_EQ (utf8 (text), e.defaultText);
    }

    // The bypass parameter is a switch that starts off.
    Vst::ParameterInfo bypass {};
    ASSERT_EQ (controller.getParameterInfo (5, bypass), kResultTrue);
    // A step count of 1 gives two states, off and on.
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);

    // No MIDI controller is mapped to a parameter.
    FUnknownPtr<Vst::IMidiMapping> midiMapping (instance.controller);

    // A controller without IMidiMapping maps nothing, so the checks run only when the interface is
    // present.
    if (midiMapping != nullptr)
    {
        // CC 1, CC 7 and pitch bend are sampled, not every controller number; kPitchBend is the
        // SDK's extra number above the 0 to 127 range.
        for (const auto cc : { Vst::CtrlNumber (1), Vst::CtrlNumber (7), Vst::CtrlNumber (Vst::kPitchBend) })
        {
            Vst::ParamID id = 0;
            // Bus 0, channel 0: any answer other than kResultTrue counts as no assignment.
            EXPECT_NE (midiMapping->getMidiControllerAssignment (0, 0, cc, id), kResultTrue) << "controller " << cc;
        }
    }
}
