#pragma once

// The port numbers of the LV2 bundle, shared by the entry layer and the tool that writes the
// bundle's description. JUCE numbers every channel of every bus, inputs first (main stereo,
// then the stereo sidechain), then the outputs, then its atom control input and output, then
// its latency output, free-wheeling and enabled inputs. The plug-in's parameters follow as
// control input ports, in the processor's order.

#include <cstdint>

namespace lv2ports
{
constexpr uint32_t audioInputs = 4, audioOutputs = 2;
constexpr uint32_t audioPorts = audioInputs + audioOutputs;
constexpr uint32_t controlIn = audioPorts, controlOut = audioPorts + 1;
constexpr uint32_t firstParameter = controlOut + 4;
} // namespace lv2ports
