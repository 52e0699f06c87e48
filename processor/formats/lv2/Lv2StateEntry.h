#pragma once

// The plug-in's state interface for LV2 hosts: saved by JUCE's wrapper, restored here.

#include <lv2/state/state.h>

namespace lv2entry
{
/** The state interface JUCE's wrapper offers (null: none). */
const LV2_State_Interface* juceState();

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features);

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features);
} // namespace lv2entry
