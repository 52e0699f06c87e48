#include "HostFixture.h"

#include <ebur128.h>

using Set = juce::AudioChannelSet;

TEST (ProcessingThroughTheBundle, AcceptedAndRefusedLayouts)
{
    const struct { const char* name; Set main, side; bool accepted; } cases[] = {
        { "stereo, no sidechain", Set::stereo(), Set::disabled(), true },
        { "mono, stereo sidechain", Set::mono(), Set::stereo(), true },
        { "stereo, mono sidechain", Set::stereo(), Set::mono(), true },
        { "5.1 main", Set::create5point1(), Set::disabled(), false },
        { "5.1 sidechain", Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        hosttest::Hosted h;
        EXPECT_EQ (h.setLayout (c.main, c.side), c.accepted) << c.name;
    }

    hosttest::Hosted h;
    auto layout = h.plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = Set::mono();
    layout.outputBuses.getReference (0) = Set::stereo();
    EXPECT_FALSE (h.plugin->setBusesLayout (layout)) << "mono in, stereo out";
    layout.inputBuses.getReference (0) = Set::stereo();
    layout.outputBuses.getReference (0) = Set::mono();
    EXPECT_FALSE (h.plugin->setBusesLayout (layout)) << "stereo in, mono out";
}

TEST (ProcessingThroughTheBundle, ZeroLengthBlocksAndLatency)
{
    hosttest::Hosted h;
    h.prepare();
    EXPECT_EQ (h.plugin->getLatencySamples(), 0);

    // The plug-in has no event buses, so a VST3 host never hands it MIDI.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    h.plugin->processBlock (empty, midi);

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    h.plugin->processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (h.plugin->getLatencySamples(), 0);
}

TEST (ProcessingThroughTheBundle, SteadySquareWaveGetsTheStaticCurvesReduction)
{
    // Ratio 4, In 0 dB: a square wave at -10 dBFS sits 8 dB over the -18 dB threshold, above the
    // knee, so 0.75 x 8 = 6 dB come off; colour 0 and no reduction change elsewhere.
    hosttest::Hosted h;
    h.set ("inGain", "0");
    h.set ("colour", "0");
    h.prepare();
    // Read the output where the presence lift has settled after each edge of the square wave.
    const float a = std::pow (10.0f, -10.0f / 20.0f);
    float settled = 0;
    h.run (1.0, [a] (int i, int) { return (i / 64) % 2 ? a : -a; },
           [&] (const juce::AudioBuffer<float>& b, int start) {
               if (start > 24000)
                   for (int i = 60; i < b.getNumSamples(); i += 64)
                       settled = std::max (settled, std::abs (b.getSample (0, i)));
           });
    EXPECT_NEAR (20.0f * std::log10 (settled / a), -6.0f, 0.02f);
}

TEST (ProcessingThroughTheBundle, BypassIsSampleExactAfterTheFade)
{
    hosttest::Hosted h;
    h.set ("inGain", "12");
    h.prepare();
    const auto tone = [] (int i, int ch) { return 0.5f * (float) std::sin (0.05 * i + ch); };
    h.run (0.3, tone);
    h.set ("bypass", "on");
    int mismatches = 0;
    h.run (0.5, tone, [&] (const juce::AudioBuffer<float>& b, int start) {
        if (start < 512)
            return;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                mismatches += b.getSample (ch, i) != tone (start + i, ch);
    });
    EXPECT_EQ (mismatches, 0);
}

TEST (ProcessingThroughTheBundle, GainMatchKeepsTheLoudnessOfTheInput)
{
    hosttest::Hosted h;
    h.set ("inGain", "12");
    h.set ("ratio", "8");
    h.set ("gainMatch", "on");
    h.prepare();

    // Low-passed noise, well over the threshold.
    juce::Random random (5);
    std::vector<float> noise ((size_t) (12 * 48000 + 512));
    double lp = 0;
    for (auto& v : noise)
        v = (float) (1.5 * (lp = 0.9 * lp + 0.1 * (random.nextDouble() * 2 - 1)));

    std::vector<float> input, output;
    h.run (12.0, [&] (int i, int) { return noise[(size_t) i]; }, [&] (const juce::AudioBuffer<float>& b, int start) {
        if (start < 48000 * 6)
            return;
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                output.push_back (b.getSample (ch, i));
                input.push_back (noise[(size_t) (start + i)]);
            }
    });

    const auto loudness = [] (const std::vector<float>& x) {
        auto* st = ebur128_init (2, 48000, EBUR128_MODE_I);
        ebur128_add_frames_float (st, x.data(), x.size() / 2);
        double l = 0;
        ebur128_loudness_global (st, &l);
        ebur128_destroy (&st);
        return l;
    };
    EXPECT_NEAR (loudness (output), loudness (input), 0.5);
}
