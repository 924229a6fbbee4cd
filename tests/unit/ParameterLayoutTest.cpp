/*
 * Checks the processor's parameters from outside: their count, order, identifiers, names, kinds,
 * ranges, choices, defaults, text conversion, clamping and lookup, through the value tree state
 * apvts and the list a host sees. Each test builds a fresh TarvicAudioProcessor. It reads
 * parameters through two helpers: parameter() gives the host-facing object and rawValue() gives
 * the plain value the signal path reads. Tables of expected rows drive the loops, and SCOPED_TRACE
 * names the failing row.
 */
#include "TarvicAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::RangedAudioParameter& parameter (TarvicAudioProcessor& processor, const char* id)
    {
        // getParameter gives null for an unknown identifier, and throwing turns a misspelt id into
        // a failure that names it instead of a null dereference.
        auto* p = processor.apvts.getParameter (id);

        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + id);

        return *p;
    }

    float rawValue (TarvicAudioProcessor& processor, const char* id)
    {
        // Plain, denormalised value from the atomic; there is no null check here, so only
        // identifiers known to exist may be passed.
        return processor.apvts.getRawParameterValue (id)->load();
    }

    // Host order; the lookup test expects each to resolve, while near misses such as "Input" or
    // "inputs" must not.
    const char* const identifiers[] = { "input", "attack", "release", "ratio", "output" };
} // namespace

//==============================================================================
TEST (ParameterLayout, FiveParametersInHostOrderWithVersionHintOneAndNoGroups)
{
    struct Expected { const char* id; const char* name; };
    const Expected expected[] = { { "input", "Input" }, { "attack", "Attack" }, { "release", "Release" },
                                  { "ratio", "Ratio" }, { "output", "Output" } };

    TarvicAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // ASSERT stops the test here, so the loop never indexes past a shorter list.
    ASSERT_EQ (parameters.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        // Every one of the five must be a ranged parameter, or the null check below fails.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        // A parameter's index must equal its position in the host list.
        EXPECT_EQ (p->getParameterIndex(), i);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        // 100 characters is enough that no name is cut.
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    const auto& tree = processor.getParameterTree();
    // The tree is flat: no subgroups at any depth, and all five parameters sit directly at the
    // top.
    EXPECT_TRUE (tree.getSubgroups (true).isEmpty());
    EXPECT_EQ (tree.getParameters (false).size(), 5);
}

TEST (ParameterLayout, KindsRangesAndRatioChoices)
{
    struct Range { const char* id; float start, end, interval, skew; };
    // Ratio is absent because it is a choice parameter. A skew below 1 gives more knob travel to
    // the low end, as for attack and release.
    const Range ranges[] = { { "input", 0.0f, 40.0f, 0.1f, 1.0f },
                             { "attack", 0.02f, 1.0f, 0.001f, 0.4f },
                             { "release", 10.0f, 1200.0f, 1.0f, 0.3f },
                             { "output", -20.0f, 20.0f, 0.1f, 1.0f } };

    TarvicAudioProcessor processor;

    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (processor, r.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->range.start, r.start);
        EXPECT_EQ (p->range.end, r.end);
        EXPECT_EQ (p->range.interval, r.interval);
        EXPECT_EQ (p->range.skew, r.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
    }

    auto* ratio = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "ratio"));
    ASSERT_NE (ratio, nullptr);
    EXPECT_EQ (ratio->choices, (juce::StringArray { "4:1", "8:1", "12:1", "20:1", "All" }));
    // Five choices give five steps, asked through the base-class interface a host uses.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (ratio)->getNumSteps(), 5);
}

//==============================================================================
TEST (ParameterLayout, DefaultsInPlainAndNormalisedFormWithTextsAndUnits)
{
    struct Default { const char* id; float plain; float normalised; const char* text; const char* label; };
    // Normalised defaults follow ((plain - start) / (end - start)) ^ skew: attack (0.18 / 0.98) ^
    // 0.4 ≈ 0.5077, release (240 / 1190) ^ 0.3 ≈ 0.6186, output 20 / 40 = 0.5, and ratio index 0
    // gives 0. Texts carry as many decimals as the interval: 0.1 gives one, 0.001 three, 1 none.
    const Default defaults[] = { { "input", 0.0f, 0.0f, "0.0", "dB" },
                                 { "attack", 0.2f, 0.5077f, "0.200", "ms" },
                                 { "release", 250.0f, 0.6186f, "250", "ms" },
                                 { "ratio", 0.0f, 0.0f, "4:1", "" },
                                 { "output", 0.0f, 0.5f, "0.0", "dB" } };

    TarvicAudioProcessor processor;

    for (const auto& d : defaults)
    {
        SCOPED_TRACE (d.id);
        auto& p = parameter (processor, d.id);
        // EXPECT_FLOAT_EQ allows a few ULPs, so a stored value just below 0.2 passes here; the
        // exact bits are checked after the loop.
        EXPECT_FLOAT_EQ (rawValue (processor, d.id), d.plain);
        EXPECT_NEAR (p.getValue(), d.normalised, 1.0e-4f);
        EXPECT_NEAR (p.getDefaultValue(), d.normalised, 1.0e-4f);
        EXPECT_EQ (p.getCurrentValueAsText(), d.text);
        EXPECT_EQ (p.getLabel(), d.label);
    }

    // What the signal path reads for the default attack, to the bit.
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8's value tree state keeps the unsnapped default: the float just below 0.2.
    EXPECT_EQ (rawValue (processor, "attack"), std::nextafter (0.2f, 0.0f));
#else
    // Here the stored default must be 0.2 exactly.
    EXPECT_EQ (rawValue (processor, "attack"), 0.2f);
#endif
}

TEST (ParameterLayout, NormalisedHalfSnapsAttackAndReleaseToTheirIntervals)
{
    struct Case { const char* id; float unsnapped; float snapped; const char* text; };
    // At 0.5 the inverse mapping gives attack 0.02 + 0.98 × 0.5 ^ 2.5 ≈ 0.1932 and release 10 +
    // 1190 × 0.5 ^ (1 / 0.3) ≈ 128.06. Snapping to the intervals gives 0.193 and 128.
    const Case cases[] = { { "attack", 0.1932f, 0.193f, "0.193" },
                           { "release", 128.06f, 128.0f, "128" } };

    TarvicAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);
        EXPECT_NEAR (p.getNormalisableRange().convertFrom0to1 (0.5f), c.unsnapped, 0.005f);

        // Setting the value through the parameter snaps it, unlike the bare range conversion
        // above.
        p.setValueNotifyingHost (0.5f);
        EXPECT_FLOAT_EQ (rawValue (processor, c.id), c.snapped);
        EXPECT_EQ (p.getCurrentValueAsText(), c.text);
    }
}

TEST (ParameterLayout, RatioTakesTheNearestChoiceOfANormalisedValue)
{
    struct Case { float normalised; int index; const char* text; };
    // The index is the nearest of normalised × 4: 0.3 gives 1.2 and so 1, 0.6 gives 2, 0.8 gives
    // 3, 0.1 gives 0.4 and so 0.
    const Case cases[] = { { 0.0f, 0, "4:1" }, { 0.3f, 1, "8:1" }, { 0.6f, 2, "12:1" },
                           { 0.8f, 3, "20:1" }, { 1.0f, 4, "All" }, { 0.1f, 0, "4:1" } };

    TarvicAudioProcessor processor;
    auto& ratio = parameter (processor, "ratio");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalised);
        ratio.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (rawValue (processor, "ratio"), static_cast<float> (c.index));
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (ratio).getIndex(), c.index);
        EXPECT_EQ (ratio.getCurrentValueAsText(), c.text);
        // The value reads back as index / 4, not as what was set: 0.3 reads 0.25.
        EXPECT_FLOAT_EQ (ratio.getValue(), static_cast<float> (c.index) / 4.0f);
    }
}

TEST (ParameterLayout, ValuesOutsideARangeAreClampedToItsEnds)
{
    struct Extreme { const char* id; float below; float start; const char* startText; float above; float end; const char* endText; };
    const Extreme extremes[] = { { "input", -5.0f, 0.0f, "0.0", 45.0f, 40.0f, "40.0" },
                                 { "attack", 0.0f, 0.02f, "0.020", 2.0f, 1.0f, "1.000" },
                                 { "release", 1.0f, 10.0f, "10", 5000.0f, 1200.0f, "1200" },
                                 { "output", -30.0f, -20.0f, "-20.0", 30.0f, 20.0f, "20.0" } };

    TarvicAudioProcessor processor;

    for (const auto& e : extremes)
    {
        SCOPED_TRACE (e.id);
        auto& p = parameter (processor, e.id);
        auto& floatParameter = dynamic_cast<juce::AudioParameterFloat&> (p);

        // Assigning a plain value outside the range stores the nearer end.
        floatParameter = e.below;
        EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.start);
        EXPECT_EQ (p.getValue(), 0.0f);
        EXPECT_EQ (p.getCurrentValueAsText(), e.startText);

        floatParameter = e.above;
        EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.end);
        EXPECT_EQ (p.getValue(), 1.0f);
        EXPECT_EQ (p.getCurrentValueAsText(), e.endText);

        // Normalised values outside 0 to 1 are clamped to the same ends.
        p.setValueNotifyingHost (-0.5f);
        EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.start);
        p.setValueNotifyingHost (1.5f);
        EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.end);
    }
}

TEST (ParameterLayout, TypedTextSetsTheValueItNames)
{
    TarvicAudioProcessor processor;
    auto& input = parameter (processor, "input");
    auto& ratio = parameter (processor, "ratio");

    input.setValueNotifyingHost (input.getValueForText ("12.5"));
    EXPECT_FLOAT_EQ (rawValue (processor, "input"), 12.5f);
    EXPECT_EQ (input.getCurrentValueAsText(), "12.5");

    // A trailing unit after the number is accepted.
    input.setValueNotifyingHost (input.getValueForText ("7.3 dB"));
    EXPECT_FLOAT_EQ (rawValue (processor, "input"), 7.3f);

    ratio.setValueNotifyingHost (ratio.getValueForText ("All"));
    // Choice texts give their index: "All" is 4 and "12:1" is 2.
    EXPECT_EQ (rawValue (processor, "ratio"), 4.0f);

    ratio.setValueNotifyingHost (ratio.getValueForText ("12:1"));
    EXPECT_EQ (rawValue (processor, "ratio"), 2.0f);

    // Choice names are matched exactly, letter case included.
    EXPECT_NE (ratio.convertFrom0to1 (ratio.getValueForText ("all")), 4.0f);
}

TEST (ParameterLayout, TextsAreCutToTheLengthAHostAsksFor)
{
    TarvicAudioProcessor processor;
    auto& release = parameter (processor, "release");
    // Normalised 1 is 1200; a maximum length of 2 cuts it to "12", and 0 sets no limit.
    EXPECT_EQ (release.getText (1.0f, 2), "12");
    EXPECT_EQ (release.getText (1.0f, 0), "1200");
}

//==============================================================================
TEST (ParameterLayout, IdentifiersAreFoundAndOtherStringsGiveNull)
{
    TarvicAudioProcessor processor;

    for (const auto* id : identifiers)
    {
        SCOPED_TRACE (id);
        EXPECT_NE (processor.apvts.getRawParameterValue (id), nullptr);
        ASSERT_NE (processor.apvts.getParameter (id), nullptr);
        EXPECT_EQ (processor.apvts.getParameter (id)->getParameterID(), id);
    }

    // Lookup is by exact identifier: a display name, a different case, the empty string and a
    // longer word all give null.
    for (const auto* unknown : { "", "Input", "gain", "threshold", "bypass", "inputs" })
    {
        SCOPED_TRACE (unknown);
        EXPECT_EQ (processor.apvts.getRawParameterValue (unknown), nullptr);
        EXPECT_EQ (processor.apvts.getParameter (unknown), nullptr);
    }
}
