/*
 * Builds a .vstpreset in memory: header, state, meta information as one-line XML, then the list of
 * where those two chunks lie. vstPresetFile notes each chunk's offset just before writing it. The
 * header comes first but needs the list's position, so it holds a zero until the writer goes back
 * to it at the end.
 */
#include "VstPresetFile.h"

namespace
{
constexpr juce::int32 formatVersion = 1;
constexpr int classIdLength = 32;
constexpr int chunkListOffsetAt = 4 + 4 + classIdLength;

/** What hosts show about the preset before they load it. */
juce::String metaInfo (const juce::String& presetName)
{
    juce::XmlElement info ("MetaInfo");
    const auto attribute = [&] (const char* id, const juce::String& value) {
        auto* a = info.createNewChildElement ("Attr");
        a->setAttribute ("id", id);
        a->setAttribute ("value", value);
        a->setAttribute ("type", "string");
        a->setAttribute ("flags", "writeProtected");
    };
    attribute ("MediaType", "VstPreset");
    attribute ("MusicalName", presetName);
    attribute ("PlugInName", "PX FET Comp");
    attribute ("PlugInCategory", "Fx");
    return info.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}
} // namespace

juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                 const juce::String& presetName)
{
    // The write below takes 32 bytes whatever the string's length, so a shorter ID must not get
    // here.
    jassert (classId.length() == classIdLength);
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (formatVersion);
    out.write (classId.toRawUTF8(), classIdLength);
    out.writeInt64 (0); // the chunk list's position, filled in below

    struct Entry { const char* id; juce::int64 offset, size; };
    Entry entries[2];

    entries[0] = { "Comp", out.getPosition(), (juce::int64) componentState.getSize() };
    out.write (componentState.getData(), componentState.getSize());

    const auto info = metaInfo (presetName);
    // Sizes count UTF-8 bytes, not characters; the two differ once a preset name leaves ASCII.
    entries[1] = { "Info", out.getPosition(), (juce::int64) info.getNumBytesAsUTF8() };
    out.write (info.toRawUTF8(), info.getNumBytesAsUTF8());

    // The header takes 48 bytes, so with a 100-byte state and 300 bytes of XML the chunks start at
    // 48 and 148 and the list at 448.
    const auto listAt = out.getPosition();
    out.write ("List", 4);
    out.writeInt ((int) std::size (entries));
    for (const auto& e : entries)
    {
        out.write (e.id, 4);
        out.writeInt64 (e.offset);
        out.writeInt64 (e.size);
    }

    out.setPosition (chunkListOffsetAt);
    out.writeInt64 (listAt);
    return out.getMemoryBlock();
}
