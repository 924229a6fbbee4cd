#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

//==============================================================================
/** Keeps NaN out of a processor's parameters.

    The framework's parameter ranges clamp any number into the range but let NaN through, so a
    host that sends NaN as a normalised value (through the process call or the controller) would
    make it the parameter's value. This listens to every parameter that the processor has when
    the guard is made, remembers each one's last valid normalised value, and when a parameter is
    given NaN sets it straight back to that value, notifying the listeners again.

    Listeners are called in the reverse order of their addition. Made after the processor's
    value tree state (whose adapters read the parameter's value when called) and before any
    editor attachment (which applies the value passed to it), the guard puts the parameter back
    before the adapter looks at it, and its second notification reaches every attachment after
    the NaN did: all of them end on the valid value, and the value tree state never holds NaN.
*/
class NaNParameterGuard : private juce::AudioProcessorParameter::Listener
{
public:
    explicit NaNParameterGuard (juce::AudioProcessor& processorToGuard);
    ~NaNParameterGuard() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<float>[]> lastValidValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NaNParameterGuard)
};
