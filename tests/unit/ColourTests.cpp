#include "TestSignals.h"

#include <gtest/gtest.h>

using pxtest::Prepared;

namespace
{
float rmsOf (const juce::AudioBuffer<float>& b, int ch = 0) { return b.getRMSLevel (ch, 0, b.getNumSamples()); }
} // namespace

TEST (Colour, CoefficientsAt48k)
{
    fet::ColourStage c;
    c.prepare (48000.0);
    EXPECT_NEAR (c.smoothCoeff, 0.000694, 1.0e-6);
    EXPECT_NEAR (c.dcCoeff, 0.998953, 1.0e-6);
    fet::PresenceAndMix p;
    p.prepare (48000.0);
    EXPECT_NEAR (p.presenceCoeff, 0.67523f, 1.0e-5f);
    EXPECT_EQ (p.mix.length, 1440);
}

TEST (Colour, ZeroColourWithoutReductionIsBitTransparent)
{
    Prepared s;
    pxtest::setPlain (s.p, "colour", 0.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        pxtest::fill (b, pxtest::sine (440.0, 48000.0, 0.01f), block * 512);
        juce::AudioBuffer<float> in (b);
        s.p.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i));
    }
}

TEST (Colour, FullColourWithoutReductionPassesSmallSignalsAtSechSquared)
{
    Prepared s;
    pxtest::setPlain (s.p, "colour", 100.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    const auto f = pxtest::sine (1000.0, 48000.0, 0.001f);
    const auto out = s.run (1.0, f);
    juce::AudioBuffer<float> in (2, 512);
    pxtest::fill (in, f, (int) (1.0 * 48000) / 512 * 512 - 512 + 512);
    const double k = 5.0, b = 0.1;
    const double sech = 1.0 / std::cosh (k * b);
    EXPECT_NEAR (rmsOf (out) / rmsOf (in), sech * sech, 0.01);
}

TEST (Colour, AntiderivativeBranchesAgree)
{
    for (double u : { -3.0, -0.4, 0.0, 0.7, 2.5 })
    {
        const double d = 2.0e-5;
        const double slope = (fet::lnCosh (u + d) - fet::lnCosh (u)) / d;
        EXPECT_NEAR (slope, std::tanh (u + d / 2), 1.0e-6) << u;
    }
    EXPECT_NEAR (fet::lnCosh (800.0), 800.0 - std::log (2.0), 1.0e-9);
}

TEST (Colour, MixZeroReturnsTheInputExactlyWhileTheCompressorRuns)
{
    Prepared s;
    pxtest::setPlain (s.p, "mix", 0.0f);
    pxtest::setPlain (s.p, "colour", 100.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    s.run (0.05, pxtest::sine (200.0, 48000.0, 0.9f)); // past the 30 ms ramp from 100 % wet
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    pxtest::fill (b, pxtest::sine (200.0, 48000.0, 0.9f));
    juce::AudioBuffer<float> in (b);
    s.p.processBlock (b, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));
    EXPECT_GT (s.p.history.grNow.load(), 5.0f);
}

TEST (Colour, DeltaIsExactlyZeroWithoutReductionAndMonitoringFollows)
{
    Prepared s;
    pxtest::setPlain (s.p, "delta", 1.0f);
    pxtest::setPlain (s.p, "colour", 0.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    const auto out = s.run (0.1, pxtest::sine (440.0, 48000.0, 0.01f));
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_EQ (s.p.monitoring, 1.0f);

    pxtest::setPlain (s.p, "delta", 0.0f);
    s.run (0.01, pxtest::sine (440.0, 48000.0, 0.01f));
    EXPECT_EQ (s.p.monitoring, 0.0f);
}

TEST (Colour, MixRampIsLinearAndRestartsOnANewTarget)
{
    fet::LinearRamp ramp;
    ramp.reset (1440, 1.0f);
    ramp.setTarget (0.0f);
    float v = 1.0f;
    for (int i = 0; i < 720; ++i)
        v = ramp.next();
    EXPECT_NEAR (v, 0.5f, 1.0e-4f);

    ramp.setTarget (1.0f); // a new full-length ramp from where it stands
    EXPECT_EQ (ramp.remaining, 1440);
    for (int i = 0; i < 1439; ++i)
        v = ramp.next();
    EXPECT_LT (v, 1.0f);
    EXPECT_EQ (ramp.next(), 1.0f);
    EXPECT_EQ (ramp.next(), 1.0f);

    ramp.setTarget (1.0f); // an equal target leaves things alone
    EXPECT_FALSE (ramp.isRamping());

    fet::LinearRamp instant;
    instant.reset (0, 1.0f);
    instant.setTarget (0.25f);
    EXPECT_EQ (instant.next(), 0.25f);
}

TEST (Colour, DryCopyAndDeltaCoverOnlyTheDryCapacity)
{
    Prepared s (48000.0, 512);
    pxtest::setPlain (s.p, "delta", 1.0f);
    pxtest::setPlain (s.p, "colour", 0.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    const int capacity = s.p.sidechain.dry.getNumSamples();
    ASSERT_EQ (capacity, 4096);
    juce::AudioBuffer<float> b (2, capacity + 100);
    juce::MidiBuffer midi;
    pxtest::fill (b, [] (int, int) { return 0.001f; });
    s.p.processMain (b, midi);
    EXPECT_EQ (b.getSample (0, capacity - 1), 0.0f);
    EXPECT_EQ (b.getSample (0, capacity + 50), 0.001f);
}

TEST (Colour, DigitalSilenceStaysExactSilence)
{
    for (float colour : { 30.0f, 100.0f })
    {
        Prepared s;
        pxtest::setPlain (s.p, "colour", colour);
        s.prepare();
        const auto out = s.run (0.2, [] (int, int) { return 0.0f; });
        EXPECT_EQ (out.getMagnitude (0, 512), 0.0f) << colour;
    }
}
