/*
 * Checks the plug-in's parameters from the host's side, where a value is a number from 0 to 1 and
 * its meaning shows only as text. The tests fix the order and display texts, then the rounding to
 * steps, then the conversion of typed text, each on a fresh instance.
 */
#include "HostFixture.h"

TEST (ParametersAsHostSeesThem, OrderNamesDefaultsAndHalfTravel)
{
    hosttest::Hosted h;
    const struct { const char* id; const char* name; const char* defaultText; const char* halfText; const char* unit; } table[] = {
        { "attack", "Attack", "120", "120", "us" },
        { "release", "Release", "250", "300", "ms" },
        { "ratio", "Ratio", "4", "12", "" },
        { "colour", "Colour", "30", "50", "%" },
        { "mix", "Mix", "100", "50", "%" },
        { "inGain", "Input Gain", "-6.0", "0.0", "dB" },
        { "outGain", "Output Gain", "0.0", "0.0", "dB" },
        { "gainMatch", "Gain Match", "Off", "On", "" },
        { "bypass", "Bypass", "Off", "On", "" },
        { "scFilter", "Sidechain Filter", "20", "120", "Hz" },
        { "scListen", "Sidechain Listen", "Off", "On", "" },
        { "delta", "Delta", "Off", "On", "" },
    };

    const auto& params = h.plugin->getParameters();
    ASSERT_EQ (params.size(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.id);
        auto& p = h.param (row.id);
        // Compares addresses: the parameter found by ID must be the very object at this index,
        // which ties the table's row order to the host's.
        EXPECT_EQ (params[i], &p);
        EXPECT_EQ (p.getName (64), row.name);
        EXPECT_EQ (p.getLabel(), row.unit);
        EXPECT_EQ (p.getCurrentValueAsText(), row.defaultText);
        // Asks for the text at half travel without moving the parameter.
        EXPECT_EQ (p.getText (0.5f, 64), row.halfText);
        EXPECT_TRUE (p.isAutomatable());
    }
    EXPECT_EQ (h.plugin->getBypassParameter(), &h.param ("bypass"));
}

TEST (ParametersAsHostSeesThem, ValuesSnapToTheirSteps)
{
    hosttest::Hosted h;
    // The gains map -24 to 24 dB onto 0 to 1: 3.14 dB is sent as 27.14 / 48, about 0.565, and must
    // read back as 3.1. Mix at 0.125 is 12.5 %, which rounds up to 13.
    const struct { const char* id; float normalised; const char* text; } cases[] = {
        { "inGain", (3.14f + 24.0f) / 48.0f, "3.1" },
        { "outGain", (-7.76f + 24.0f) / 48.0f, "-7.8" },
        { "mix", 0.125f, "13" },
        { "colour", 0.333f, "33" },
        { "ratio", 0.9f, "All" },
    };
    for (const auto& c : cases)
    {
        pxhost::setParameter (h.param (c.id), c.normalised);
        EXPECT_EQ (h.text (c.id), c.text) << c.id;
    }
}

TEST (ParametersAsHostSeesThem, TypedTextInTheUnitsAUserWrites)
{
    // A host's generic editor and automation lanes send what the user types through the plug-in's
    // text-to-value conversion. Text that is no value leaves the parameter alone; out-of-range
    // values clamp.
    hosttest::Hosted h;
    // Row order matters, because one instance takes them all and rejected text expects the value
    // of the row before: "fast" shows 300 because "0.3 sec" set it.
    const struct { const char* id; juce::String typed; const char* shown; } cases[] = {
        { "release", "1.1 s", "1100" },  { "release", "1100 ms", "1100" }, { "release", "1100", "1100" },
        { "release", "250ms", "250" },   { "release", "0.3 sec", "300" },  { "release", "fast", "300" },
        { "release", "10 ms", "50" },
        { "attack", "120 us", "120" },   { "attack", juce::String (juce::CharPointer_UTF8 ("120 \xc2\xb5s")), "120" },
        { "attack", "0.12 ms", "120" },  { "attack", "0.5 ms", "500" },    { "attack", "2 ms", "800" },
        { "inGain", "+3 dB", "3.0" },    { "inGain", "-6", "-6.0" },       { "inGain", "3.5dB", "3.5" },
        { "inGain", "dB", "3.5" },       { "outGain", "-30 dB", "-24.0" },
        { "colour", "30 %", "30" },      { "colour", "70", "70" },         { "mix", "45%", "45" },
        { "mix", "half", "45" },
        { "scFilter", "200 Hz", "200" }, { "scFilter", "1 kHz", "1000" },  { "scFilter", "off", "20" },
        { "scFilter", "0.5k", "500" },   { "scFilter", "2 kHz", "1000" },
    };
    for (const auto& c : cases)
    {
        auto& p = h.param (c.id);
        // The result is sent even when the text was rejected, so the conversion must then return
        // the current normalised value.
        pxhost::setParameter (p, p.getValueForText (c.typed));
        EXPECT_EQ (h.text (c.id), c.shown) << c.id << " <- " << c.typed;
    }
}
