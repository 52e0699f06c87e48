#include "TypedFloatParameter.h"

TypedFloatParameter::TypedFloatParameter (const juce::ParameterID& id, const juce::String& name,
                                          juce::NormalisableRange<float> range, float defaultValue,
                                          const juce::String& label, ValueUnit u)
    : juce::AudioParameterFloat (id, name, range, defaultValue, juce::AudioParameterFloatAttributes().withLabel (label)),
      unit (u)
{
}

float TypedFloatParameter::getValueForText (const juce::String& text) const
{
    const auto plain = parseTypedValue (text, unit);
    if (! plain.has_value() || ! std::isfinite (*plain))
        return convertTo0to1 (get());
    return convertTo0to1 (juce::jlimit (range.start, range.end, *plain));
}
