#pragma once

#include <juce_core/juce_core.h>

#include <vector>

struct Lv2Preset
{
    juce::String name, purpose;
    juce::MemoryBlock state;   // the plug-in's own saved block
};

/** Writes the presets into an LV2 bundle as the framework's LV2 plug-in reads them back: each a
    pset:Preset in presets.ttl whose state carries the saved block under "<plug-in URI>:StateString"
    (in the framework's base-64 form), and each listed in manifest.ttl so that hosts find it.
    Running it again replaces what an earlier run wrote. */
bool writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

/** The preset's URI: the plug-in's URI, "#", and the name in lower case with dashes. */
juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& name);
