/*
 * Builds the editor from four knobs, five ratio buttons and the meter. Each knob is bound to its
 * parameter through a SliderAttachment and drawn by the shared KnobLookAndFeel. The buttons are
 * tied to the "ratio" parameter through a ParameterAttachment. A click only sets the parameter.
 * Which button is lit is set solely from the parameter's change callback, so clicks and outside
 * changes show the same way. resized carves the window into three panel rectangles, and paint
 * draws them behind the children.
 */
#include "TarvicAudioProcessorEditor.h"

#include "EditorFonts.h"

#include <cmath>

namespace
{
    const juce::Colour backgroundColour { 0xff1f1f22 };
    const juce::Colour panelColour { 0xff2a2a2e };
    const juce::Colour panelOutlineColour { 0xff3a3a40 };
    const juce::Colour accentColour { 0xff5aa0e0 };
    const juce::Colour textColour { 0xffe0e0e0 };
    const juce::Colour dimTextColour { 0xff9090a0 };

    // Captions in index order: a button's index is the value it gives the ratio parameter.
    const char* const ratioButtonLabels[] { "4", "8", "12", "20", "ALL" };
} // namespace

//==============================================================================
TarvicAudioProcessorEditor::TarvicAudioProcessorEditor (TarvicAudioProcessor& p)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      meter (audioProcessor)
{
    setupKnob (inputKnob, "input", "Input");
    setupKnob (attackKnob, "attack", "Attack");
    setupKnob (releaseKnob, "release", "Release");
    setupKnob (outputKnob, "output", "Output");

    for (int i = 0; i < static_cast<int> (ratioButtons.size()); ++i)
    {
        auto& button = ratioButtons[static_cast<size_t> (i)];
        button.setButtonText (ratioButtonLabels[i]);
        // The button must not toggle itself; updateRatioButtons sets its lit state from the
        // parameter.
        button.setClickingTogglesState (false);
        button.setColour (juce::TextButton::textColourOffId, dimTextColour);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        button.setColour (juce::TextButton::buttonColourId, panelColour);
        button.setColour (juce::TextButton::buttonOnColourId, accentColour);
        button.onClick = [this, i] { ratioButtonClicked (i); };
        addAndMakeVisible (button);
    }

    // The callback receives the parameter's value on each change. No undo manager is used.
    ratioAttachment = std::make_unique<juce::ParameterAttachment> (*audioProcessor.apvts.getParameter ("ratio"),
                                                                   [this] (float value) { ratioParameterChanged (value); },
                                                                   nullptr);
    // Lights the button for the parameter's current value before the window is shown.
    ratioAttachment->sendInitialUpdate();

    addAndMakeVisible (meter);

    // setSize calls resized, which lays out every child made above.
    setSize (720, 380);

    // Once the window is up, each knob is hidden and shown again so that it repaints in the host's
    // view. The safe pointer turns the call into a no-op when the editor is gone before it arrives.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TarvicAudioProcessorEditor> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->refreshKnobs();
                                     });
}

TarvicAudioProcessorEditor::~TarvicAudioProcessorEditor()
{
    // knobLookAndFeel is declared after the knobs, so it is destroyed before them. Each slider
    // lets go of it here first.
    for (auto* knob : { &inputKnob, &attackKnob, &releaseKnob, &outputKnob })
        knob->slider.setLookAndFeel (nullptr);
}

//==============================================================================
void TarvicAudioProcessorEditor::setupKnob (KnobWithLabel& knob, const juce::String& parameterID, const juce::String& labelText)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 64, 16);
    knob.slider.setColour (juce::Slider::textBoxTextColourId, textColour);
    knob.slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    knob.slider.setLookAndFeel (&knobLookAndFeel);
    addAndMakeVisible (knob.slider);

    knob.label.setText (labelText, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (makeFont (12.0f));
    knob.label.setColour (juce::Label::textColourId, dimTextColour);
    addAndMakeVisible (knob.label);

    // Made after the slider's style is set. From here on, the slider's value follows the
    // parameter.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (audioProcessor.apvts, parameterID, knob.slider);
}

void TarvicAudioProcessorEditor::refreshKnobs()
{
    for (auto* knob : { &inputKnob, &attackKnob, &releaseKnob, &outputKnob })
    {
        knob->slider.setVisible (false);
        knob->slider.setVisible (true);
    }
}

//==============================================================================
void TarvicAudioProcessorEditor::ratioButtonClicked (int index)
{
    // The index is the value itself. Clicking "12" (index 2) sets 2, and the attachment then calls
    // ratioParameterChanged, which lights that button.
    ratioAttachment->setValueAsCompleteGesture (static_cast<float> (index));
}

void TarvicAudioProcessorEditor::ratioParameterChanged (float value)
{
    // Rounds instead of truncating, so 1.9999 still lights index 2. A value outside 0 to 4 lights
    // no button.
    updateRatioButtons (static_cast<int> (std::round (value)));
}

void TarvicAudioProcessorEditor::updateRatioButtons (int index)
{
    for (int i = 0; i < static_cast<int> (ratioButtons.size()); ++i)
        ratioButtons[static_cast<size_t> (i)].setToggleState (i == index, juce::dontSendNotification);
}

//==============================================================================
void TarvicAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    auto titleBox = getLocalBounds().removeFromTop (36);

    g.setColour (textColour);
    g.setFont (makeFont (18.0f, juce::Font::bold));
    g.drawText ("Tarvic", titleBox, juce::Justification::centred, true);

    g.setColour (accentColour);
    g.setFont (makeFont (10.0f));
    // The subtitle is drawn in the title box moved down 18 px, under the title.
    g.drawText ("FET COMPRESSOR / LIMITING AMPLIFIER", titleBox.translated (0, 18), juce::Justification::centred, true);

    drawPanel (g, compressorPanel, "COMPRESSOR");
    drawPanel (g, ratioPanel, "RATIO");
    // An empty title draws the meter's panel with no band or separator.
    drawPanel (g, meterPanel, {});
}

void TarvicAudioProcessorEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title) const
{
    const auto area = bounds.toFloat();

    g.setColour (panelColour);
    g.fillRoundedRectangle (area, 6.0f);

    g.setColour (panelOutlineColour);
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    // The band is 24 px unless the panel is shorter.
    const auto bandHeight = std::min (24, bounds.getHeight());

    g.setColour (accentColour);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    g.drawText (title, bounds.withHeight (bandHeight), juce::Justification::centred, true);

    g.setColour (panelOutlineColour);
    // A one-pixel separator under the band, inset 12 px on each side.
    g.fillRect (bounds.getX() + 12, bounds.getY() + bandHeight, bounds.getWidth() - 24, 1);
}

void TarvicAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    // At 720 by 380, removing the 44 px title and a 12 px margin leaves 696 by 312 at (12, 56).
    // The meter takes the right 216 px and 8 px go from the left. The ratio panel takes the bottom
    // 84 px, plus an 8 px gap. That leaves a compressor panel of 472 by 220.
    area.removeFromTop (44);
    area = area.reduced (12);

    meterPanel = area.removeFromRight (216);
    area.removeFromLeft (8);
    ratioPanel = area.removeFromBottom (84);
    area.removeFromBottom (8);
    compressorPanel = area;

    layoutKnobRow (compressorPanel, { &inputKnob, &attackKnob, &releaseKnob, &outputKnob });

    auto buttonRow = ratioPanel;
    // Skips the 24 px title band and the separator that drawPanel draws under it.
    buttonRow.removeFromTop (26);
    const auto inner = buttonRow.reduced (10, 8);
    // Integer division: 452 / 5 gives 90 px per button, and the 2 px left over stay empty at the
    // right.
    const auto buttonWidth = inner.getWidth() / static_cast<int> (ratioButtons.size());

    for (int i = 0; i < static_cast<int> (ratioButtons.size()); ++i)
        ratioButtons[static_cast<size_t> (i)].setBounds (juce::Rectangle<int> (inner.getX() + i * buttonWidth, inner.getY(), buttonWidth, inner.getHeight())
                                                             .reduced (3, 0));

    meter.setBounds (meterPanel);
}

void TarvicAudioProcessorEditor::layoutKnobRow (juce::Rectangle<int> panel, std::initializer_list<KnobWithLabel*> knobs)
{
    panel.removeFromTop (26);
    const auto inner = panel.reduced (8);
    // For the 472 px compressor panel, 456 / 4 gives columns of 114 px, each 102 px wide once 6 px
    // come off each side.
    const auto columnWidth = inner.getWidth() / static_cast<int> (knobs.size());

    int i = 0;

    for (auto* knob : knobs)
    {
        auto column = juce::Rectangle<int> (inner.getX() + i * columnWidth, inner.getY(), columnWidth, inner.getHeight()).reduced (6, 0);
        // The caption takes the top 16 px and the slider the rest.
        knob->label.setBounds (column.removeFromTop (16));
        knob->slider.setBounds (column);
        ++i;
    }
}
