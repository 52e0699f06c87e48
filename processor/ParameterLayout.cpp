/*
 * Builds the list of parameters the host sees, each with its ID, range, default and unit. Floats
 * are made as TypedFloatParameter and switches as FiniteSwitchParameter, so a NaN handed to one
 * leaves its value alone. The IDs are the keys for lookups and saved state, and the order of the
 * additions is the order of the LV2 control ports, so changing either affects hosts and sessions.
 */
#include "processor/FetAudioProcessor.h"
#include "processor/ParameterDefaults.h"
#include "processor/TypedFloatParameter.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The centre must lie strictly between start and end. For 20 to 800 with centre 120 the skew is
// log(0.5) / log(100 / 780), about 0.34, which gives the low end more travel.
juce::NormalisableRange<float> skewedRange (float start, float end, float step, float centre)
{
    juce::NormalisableRange<float> range (start, end, step);
    range.setSkewForCentre (centre);
    return range;
}

void addFloat (Layout& layout, const char* id, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, const char* label, ValueUnit unit)
{
    layout.add (std::make_unique<TypedFloatParameter> (juce::ParameterID { id, 1 }, name, range, defaultValue, label, unit));
}

void addSwitch (Layout& layout, const char* id, const char* name)
{
    layout.add (std::make_unique<FiniteSwitchParameter> (juce::ParameterID { id, 1 }, name, false));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout FetAudioProcessor::createLayout()
{
    Layout layout;
    // 120 us, 300 ms and 120 Hz sit at half travel of their knobs.
    addFloat (layout, "attack", "Attack", skewedRange (20.0f, 800.0f, 1.0f, 120.0f), defaults::attackUs, "us",
              ValueUnit::microseconds);
    addFloat (layout, "release", "Release", skewedRange (50.0f, 1100.0f, 1.0f, 300.0f), defaults::releaseMs, "ms",
              ValueUnit::milliseconds);
    // The plain value is the index into this list, so the order of the entries matters to stored
    // settings: 0 is "4" and 4 is "All".
    layout.add (std::make_unique<FiniteChoiceParameter> (juce::ParameterID { "ratio", 1 }, "Ratio",
                                                              juce::StringArray { "4", "8", "12", "20", "All" },
                                                              (int) defaults::ratioIndex));
    addFloat (layout, "colour", "Colour", { 0.0f, 100.0f, 1.0f }, defaults::colourPercent, "%", ValueUnit::percent);
    addFloat (layout, "mix", "Mix", { 0.0f, 100.0f, 1.0f }, defaults::mixPercent, "%", ValueUnit::percent);
    addFloat (layout, "inGain", "Input Gain", { -24.0f, 24.0f, 0.1f }, defaults::inGainDb, "dB", ValueUnit::decibels);
    addFloat (layout, "outGain", "Output Gain", { -24.0f, 24.0f, 0.1f }, defaults::outGainDb, "dB", ValueUnit::decibels);
    addSwitch (layout, "gainMatch", "Gain Match");
    addSwitch (layout, "bypass", "Bypass");
    // The default is the bottom of the range, the same 20 Hz that typing "off" gives.
    addFloat (layout, "scFilter", "Sidechain Filter", skewedRange (20.0f, 1000.0f, 1.0f, 120.0f), defaults::scFilterHz,
              "Hz", ValueUnit::hertz);
    addSwitch (layout, "scListen", "Sidechain Listen");
    addSwitch (layout, "delta", "Delta");
    return layout;
}
