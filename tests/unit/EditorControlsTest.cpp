/*
 * Tests the editor's knobs and ratio buttons against the processor's parameters, reaching the
 * editor's parts through EditorProbe. The knob tests check the style, value box, range, step and
 * skew of each knob against its parameter, and that typing, host automation and a posted refresh
 * all reach the knob or the parameter. The button tests check the buttons' look, which one is lit,
 * and the begin/value/end gesture a HostListener records. Changes made on another thread only show
 * after the message loop runs. The last tests cover editors destroyed while messages are still
 * pending, and the processor making a fresh editor that shows the current values.
 */
#include "EditorProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // One knob: its index in the editor, its parameter ID, its label, the value-box text at the
    // default, and the step and skew it should take from the parameter.
    struct KnobCase
    {
        int knob;
        const char* parameterID;
        const char* labelText;
        const char* defaultText;
        double interval, skew;
    };

    // The default texts follow each step: attack's 0.001 step shows three decimals ("0.200"),
    // release's step of 1 shows none ("250").
    const KnobCase knobCases[] {
        { 0, "input", "Input", "0.0", 0.1, 1.0 },
        { 1, "attack", "Attack", "0.200", 0.001, 0.4 },
        { 2, "release", "Release", "250", 1.0, 0.3 },
        { 3, "output", "Output", "0.0", 0.1, 1.0 },
    };

    // The value-box text colour that both the slider and its inner label must report.
    const juce::Colour textColour { 0xffe0e0e0 };

    /** Records what a host hears from the processor, in order. */
    struct HostListener : juce::AudioProcessorListener
    {
        // One notification; value is only meaningful for 'v' events, and it is the normalised
        // value the processor passes on.
        struct Event
        {
            char kind; // 'b'egin, 'v'alue, 'e'nd
            int index;
            float value;
        };

        // Events are appended in the order the callbacks arrive, so the tests can check that
        // begin, value and end come in that order.
        std::vector<Event> events;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { events.push_back ({ 'v', index, value }); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override     { events.push_back ({ 'b', index, 0.0f }); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override       { events.push_back ({ 'e', index, 0.0f }); }
        // Processor-wide changes are not recorded; only per-parameter traffic is checked.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    class EditorControlsTest : public ::testing::Test
    {
    protected:
        // Looks the parameter up by ID in the processor's value tree state.
        juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
        // The plain value the processor reads (dB, ms or choice index), not the normalised one.
        float rawValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

        /** A click as the button handles it from the mouse: its click callback on the message thread. */
        static void click (juce::Button& button)
        {
            // triggerClick delivers the click through the message queue, so the loop is run before
            // the caller looks at any result.
            button.triggerClick();
            pumpMessages (50);
        }

        // Each test gets a fresh processor, so parameter changes do not leak between tests.
        TarvicAudioProcessor processor;
    };

    // Expected index for every ratio event the host listener records.
    constexpr int ratioIndex = 3; // "ratio" is the fourth parameter
} // namespace

//==============================================================================
TEST_F (EditorControlsTest, KnobsAreStyledLabelledAndShowTheirParametersText)
{
    TarvicAudioProcessorEditor editor (processor);

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterID);
        // Each knob pairs a slider with its separate label.
        auto& knob = EditorProbe::knob (editor, c.knob);

        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.slider.isTextBoxEditable());
        EXPECT_EQ (knob.slider.getTextBoxWidth(), 64);
        EXPECT_EQ (knob.slider.getTextBoxHeight(), 16);
        // The slider draws with the editor's knob look-and-feel while the label must not, so the
        // label keeps its own font and colour.
        EXPECT_EQ (&knob.slider.getLookAndFeel(), &EditorProbe::knobLookAndFeel (editor));
        EXPECT_NE (&knob.label.getLookAndFeel(), &EditorProbe::knobLookAndFeel (editor));

        EXPECT_EQ (knob.label.getText(), c.labelText);
        EXPECT_EQ (knob.label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (knob.label.getFont().getHeight(), 12.0f);
        EXPECT_FALSE (knob.label.getFont().isBold());
        EXPECT_EQ (knob.label.findColour (juce::Label::textColourId), juce::Colour (0xff9090a0));

        EXPECT_EQ (EditorProbe::valueBoxText (knob.slider), c.defaultText);
        // The box text equals the parameter's own text for its current value, so the slider
        // formats through the parameter.
        EXPECT_EQ (EditorProbe::valueBoxText (knob.slider), parameter (c.parameterID).getCurrentValueAsText());
#if JUCE_MAJOR_VERSION >= 8
        // JUCE 8's value tree state holds the unsnapped default attack; the slider shows the parameter's snapped value.
        EXPECT_EQ (knob.slider.getValue(), parameter (c.parameterID).convertFrom0to1 (parameter (c.parameterID).getValue()));
#else
        // Before JUCE 8 the tree's raw value is already snapped, so the slider shows it directly.
        EXPECT_EQ (knob.slider.getValue(), rawValue (c.parameterID));
#endif

        // The slider's range comes from the parameter.
        const auto range = parameter (c.parameterID).getNormalisableRange();
        // The slider's ends match the parameter's normalisable range, for example 0 to 40 for
        // input.
        EXPECT_EQ (knob.slider.getMinimum(), range.start);
        EXPECT_EQ (knob.slider.getMaximum(), range.end);
    }
}

TEST_F (EditorControlsTest, KnobsTurnThroughTheDefaultAnglesWithTheParametersStepAndSkew)
{
    TarvicAudioProcessorEditor editor (processor);

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterID);
        auto& slider = EditorProbe::knob (editor, c.knob).slider;

        // 1.2 pi to 2.8 pi, stopping at both ends.
        const auto angles = slider.getRotaryParameters();
        // Compared exactly, so the editor must compute these angles with the same float
        // expression.
        EXPECT_EQ (angles.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
        EXPECT_EQ (angles.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);
        EXPECT_TRUE (angles.stopAtEnd);

        EXPECT_FLOAT_EQ ((float) slider.getInterval(), (float) c.interval);
        EXPECT_FLOAT_EQ ((float) slider.getSkewFactor(), (float) c.skew);

        // The knob's travel is the parameter's: a position along it is the parameter's normalised value.
        const auto& range = parameter (c.parameterID).getNormalisableRange();

        // Each proportion must map to the same value the parameter's skewed range gives, and then
        // back to within 1e-6.
        for (const auto proportion : { 0.1, 0.25, 0.5, 0.9 })
        {
            const auto value = slider.proportionOfLengthToValue (proportion);
            EXPECT_FLOAT_EQ ((float) value, range.convertFrom0to1 ((float) proportion)) << proportion;
            EXPECT_NEAR (slider.valueToProportionOfLength (value), proportion, 1.0e-6) << proportion;
        }

        // The value is snapped to the parameter's step.
        const auto snapped = range.snapToLegalValue ((float) slider.proportionOfLengthToValue (0.37));
        slider.setValue (slider.proportionOfLengthToValue (0.37), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ ((float) slider.getValue(), snapped);
    }
}

TEST_F (EditorControlsTest, ValueBoxesShowTheirTextInTheTextColourWithoutAnOutline)
{
    TarvicAudioProcessorEditor editor (processor);

    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.parameterID);
        auto& slider = EditorProbe::knob (editor, c.knob).slider;

        // The slider's colours alone are not enough; the inner label that draws the box is checked
        // as well.
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxTextColourId), textColour);
        EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);

        // What the value box itself draws with.
        auto* box = EditorProbe::valueBox (slider);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->findColour (juce::Label::textColourId), textColour);
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
    }
}

TEST_F (EditorControlsTest, TypingIntoTheValueBoxSetsTheParameter)
{
    TarvicAudioProcessorEditor editor (processor);
    // Knob 0 is input, which runs from 0 to 40 dB.
    auto& slider = EditorProbe::knob (editor, 0).slider;
    auto* box = EditorProbe::valueBox (slider);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isEditable());

    HostListener host;
    // The listener is attached only around the typed edit, so only the events it causes are
    // recorded.
    processor.addListener (&host);

    // What the box does when the user has typed a text and pressed return.
    box->setText ("12.5", juce::sendNotificationSync);

    processor.removeListener (&host);

    // The typed text is read as a plain value in dB; the parameter holds 12.5 and the box shows it
    // back.
    EXPECT_FLOAT_EQ (rawValue ("input"), 12.5f);
    EXPECT_EQ (EditorProbe::valueBoxText (slider), "12.5");

    // The host sees one gesture: begin, the new value (12.5 of 0 to 40 dB), end.
    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, 'b');
    EXPECT_EQ (host.events[1].kind, 'v');
    EXPECT_FLOAT_EQ (host.events[1].value, 0.3125f);
    EXPECT_EQ (host.events[2].kind, 'e');

    // Input is the first parameter, so every event in the gesture carries index 0.
    for (const auto& e : host.events)
        EXPECT_EQ (e.index, 0);
}

TEST_F (EditorControlsTest, HostAutomationMovesTheKnobAndItsText)
{
    TarvicAudioProcessorEditor editor (processor);
    auto& attack = EditorProbe::knob (editor, 1).slider;
    auto& release = EditorProbe::knob (editor, 2).slider;

    // On the message thread the attachment follows at once.
    parameter ("attack").setValueNotifyingHost (0.5f);
    // 0.5 normalised on attack's 0.02 to 1 range with skew 0.4 gives 0.02 + 0.98 × 0.5^2.5 ≈
    // 0.19324, which snaps to 0.193.
    EXPECT_EQ (EditorProbe::valueBoxText (attack), "0.193");
    EXPECT_NEAR (attack.getValue(), 0.193, 1.0e-6);

    // From another thread (the host's automation) it follows once the message loop runs.
    std::thread automation ([this] { parameter ("release").setValueNotifyingHost (0.5f); });
    automation.join();
    pumpMessages (50);
    EXPECT_EQ (EditorProbe::valueBoxText (release), "128");
    EXPECT_EQ (release.getValue(), 128.0);
}

TEST_F (EditorControlsTest, PostedRefreshHidesAndShowsEachSliderOnceAndOnlyThem)
{
    // Counts every visibility change of one child, both hides and shows.
    struct VisibilityCounter : juce::ComponentListener
    {
        int changes = 0;
        void componentVisibilityChanged (juce::Component&) override { ++changes; }
    };

    // Listeners are attached before the loop runs, so the refresh the new editor has posted is
    // seen in full.
    auto editor = std::make_unique<TarvicAudioProcessorEditor> (processor);
    std::vector<std::pair<juce::Component*, std::unique_ptr<VisibilityCounter>>> watched;

    for (auto* child : editor->getChildren())
    {
        watched.push_back ({ child, std::make_unique<VisibilityCounter>() });
        child->addComponentListener (watched.back().second.get());
    }

    pumpMessages (50);

    for (auto& [child, counter] : watched)
    {
        const auto isSlider = dynamic_cast<juce::Slider*> (child) != nullptr;
        // A hide and a show give exactly 2 changes for each slider; any other child must not be
        // touched at all.
        EXPECT_EQ (counter->changes, isSlider ? 2 : 0) << child->getName();
        EXPECT_TRUE (child->isVisible());
        child->removeComponentListener (counter.get());
    }

    // After the refresh every value box still shows its default text.
    for (int i = 0; i < EditorProbe::numKnobs; ++i)
        EXPECT_EQ (EditorProbe::valueBoxText (EditorProbe::knob (*editor, i).slider), knobCases[i].defaultText);
}

//==============================================================================
TEST_F (EditorControlsTest, RatioButtonsAreLabelledColouredAndDoNotToggleThemselves)
{
    TarvicAudioProcessorEditor editor (processor);
    // Expected text of each ratio button, in parameter-index order.
    const char* texts[] { "4", "8", "12", "20", "ALL" };

    for (int i = 0; i < EditorProbe::numRatioButtons; ++i)
    {
        auto& button = EditorProbe::ratioButton (editor, i);
        EXPECT_EQ (button.getButtonText(), texts[i]);
        // Buttons do not toggle themselves and belong to no radio group, so which one is lit can
        // only come from the parameter.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff9090a0));
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2a2a2e));
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff5aa0e0));
        EXPECT_EQ (button.getRadioGroupId(), 0);
    }
}

TEST_F (EditorControlsTest, ANewEditorLightsTheCurrentRatio)
{
    // Ratio has five choices, so a normalised 0.5 is index 2 and 1.0 is index 4.
    struct Case { float normalised; int lit; };

    for (const auto c : { Case { 0.0f, 0 }, Case { 1.0f, 4 }, Case { 0.5f, 2 } })
    {
        // The value is set before the editor exists, so the editor has to read it when it is
        // constructed.
        parameter ("ratio").setValueNotifyingHost (c.normalised);
        TarvicAudioProcessorEditor editor (processor);
        EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { c.lit });
    }
}

TEST_F (EditorControlsTest, AClickSendsOneGestureAndLightsThroughTheParameter)
{
    TarvicAudioProcessorEditor editor (processor);
    // The default ratio is index 0, 4:1.
    ASSERT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 0 });

    HostListener host;
    processor.addListener (&host);

    click (EditorProbe::ratioButton (editor, 2));

    ASSERT_EQ (host.events.size(), 3u);
    EXPECT_EQ (host.events[0].kind, 'b');
    EXPECT_EQ (host.events[1].kind, 'v');
    EXPECT_FLOAT_EQ (host.events[1].value, 0.5f); // index 2 of 0..4
    EXPECT_EQ (host.events[2].kind, 'e');

    for (const auto& e : host.events)
        EXPECT_EQ (e.index, ratioIndex);

    // The raw value of a choice parameter is its index as a float.
    EXPECT_EQ (rawValue ("ratio"), 2.0f);
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 2 });

    // A click on the lit button changes nothing and tells the host nothing.
    host.events.clear();
    click (EditorProbe::ratioButton (editor, 2));
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 2 });

    processor.removeListener (&host);
}

TEST_F (EditorControlsTest, AutomationRelightsTheButtons)
{
    TarvicAudioProcessorEditor editor (processor);

    // convertTo0to1(3) is 0.75, so index 3 lights at once because this runs on the message thread.
    parameter ("ratio").setValueNotifyingHost (parameter ("ratio").convertTo0to1 (3.0f));
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 3 });

    // Several changes from another thread before the loop runs: the last one is shown.
    std::thread automation ([this]
    {
        // Four changes queue up before the loop runs. Until then the buttons still show 3;
        // afterwards only the last value, 1, is shown.
        for (const auto index : { 1.0f, 4.0f, 0.0f, 1.0f })
            parameter ("ratio").setValueNotifyingHost (parameter ("ratio").convertTo0to1 (index));
    });
    automation.join();
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 3 });

    pumpMessages (50);
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 1 });
}

TEST_F (EditorControlsTest, TheCallbackRoundsHalvesAwayFromZeroAndIgnoresIndicesOutOfRange)
{
    TarvicAudioProcessorEditor editor (processor);

    struct Case { float value; std::vector<int> lit; };

    // Halves round away from zero: 2.5 lights 3, −0.49 lights 0, and −0.5 becomes −1. Any index
    // outside 0 to 4 (4.5, −0.5, 7) lights no button.
    for (const auto& c : { Case { 2.5f, { 3 } }, Case { 2.49f, { 2 } }, Case { 4.49f, { 4 } }, Case { 0.0f, { 0 } },
                           Case { 4.5f, {} }, Case { -0.5f, {} }, Case { -0.49f, { 0 } }, Case { 7.0f, {} } })
    {
        // Called directly with a plain choice index, bypassing the normalised parameter value.
        EditorProbe::ratioParameterChanged (editor, c.value);
        EXPECT_EQ (EditorProbe::litButtons (editor), c.lit) << c.value;
    }
}

TEST_F (EditorControlsTest, NoCallbackReachesADestroyedEditor)
{
    // Each round leaves changes from another thread pending, destroys the editor, then runs the
    // loop; any delivered callback would have to reach an editor that no longer exists.
    for (int i = 0; i < 20; ++i)
    {
        auto editor = std::make_unique<TarvicAudioProcessorEditor> (processor);

        std::thread automation ([this, i]
        {
            parameter ("ratio").setValueNotifyingHost (static_cast<float> (i % 5) / 4.0f);
            parameter ("attack").setValueNotifyingHost (static_cast<float> (i) / 20.0f);
        });
        automation.join();

        editor.reset();
        pumpMessages (5);
    }

    TarvicAudioProcessorEditor editor (processor);
    // The last round set ratio to (19 % 5) / 4 = 1.0, so a new editor lights index 4.
    EXPECT_EQ (EditorProbe::litButtons (editor), std::vector<int> { 19 % 5 });
}

//==============================================================================
TEST_F (EditorControlsTest, TheProcessorMakesANewEditorEachTimeShowingCurrentValues)
{
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<TarvicAudioProcessorEditor*> (first.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), first.get());
    // While an editor is active, createEditorIfNeeded returns that same editor.
    EXPECT_EQ (processor.createEditorIfNeeded(), first.get());

    // Closing, as the host's view does: the processor forgets the editor, then it is deleted.
    processor.editorBeingDeleted (first.get());
    first.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // Both values change while no editor exists; the second editor has to show them when it is
    // built.
    parameter ("input").setValueNotifyingHost (parameter ("input").convertTo0to1 (12.5f));
    // A normalised 1.0 on ratio is the last choice, index 4.
    parameter ("ratio").setValueNotifyingHost (1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<TarvicAudioProcessorEditor*> (second.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (EditorProbe::valueBoxText (EditorProbe::knob (*editor, 0).slider), "12.5");
    EXPECT_EQ (EditorProbe::litButtons (*editor), std::vector<int> { 4 });

    // hasEditor does not depend on the bus layout either.
    processor.editorBeingDeleted (second.get());
    second.reset();
    // Mono in and mono out is an accepted layout, so the layout really changes before hasEditor is
    // checked again.
    processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    EXPECT_TRUE (processor.hasEditor());
}
