#pragma once

#include "processor/FiniteParameter.h"
#include "processor/TypedValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A float parameter that only ever holds a finite value (FiniteParameter) and reads typed text
    the way a user writes it, in its unit or a related one ("1.1 s" for a release in
    milliseconds). Hosts' generic editors and automation lanes send typed text through this, and
    so do the editor's value boxes. Text that is not a value leaves the parameter where it is; a
    value outside the range is clamped. */
class TypedFloatParameter : public FiniteParameter<juce::AudioParameterFloat>
{
public:
    TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                         juce::NormalisableRange<float> valueRange, float defaultValue, const juce::String& unitLabel,
                         ValueUnit unit);

private:
    float getValueForText (const juce::String& text) const override;

    ValueUnit unit;
};
