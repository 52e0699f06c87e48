/*
 * Writes each preset twice in Turtle: a short entry in manifest.ttl that points to presets.ttl,
 * and the full one there with its port values. writeLv2Presets builds both texts in one loop, and
 * lv2PresetUri gives the two entries the same URI, by which they belong together. The manifest
 * must exist beforehand, as the entries are appended to it.
 */
#include "Lv2Presets.h"

#include "Turtle.h"

namespace
{
// Where our part of the manifest starts; everything from here on is rewritten on every run.
constexpr const char* manifestMarker = "\n# Factory presets (written by px_presets)\n";
} // namespace

juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& name)
{
    // A dash is added only after a letter or digit, so runs collapse and none leads, but one may
    // trail. "Drum  Bus!" gives "drum-bus-", trimmed below to "drum-bus".
    juce::String slug;
    for (auto c : name.toLowerCase())
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            slug << c;
        else if (slug.isNotEmpty() && ! slug.endsWithChar ('-'))
            slug << '-';
    return pluginUri + "#" + slug.trimCharactersAtEnd ("-");
}

bool writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    auto manifest = manifestFile.loadFileAsString();
    if (manifest.isEmpty())
        return false;
    if (manifest.contains (manifestMarker))
        manifest = manifest.upToFirstOccurrenceOf (manifestMarker, false, false);

    juce::String listing, descriptions;
    descriptions << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                 << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                 << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n";
    // The entries declare no prefixes, so the manifest above the marker has to declare lv2, pset
    // and rdfs.
    listing << manifestMarker;

    for (const auto& preset : presets)
    {
        const auto uri = "<" + lv2PresetUri (pluginUri, preset.name) + ">";
        listing << "\n" << uri << "\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label " << turtle::quoted (preset.name) << " ;\n"
                << "\trdfs:seeAlso <presets.ttl> .\n";
        descriptions << "\n" << uri << "\n"
                     << "\ta pset:Preset ;\n"
                     << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                     << "\trdfs:label " << turtle::quoted (preset.name) << " ;\n"
                     << "\trdfs:comment " << turtle::quoted (preset.purpose) << " ;\n"
                     << "\tlv2:port ";
        for (size_t i = 0; i < preset.portValues.size(); ++i)
            descriptions << (i > 0 ? " , " : "") << "[\n\t\tlv2:symbol " << turtle::quoted (preset.portValues[i].first)
                         << " ;\n\t\tpset:value " << turtle::decimal (preset.portValues[i].second) << " ;\n\t]";
        descriptions << " .\n";
    }

    // presets.ttl goes first: if it can't be written, the manifest is left alone and gains no
    // entries for it.
    return bundle.getChildFile ("presets.ttl").replaceWithText (descriptions)
        && manifestFile.replaceWithText (manifest + listing);
}
