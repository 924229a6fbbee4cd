#pragma once

#include "TarvicAudioProcessorEditor.h"
#include "support/SystemMessageQueue.h"

#include <array>
#include <chrono>
#include <thread>

/** Pixels that differ between two pictures of the same size within an area. */
inline int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differences = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++differences;

    return differences;
}

/** Reaches the editor's children and panel rectangles for the tests. */
struct EditorProbe
{
    using Editor = TarvicAudioProcessorEditor;

    static constexpr int numKnobs = 4;
    static constexpr int numRatioButtons = 5;

    /** Knobs in the order input, attack, release, output. */
    static KnobWithLabel& knob (Editor& e, int index)
    {
        const std::array<KnobWithLabel*, numKnobs> knobs { &e.inputKnob, &e.attackKnob, &e.releaseKnob, &e.outputKnob };
        return *knobs[static_cast<size_t> (index)];
    }

    static juce::TextButton& ratioButton (Editor& e, int index) { return e.ratioButtons[static_cast<size_t> (index)]; }
    static GainReductionMeter& meter (Editor& e)                { return e.meter; }
    static KnobLookAndFeel& knobLookAndFeel (Editor& e)         { return e.knobLookAndFeel; }

    /** The period of the meter's timer in ms (the timer is a private base of the meter). */
    static int meterTimerInterval (const GainReductionMeter& m) { return m.getTimerInterval(); }

    static juce::Rectangle<int> compressorPanel (const Editor& e) { return e.compressorPanel; }
    static juce::Rectangle<int> ratioPanel (const Editor& e)      { return e.ratioPanel; }
    static juce::Rectangle<int> meterPanel (const Editor& e)      { return e.meterPanel; }

    /** The ratio attachment's callback, with a value the parameter itself never delivers. */
    static void ratioParameterChanged (Editor& e, float value) { e.ratioParameterChanged (value); }

    /** Indices of the lit ratio buttons. */
    static std::vector<int> litButtons (Editor& e)
    {
        std::vector<int> lit;

        for (int i = 0; i < numRatioButtons; ++i)
            if (ratioButton (e, i).getToggleState())
                lit.push_back (i);

        return lit;
    }

    /** The text that a slider's value box shows. */
    static juce::String valueBoxText (juce::Slider& slider)
    {
        return valueBox (slider) != nullptr ? valueBox (slider)->getText() : juce::String();
    }

    static juce::Label* valueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box;

        return nullptr;
    }
};

/** Delivers the message thread's pending messages (posted calls, async updates, timers)
    for the given time, as the host's message loop would. */
inline void pumpMessages (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    // What is already posted is delivered however long that takes.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    while (std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
