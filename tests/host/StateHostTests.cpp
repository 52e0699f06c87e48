#include "HostFixture.h"
#include "processor/FactoryPresets.h"

namespace
{
juce::MemoryBlock rawBlock (const juce::String& xml, int storedLength = -1, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (storedLength >= 0 ? storedLength : (int) xml.getNumBytesAsUTF8() + 1);
    out << xml;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock ourBlock (hosttest::Hosted& h)
{
    return pxhost::withoutFrameworkTrailer (pxhost::componentState (*h.plugin));
}
} // namespace

TEST (StateThroughTheBundle, RoundTripIntoASecondInstanceIsByteIdentical)
{
    hosttest::Hosted a;
    a.set ("attack", "333");
    a.set ("ratio", "All");
    a.set ("inGain", "7.3");
    a.set ("delta", "on");

    hosttest::Hosted b;
    pxhost::setComponentState (*b.plugin, pxhost::componentState (*a.plugin));
    for (const auto& id : pxhost::knownParameterIds())
        EXPECT_EQ (b.text (id.toRawUTF8()), a.text (id.toRawUTF8())) << id;
    EXPECT_EQ (pxhost::componentState (*b.plugin), pxhost::componentState (*a.plugin));

    const auto block = ourBlock (b);
    EXPECT_EQ (juce::String ((const char*) block.getData(), 4), "VC2!");
    EXPECT_TRUE (juce::String ((const char*) block.getData() + 8).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE>"));
}

TEST (StateThroughTheBundle, RefusedAndAcceptedBlocks)
{
    const juce::String mix12 = "<PARAM id=\"mix\" value=\"12\"/>";
    const struct { const char* name; juce::MemoryBlock block; const char* mixText; } cases[] = {
        { "eight bytes", juce::MemoryBlock (rawBlock ("<STATE>" + mix12 + "</STATE>").getData(), 8), "55" },
        { "bad magic", rawBlock ("<STATE>" + mix12 + "</STATE>", -1, 0x11111111), "55" },
        { "foreign root", rawBlock ("<OTHER>" + mix12 + "</OTHER>"), "55" },
        { "lower-case root", rawBlock ("<state>" + mix12 + "</state>"), "12" },
        { "PARAM without value", rawBlock ("<STATE><PARAM id=\"mix\"/></STATE>"), "100" },
        { "no PARAM for mix", rawBlock ("<STATE><PARAM id=\"attack\" value=\"300\"/></STATE>"), "55" },
    };
    for (const auto& c : cases)
    {
        hosttest::Hosted h;
        h.set ("mix", "55");
        pxhost::setComponentState (*h.plugin, c.block);
        EXPECT_EQ (h.text ("mix"), c.mixText) << c.name;
    }
}

TEST (StateThroughTheBundle, SavedStatesOfEarlierBuildsLoad)
{
    // One file per release, saved through the host tool; each name says the values it holds.
    const juce::File fixtures (PX_FIXTURES_DIR);
    const auto files = fixtures.findChildFiles (juce::File::findFiles, false, "state-*.bin");
    ASSERT_FALSE (files.isEmpty());
    for (const auto& f : files)
    {
        hosttest::Hosted h;
        pxhost::setComponentState (*h.plugin, hosttest::fileData (f));
        EXPECT_EQ (h.text ("attack"), "333") << f.getFileName();
        EXPECT_EQ (h.text ("ratio"), "All") << f.getFileName();
        EXPECT_EQ (h.text ("inGain"), "7.5") << f.getFileName();
        EXPECT_EQ (h.text ("gainMatch"), "On") << f.getFileName();
        EXPECT_EQ (h.text ("mix"), "100") << f.getFileName();
    }
}

TEST (StateThroughTheBundle, EveryFactoryPresetFileSetsTheTablesValues)
{
    // Each .vstpreset is read by the VST3 SDK's own preset reader inside JUCE's hosting, as a
    // VST3 host loads it (class ID checked, component state handed to the plug-in and its
    // controller); then the plug-in's own saved state shows what it took.
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto file = juce::File (PX_VST3_PRESETS).getChildFile (juce::String (preset.name) + ".vstpreset");
        ASSERT_TRUE (file.existsAsFile());
        hosttest::Hosted h;
        h.set ("attack", "700"); // away from every preset, so that loading has to move it

        ASSERT_TRUE (juce::VST3PluginFormat::setStateFromVSTPresetFile (h.plugin.get(), hosttest::fileData (file)));

        const auto block = pxhost::withoutFrameworkTrailer (pxhost::componentState (*h.plugin));
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        const auto values = preset.values();
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* param = xml->getChildByAttribute ("id", presetParameterIds[i]);
            ASSERT_NE (param, nullptr) << presetParameterIds[i];
            EXPECT_NEAR (param->getDoubleAttribute ("value"), values[i], 1.0e-4) << presetParameterIds[i];
        }
    }
}

TEST (StateThroughTheBundle, AStateThatSaysNothingOfTheThemeKeepsTheInstancesTheme)
{
    // The user switched to dark (the project says so); then a factory preset or a project from
    // an older release, neither of which carries the theme, is loaded: the theme stays. A state
    // that does carry one still sets it.
    const auto themeAfter = [] (std::initializer_list<const char*> states) {
        hosttest::Hosted h;
        for (const auto* xml : states)
            pxhost::setComponentState (*h.plugin, rawBlock (xml));
        const auto block = ourBlock (h);
        const auto saved = juce::parseXML (juce::String ((const char*) block.getData() + 8));
        return saved != nullptr ? saved->getStringAttribute ("darkMode", "absent") : juce::String ("unreadable");
    };
    EXPECT_EQ (themeAfter ({ "<STATE darkMode=\"1\"/>", "<STATE><PARAM id=\"mix\" value=\"70\"/></STATE>" }), "1");
    EXPECT_EQ (themeAfter ({ "<STATE darkMode=\"1\"/>", "<STATE darkMode=\"0\"/>" }), "0");
    EXPECT_EQ (themeAfter ({ "<STATE><PARAM id=\"mix\" value=\"70\"/></STATE>" }), "absent");
}
