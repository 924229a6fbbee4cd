#include "NaNParameterGuard.h"

#include <cmath>

NaNParameterGuard::NaNParameterGuard (juce::AudioProcessor& processorToGuard)
    : parameters (processorToGuard.getParameters()),
      lastValidValues (std::make_unique<std::atomic<float>[]> ((size_t) parameters.size()))
{
    for (int i = 0; i < parameters.size(); ++i)
    {
        lastValidValues[(size_t) i].store (parameters[i]->getValue());
        parameters[i]->addListener (this);
    }
}

NaNParameterGuard::~NaNParameterGuard()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

// Called on whichever thread set the value (the audio thread for the host's automation), under
// the parameter's listener lock: atomics only. Both the value passed and the parameter's own
// value are looked at: a float parameter keeps a NaN that it is given, while the choice
// parameter's rounding turns it into some index, which must not count as valid either.
void NaNParameterGuard::parameterValueChanged (int parameterIndex, float newValue)
{
    if (! juce::isPositiveAndBelow (parameterIndex, parameters.size()))
        return;

    auto* parameter = parameters.getUnchecked (parameterIndex);
    auto& lastValid = lastValidValues[(size_t) parameterIndex];
    const auto value = parameter->getValue();

    if (std::isnan (newValue) || std::isnan (value))
        parameter->setValueNotifyingHost (lastValid.load());
    else
        lastValid.store (value);
}
