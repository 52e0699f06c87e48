/*
 * Checks what a host learns about the built bundle against fixed identifiers, names and versions,
 * so that a change to one of them fails here. Three views are taken in turn: the module's raw
 * class factory, JUCE's own VST3 scan, and two live instances side by side.
 */
#include "HostFixture.h"

namespace
{
// Joins four 32-bit words into the 32 hex digits of a class identifier; only the second word
// differs between classes. The padding keeps a word with leading zeros eight digits long: 0x12
// would give 00000012, not 12.
juce::String cid (juce::uint32 classWord)
{
    // First word, class word, manufacturer code "Pelm", plug-in code "Pxfc".
    return juce::String::toHexString ((juce::int64) 0xABCDEF01).toUpperCase()
         + juce::String::toHexString ((juce::int64) classWord).toUpperCase().paddedLeft ('0', 8) + "50656C6D" + "50786663";
}
} // namespace

TEST (Identity, FactoryListsThreeClassesWithTheirIdentifiers)
{
    pxhost::ModuleIdentity id;
    juce::String error;
    ASSERT_TRUE (pxhost::readModuleIdentity (hosttest::builtBundle(), id, error)) << error;

    EXPECT_EQ (id.vendor, "Pelmora Audio");
    EXPECT_EQ (id.url, "https://pelmora.audio");
    EXPECT_EQ (id.email, "");
    EXPECT_EQ (id.factoryFlags, 16); // Unicode
    ASSERT_EQ (id.classes.size(), 3u);

    const struct { juce::uint32 word; const char* category; const char* sub; } expected[] = {
        { 0x9182FAEB, "Audio Module Class", "Fx" },
        { 0x1234ABCD, "Component Controller Class", "Fx" },
        { 0xC0DEF00D, "Plugin Compatibility Class", "" },
    };
    // Classes are matched by position, so a factory listing the same three in another order fails
    // too.
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& c = id.classes[i];
        SCOPED_TRACE (expected[i].category);
        EXPECT_EQ (c.cid, cid (expected[i].word));
        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.subCategories, expected[i].sub);
        EXPECT_EQ (c.name, "PX FET Comp");
        EXPECT_EQ (c.vendor, "Pelmora Audio");
        EXPECT_EQ (c.version, "1.2.9");
        EXPECT_EQ (c.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF);
        EXPECT_EQ (c.classFlags, 0u);
    }

    // The compatibility class says that the component replaces no older plug-in: an empty list,
    // in the form the SDK's module-info reader takes.
    const auto json = juce::JSON::parse (id.compatibilityJson);
    // juce::var gives size 0 for a value that is no array, so without this check text that failed
    // to parse would pass as an empty list.
    ASSERT_TRUE (json.isArray()) << id.compatibilityJson;
    EXPECT_EQ (json.size(), 0);
}

TEST (Identity, HostScanFindsOneEffect)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, hosttest::builtBundle().getFullPathName());
    // Must stop here on an empty scan, since found[0] would then be null.
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "PX FET Comp");
    EXPECT_EQ (found[0]->manufacturerName, "Pelmora Audio");
    EXPECT_EQ (found[0]->version, "1.2.9");
    EXPECT_TRUE (found[0]->category.contains ("Fx"));
    EXPECT_FALSE (found[0]->isInstrument);
}

TEST (Identity, ProcessorAnswersAndTwoInstancesSideBySide)
{
    hosttest::Hosted a, b;
    for (auto* h : { &a, &b })
    {
        h->prepare();
        EXPECT_EQ (h->plugin->getLatencySamples(), 4); // the colour's oversampling, at 48 kHz
        EXPECT_EQ (h->plugin->getTailLengthSeconds(), 0.0);
        EXPECT_FALSE (h->plugin->acceptsMidi());
        EXPECT_FALSE (h->plugin->producesMidi());
        EXPECT_TRUE (h->plugin->hasEditor());
        // One program, which hosts list by a name; choosing it changes nothing.
        EXPECT_EQ (pxhost::programNames (*h->plugin), juce::StringArray ("Default"));
    }
    // Both instances are alive, so b still showing its default means that parameter values are not
    // shared between them.
    a.set ("inGain", "12");
    EXPECT_EQ (b.text ("inGain"), "-6.0");
    EXPECT_EQ (a.text ("inGain"), "12.0");
}
