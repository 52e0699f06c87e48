/*
 * Checks the parameters as a host sees them: their order, ids, names, units, ranges and steps,
 * along with the processor's fixed answers and the reading of typed text. Values move between two
 * scales, the host's 0 to 1 and the plain one in the parameter's own unit, and several tests check
 * the mapping between them. Only the MIDI test prepares an instance and processes a block; the
 * others question a fresh one.
 */
#include "TestSignals.h"
#include "processor/TypedValue.h"

#include <gtest/gtest.h>

namespace
{
struct ParameterCase
{
    const char* id;
    const char* name;
    float defaultPlain;
    // Plain value at the normalised position 0.5. It pins the skew: a linear range has its middle
    // here, a skewed one its chosen centre.
    float halfTravelPlain;
    const char* unit;
};

// In host order.
const ParameterCase parameterTable[] = {
    { "attack", "Attack", 120.0f, 120.0f, "us" },
    { "release", "Release", 250.0f, 300.0f, "ms" },
    { "ratio", "Ratio", 0.0f, 2.0f, "" },
    { "colour", "Colour", 30.0f, 50.0f, "%" },
    { "mix", "Mix", 100.0f, 50.0f, "%" },
    { "inGain", "Input Gain", -6.0f, 0.0f, "dB" },
    { "outGain", "Output Gain", 0.0f, 0.0f, "dB" },
    { "gainMatch", "Gain Match", 0.0f, 1.0f, "" },
    { "bypass", "Bypass", 0.0f, 1.0f, "" },
    { "scFilter", "Sidechain Filter", 20.0f, 120.0f, "Hz" },
    { "scListen", "Sidechain Listen", 0.0f, 1.0f, "" },
    { "delta", "Delta", 0.0f, 1.0f, "" },
};
} // namespace

TEST (Parameters, TwelveInHostOrderWithDefaultsHalfTravelAndUnits)
{
    FetAudioProcessor p;
    const auto& params = p.getParameters();
    // The loop below indexes this list and the table alike, so a wrong count has to stop the test
    // here.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& expected = parameterTable[i];
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (param->getParameterID(), expected.id);
        EXPECT_EQ (param->getName (64), expected.name);
        EXPECT_EQ (param->getLabel(), expected.unit);
        EXPECT_FLOAT_EQ (pxtest::plain (p, expected.id), expected.defaultPlain);
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), expected.halfTravelPlain, 1.0e-3f);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
    }
}

TEST (Parameters, SkewsPutTheCentreValuesAtHalfTravel)
{
    FetAudioProcessor p;
    // JUCE maps a value to travel as its share of the range raised to the skew. For release,
    // 0.5^(1 / 0.4830009) is about 0.238, so 300 ms lies some 24 % into the range yet sits at half
    // travel. A skew of 1 is linear.
    const std::pair<const char*, float> skews[] = { { "attack", 0.3374418f }, { "release", 0.4830009f },
                                                    { "scFilter", 0.3036946f }, { "colour", 1.0f },
                                                    { "mix", 1.0f }, { "inGain", 1.0f }, { "outGain", 1.0f } };
    for (const auto& [id, skew] : skews)
        EXPECT_NEAR (p.parameters.getParameterRange (id).skew, skew, 1.0e-6f) << id;
}

TEST (Parameters, ValuesSnapToTheirSteps)
{
    FetAudioProcessor p;
    // Values go to the nearest step: -7.76 becomes -7.8, and 49.5, midway between two steps, goes
    // up to 50.
    const struct { const char* id; float in, stored; } cases[] = {
        { "inGain", 3.14f, 3.1f }, { "outGain", -7.76f, -7.8f }, { "attack", 120.4f, 120.0f },
        { "release", 333.6f, 334.0f }, { "colour", 49.5f, 50.0f }, { "mix", 12.2f, 12.0f },
        { "scFilter", 99.7f, 100.0f },
    };
    for (const auto& c : cases)
    {
        pxtest::setPlain (p, c.id, c.in);
        EXPECT_NEAR (pxtest::plain (p, c.id), c.stored, 1.0e-4f) << c.id;
    }
}

TEST (Parameters, ProcessorAnswersAndBypassParameter)
{
    FetAudioProcessor p;
    EXPECT_EQ (p.getName(), "PX FET");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Compares pointers: the host's bypass and the automated parameter must be one object, so that
    // they cannot drift apart.
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
}

TEST (Parameters, MidiPassesThroughUntouched)
{
    pxtest::Prepared s;
    s.prepare();
    juce::AudioBuffer<float> b (2, 256);
    b.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 200);
    const juce::MidiBuffer before (midi);
    s.p.processBlock (b, midi);
    // The count comes first because the loop steps a once for each event in before; with fewer
    // events left, it would run past the end.
    ASSERT_EQ (midi.getNumEvents(), 2);
    auto a = midi.cbegin();
    for (const auto& m : before)
    {
        EXPECT_EQ ((*a).samplePosition, m.samplePosition);
        EXPECT_EQ ((*a).getMessage().getRawDataSize(), m.getMessage().getRawDataSize());
        ++a;
    }
}

TEST (Parameters, TypedValuesInTheirUnitsAndRelatedOnes)
{
    using U = ValueUnit;
    // A bare number is taken in the field's unit; a suffix scales it, so 0.12 ms in a microsecond
    // field is 120. A comma serves as decimal point, and case and outer spaces do not matter. The
    // word off counts for hertz, as 20, but not for percent.
    const struct { const char* text; U unit; std::optional<float> plain; } cases[] = {
        { "1.1 s", U::milliseconds, 1100.0f },   { "1100 ms", U::milliseconds, 1100.0f },
        { "1100", U::milliseconds, 1100.0f },    { "250ms", U::milliseconds, 250.0f },
        { " 2 SEC ", U::milliseconds, 2000.0f }, { "1,5 s", U::milliseconds, 1500.0f },
        { "120 us", U::microseconds, 120.0f },   { "0.12 ms", U::microseconds, 120.0f },
        { "+3 dB", U::decibels, 3.0f },          { "-6", U::decibels, -6.0f },
        { "3.5dB", U::decibels, 3.5f },          { ".5", U::decibels, 0.5f },
        { "30 %", U::percent, 30.0f },           { "30", U::percent, 30.0f },
        { "200 Hz", U::hertz, 200.0f },          { "1 kHz", U::hertz, 1000.0f },
        { "OFF", U::hertz, 20.0f },              { "1k", U::hertz, 1000.0f },
        // Not values of that kind.
        { "", U::milliseconds, std::nullopt },   { "s", U::milliseconds, std::nullopt },
        { "1.1 Hz", U::milliseconds, std::nullopt }, { "3 %", U::decibels, std::nullopt },
        { "off", U::percent, std::nullopt },     { "1..2", U::percent, std::nullopt },
        { "--3", U::decibels, std::nullopt },    { "12 ms", U::hertz, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseTypedValue (c.text, c.unit);
        ASSERT_EQ (parsed.has_value(), c.plain.has_value()) << "'" << c.text << "'";
        if (parsed)
        {
            EXPECT_FLOAT_EQ (*parsed, *c.plain) << "'" << c.text << "'";
        }
    }

    // Through the parameters: clamped to the range; text that is no value changes nothing.
    FetAudioProcessor p;
    auto* release = p.parameters.getParameter ("release");
    EXPECT_FLOAT_EQ (release->convertFrom0to1 (release->getValueForText ("5 s")), 1100.0f);
    // 400 differs from the default of 250, so the result shows that unreadable text gives back the
    // current value and not the default.
    pxtest::setPlain (p, "release", 400.0f);
    EXPECT_FLOAT_EQ (release->convertFrom0to1 (release->getValueForText ("slow")), 400.0f);
}
