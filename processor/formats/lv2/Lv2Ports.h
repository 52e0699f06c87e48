#pragma once

// The port numbers of the LV2 bundle, shared by the entry layer and the tool that writes the
// bundle's description. JUCE numbers every channel of every bus, inputs first (main stereo,
// then the stereo sidechain), then the outputs, then its atom control input and output, then
// its latency output, free-wheeling and enabled inputs. The plug-in's parameters follow as
// control input ports, in the processor's order, each carrying the parameter's plain value.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace lv2ports
{
constexpr uint32_t audioInputs = 4, audioOutputs = 2;
constexpr uint32_t audioPorts = audioInputs + audioOutputs;
constexpr uint32_t sidechainLeft = 2, sidechainRight = 3;
constexpr uint32_t controlIn = audioPorts, controlOut = audioPorts + 1;
constexpr uint32_t firstParameter = controlOut + 4;

/** What a parameter's port carries for one of its normalised values: the plain value (a choice's
    index, 0 or 1 for a switch). */
inline float portValue (const juce::AudioProcessorParameter& parameter, float normalisedValue) noexcept
{
    auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    return ranged != nullptr ? ranged->convertFrom0to1 (normalisedValue) : normalisedValue;
}
} // namespace lv2ports
