#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TarvicAudioProcessor;

//==============================================================================
/** Needle meter of the processor's gain reduction, eased and repainted at 30 Hz. */
class GainReductionMeter : public juce::Component,
                           private juce::Timer
{
public:
    explicit GainReductionMeter (TarvicAudioProcessor&);
    ~GainReductionMeter() override;

    void paint (juce::Graphics&) override;

    /** The eased value the needle shows, in dB. */
    float getDisplayedDb() const noexcept { return displayedDb; }

    /** One step of the easing, as the timer does it; exposed so tests can step it by hand. */
    void tick() { timerCallback(); }

    /** Angle in radians, clockwise from straight up, of a value in dB on the scale. */
    static float angleForDb (float db) noexcept;

private:
    friend struct EditorProbe; // lets the tests read the timer's period

    void timerCallback() override;

    float displayedDb = 0.0f;
    TarvicAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};
