#pragma once

#include <juce_core/juce_core.h>

/** A VST3 preset file (.vstpreset) as the SDK defines it: a header with the component's class
    ID in ASCII, the component's state chunk ("Comp"), a meta-information chunk ("Info") and the
    chunk list. `classId` is the 32 hex digits of the component class, most significant byte
    first. */
juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                 const juce::String& presetName);
