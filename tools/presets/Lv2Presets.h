#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include <utility>

struct Lv2Preset
{
    juce::String name, purpose;
    std::vector<std::pair<juce::String, float>> portValues;   // by port symbol, plain values
};

/** Writes the presets into an LV2 bundle as hosts apply them: each a pset:Preset in presets.ttl
    that holds a value for each of the plug-in's parameter ports, and each listed in
    manifest.ttl so that hosts find it. Running it again replaces what an earlier run wrote. */
bool writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

/** The preset's URI: the plug-in's URI, "#", and the name in lower case with dashes. */
juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& name);
