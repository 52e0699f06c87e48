#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

namespace pxhost
{
/** The factory information and class records of a VST3 module, read straight from its
    exported factory as a host scanning the module does. */
struct ClassRecord
{
    juce::String cid;          // 32 hex digits, most significant byte first
    juce::String category, name, subCategories, vendor, version, sdkVersion;
    int cardinality = 0;
    juce::uint32 classFlags = 0;
};

struct ModuleIdentity
{
    juce::String vendor, url, email;
    int factoryFlags = 0;
    std::vector<ClassRecord> classes;
    juce::String compatibilityJson;  // what the compatibility class writes, if there is one
};

/** Reads the identity of the bundle's module; false with `error` set when it cannot. */
bool readModuleIdentity (const juce::File& bundle, ModuleIdentity& identity, juce::String& error);

/** Loads the plug-in in a VST3 bundle through JUCE's VST3 hosting, as a DAW does. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** The host-side identifier a VST3 host sees for the plug-in parameter with string ID `id`. */
juce::String hostParameterId (const juce::String& id);

/** The plug-in's parameters by their string IDs, matched through the host-side identifiers. */
std::map<juce::String, juce::AudioProcessorParameter*> parametersById (juce::AudioPluginInstance&,
                                                                      const juce::StringArray& ids);

/** The twelve parameter IDs the plug-in declares, in host order. */
const juce::StringArray& knownParameterIds();

/** Parses a plain value ("6", "All", "on") for a parameter into its normalised value;
    false with `error` set for text the parameter cannot take or a value outside its range. */
bool normalisedValueFor (juce::AudioProcessorParameter&, const juce::String& text, float& normalised,
                         juce::String& error);

/** The component state exactly as a VST3 host stores it in a project (the plug-in's block
    followed by the framework's private trailer), and the way back in. */
juce::MemoryBlock componentState (juce::AudioPluginInstance&);
void setComponentState (juce::AudioPluginInstance&, const juce::MemoryBlock&);

/** The plug-in's own saved block inside a component state, without the framework's trailer. */
juce::MemoryBlock withoutFrameworkTrailer (const juce::MemoryBlock& componentState);

/** The names of the programs in every program list the VST3 plug-in offers hosts, read from its
    component's unit information as a VST3 host does. */
juce::StringArray programNames (juce::AudioPluginInstance&);

/** Sets a parameter as a host does, inside a gesture. */
void setParameter (juce::AudioProcessorParameter&, float normalised);

/** Applies settings written "ID=VALUE" (plain values, as `normalisedValueFor` reads them);
    false with `error` naming the first one that cannot be applied. */
bool applySettings (juce::AudioPluginInstance&, const juce::StringArray& settings, juce::String& error);

/** The bundle to load when none is named: the freshly built one (its module folder given),
    else the one installed in ~/.vst3. */
juce::File defaultBundle (const juce::String& builtBinaryDir);
} // namespace pxhost
