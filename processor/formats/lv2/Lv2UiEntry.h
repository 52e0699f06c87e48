#pragma once

// The bundle's LV2 UI descriptor, in front of JUCE's. The UI reaches the plug-in instance
// through the host's instance-access feature, which carries the bundle's own instance handle;
// the UI swaps in JUCE's before JUCE sees it, and stands in front of JUCE's UI instance as the
// plug-in's layer does of the plug-in's. The editor tells the host of its changes by port writes
// (Lv2UiBridge).

#include <lv2/ui/ui.h>

#include <cstdint>

// JUCE's entry point, renamed at compile time so that the bundle's can stand in front of it.
extern "C" const LV2UI_Descriptor* juceLv2uiDescriptor (uint32_t index);

namespace lv2entry
{
/** The UI descriptor for JUCE's at `index`; null where JUCE has none. */
const LV2UI_Descriptor* uiDescriptor (uint32_t index);
} // namespace lv2entry
