/*
 * Builds a float parameter with its unit label and turns typed text into a normalised value by way
 * of parseTypedValue.
 */
#include "processor/TypedFloatParameter.h"

TypedFloatParameter::TypedFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                          juce::NormalisableRange<float> valueRange, float defaultValue,
                                          const juce::String& unitLabel, ValueUnit u)
    : FiniteParameter<juce::AudioParameterFloat> (id, parameterName, valueRange, defaultValue,
                                 juce::AudioParameterFloatAttributes().withLabel (unitLabel)),
      unit (u)
{
}

float TypedFloatParameter::getValueForText (const juce::String& text) const
{
    const auto plain = parseTypedValue (text, unit);
    // Answering with the current value makes unreadable text change nothing; a very long run of
    // digits can overflow to infinity.
    if (! plain.has_value() || ! std::isfinite (*plain))
        return convertTo0to1 (get());
    // For the release, "2 s" parses to 2000 ms, is held to 1100 and returns 1.0.
    return convertTo0to1 (juce::jlimit (range.start, range.end, *plain));
}
