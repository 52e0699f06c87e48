// px_presets: writes the factory presets from the preset table: for VST3 each as the state the
// plug-in itself saves with those values, for LV2 as the values of its parameter ports.
//   px_presets --vst3 FOLDER      one "<Name>.vstpreset" per preset, for VST3 hosts
//   px_presets --lv2 BUNDLE       the parameter ports in the LV2 bundle's description, and
//                                 presets.ttl, listed in its manifest.ttl

#include "Lv2ControlPorts.h"
#include "Lv2Presets.h"
#include "VstPresetFile.h"
#include "processor/formats/vst3/ClassIdentifiers.h"
#include "processor/FactoryPresets.h"
#include "processor/FetAudioProcessor.h"
#include "processor/formats/lv2/Lv2Ports.h"

#include <iostream>

namespace
{
void setValues (FetAudioProcessor& processor, const FactoryPreset& preset)
{
    const auto values = preset.values();
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* parameter = processor.parameters.getParameter (presetParameterIds[i]);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
    }
}

juce::MemoryBlock stateOf (const FactoryPreset& preset)
{
    FetAudioProcessor processor;
    setValues (processor, preset);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** Every parameter's plain value with the preset set, by ID. */
std::vector<std::pair<juce::String, float>> portValuesOf (const FactoryPreset& preset)
{
    FetAudioProcessor processor;
    setValues (processor, preset);
    std::vector<std::pair<juce::String, float>> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.emplace_back (ranged->paramID, lv2ports::portValue (*ranged, ranged->getValue()));
    return values;
}

bool writeVst3 (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;
    const auto classId = classids::hexOf (classids::componentWord, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    for (const auto& preset : factoryPresets)
    {
        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        const auto data = vstPresetFile (classId, stateOf (preset), preset.name);
        if (! file.replaceWithData (data.getData(), data.getSize()))
            return false;
    }
    return true;
}

bool writeLv2 (const juce::File& bundle)
{
    std::vector<Lv2Preset> presets;
    for (const auto& preset : factoryPresets)
        presets.push_back ({ preset.name, preset.purpose, portValuesOf (preset) });
    const FetAudioProcessor processor;
    return writeLv2ControlPorts (bundle, processor) && writeLv2Presets (bundle, JucePlugin_LV2URI, presets);
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    bool ok = argc == 3 || argc == 5;
    for (int i = 1; ok && i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        if (option == "--vst3")
            ok = writeVst3 (target);
        else if (option == "--lv2")
            ok = target.isDirectory() && writeLv2 (target);
        else
            ok = false;
        if (! ok)
            std::cerr << "px_presets: cannot write " << option << " presets to " << target.getFullPathName() << "\n";
    }
    if (argc != 3 && argc != 5)
        std::cerr << "usage: px_presets [--vst3 FOLDER] [--lv2 BUNDLE]\n";
    return ok ? 0 : 1;
}
