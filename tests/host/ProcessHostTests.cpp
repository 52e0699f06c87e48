#include "BypassFade.h"
#include "HostFixture.h"
#include "Worst.h"
#include "common/DrumLoop.h"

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
    // The latency is the colour's oversampling filters' delay: four samples at 48 kHz, the same
    // before and after blocks of any length.
    hosttest::Hosted h;
    h.prepare();
    EXPECT_EQ (h.plugin->getLatencySamples(), 4);

    // The plug-in has no event buses, so a VST3 host never hands it MIDI.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    h.plugin->processBlock (empty, midi);

    juce::AudioBuffer<float> b (2, 512);
    b.clear();
    h.plugin->processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (h.plugin->getLatencySamples(), 4);
}

TEST (ProcessingThroughTheBundle, SteadySquareWaveGetsTheStaticCurvesReduction)
{
    // Ratio 4, In 0 dB: a square wave at -10 dBFS sits 8 dB over the -18 dB threshold, above the
    // knee, so 0.75 x 8 = 6 dB come off; colour 0 and no reduction change elsewhere.
    hosttest::Hosted h;
    h.set ("inGain", "0");
    h.set ("colour", "0");
    h.prepare();
    // Read the output where the presence lift has settled after each edge of the square wave (the
    // edges come out a latency later).
    const float a = std::pow (10.0f, -10.0f / 20.0f);
    const int latency = h.plugin->getLatencySamples();
    float settled = 0;
    h.run (1.0, [a] (int i, int) { return (i / 256) % 2 ? a : -a; },
           [&] (const juce::AudioBuffer<float>& b, int start) {
               if (start > 24000)
                   for (int i = (250 + latency) % 256; i < b.getNumSamples(); i += 256)
                       settled = (float) pxtest::worse (settled, std::abs (b.getSample (0, i)));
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
    const int latency = h.plugin->getLatencySamples(); // the input comes out this much later
    h.run (0.5, tone, [&] (const juce::AudioBuffer<float>& b, int start) {
        if (start < 512)
            return;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                mismatches += b.getSample (ch, i) != tone (start + i - latency, ch);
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

TEST (ProcessingThroughTheBundle, GainMatchHoldsTheLoudnessWhileInIsRidden)
{
    // A steady 1 kHz sine at -6 dBFS, colour 0, gain match on; In moves 12 dB, at once or ridden
    // over a second, up or down. The output's level (in 50 ms windows) stays within 2 dB of the
    // input's while In goes up and within 1 dB from 3 s after any move.
    const struct { const char* ratio; float from, to; double rideSeconds; } cases[] = {
        { "4", -6.0f, 6.0f, 0.0 },  { "20", -6.0f, 6.0f, 0.0 }, { "4", 6.0f, -6.0f, 0.0 },
        { "20", 6.0f, -6.0f, 0.0 }, { "4", -6.0f, 6.0f, 1.0 }, { "20", 6.0f, -6.0f, 1.0 },
    };
    const float amplitude = std::pow (10.0f, -6.0f / 20.0f);
    const double inputDb = 20.0 * std::log10 (amplitude / std::sqrt (2.0));
    constexpr int window = 2400;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("ratio ") + c.ratio + ", In " + juce::String (c.from) + " -> " + juce::String (c.to)
                      + (c.rideSeconds > 0 ? " ridden" : " at once"));
        hosttest::Hosted h;
        h.set ("ratio", c.ratio);
        h.set ("colour", "0");
        h.set ("gainMatch", "on");
        h.set ("inGain", juce::String (c.from));
        h.prepare();

        int played = 0;
        double sum = 0;
        int inWindow = 0;
        std::vector<double> levels; // output level of each window after the move starts, dB
        const auto sine = [&] (int i, int) { return amplitude * (float) std::sin (2.0 * hosttest::pi * 1000.0 * (played + i) / 48000.0); };
        const auto play = [&] (double seconds, bool measure) {
            h.run (seconds, sine, [&] (const juce::AudioBuffer<float>& b, int) {
                for (int i = 0; measure && i < b.getNumSamples(); ++i)
                {
                    sum += (double) b.getSample (0, i) * b.getSample (0, i);
                    if (++inWindow == window)
                    {
                        levels.push_back (10.0 * std::log10 (sum / window + 1.0e-30));
                        sum = 0;
                        inWindow = 0;
                    }
                }
            });
            played += (int) std::ceil (seconds * 48000.0 / h.block) * h.block;
        };

        play (6.0, false);
        const int rideBlocks = std::max (1, (int) (c.rideSeconds * 48000.0 / h.block));
        for (int k = 1; k <= rideBlocks; ++k)
        {
            h.set ("inGain", juce::String (c.from + (c.to - c.from) * (float) k / (float) rideBlocks, 1));
            play ((double) h.block / 48000.0, true);
        }
        play (6.0, true);

        const double moveSeconds = rideBlocks * h.block / 48000.0;
        double worstDuring = 0, worstAfter = 0;
        for (size_t w = 0; w < levels.size(); ++w)
        {
            const double t = (double) (w + 1) * window / 48000.0; // end of the window, from the move's start
            const double off = std::abs (levels[w] - inputDb);
            if (t > moveSeconds + 3.0)
                worstAfter = pxtest::worse (worstAfter, off);
            else
                worstDuring = pxtest::worse (worstDuring, off);
        }
        if (c.to > c.from)
            EXPECT_LT (worstDuring, 2.0);
        EXPECT_LT (worstAfter, 1.0);
    }
}

TEST (ProcessingThroughTheBundle, ARenderAfterAStopIsTheRenderOfANewInstance)
{
    // Material that leaves every stage busy when the host stops: loud bursts into the compressor,
    // the colour, the mix ramp, gain match and a keyed sidechain.
    const auto material = [] (int i, int ch) {
        const float burst = (i / 7000) % 2 == 0 ? 0.9f : 0.05f;
        return burst * (float) std::sin (0.013 * i * (1 + ch) + 0.3 * std::sin (0.0007 * i));
    };
    const auto key = [] (int i, int) { return (i / 5000) % 3 == 0 ? 0.8f * (float) std::sin (0.02 * i) : 0.0f; };

    const struct { const char* name; std::vector<std::pair<const char*, const char*>> settings; bool keyed; } settingsCases[] = {
        { "defaults", {}, false },
        { "coloured parallel with gain match", { { "inGain", "12" }, { "colour", "100" }, { "mix", "50" }, { "gainMatch", "on" } }, false },
        { "keyed through the high pass", { { "inGain", "6" }, { "scFilter", "300" } }, true },
    };
    const struct { const char* name; std::function<void (hosttest::Hosted&)> stop; } stops[] = {
        { "the host stops and starts processing", [] (hosttest::Hosted& h) { h.stopAndStartProcessing(); } },
        { "the host deactivates and activates", [] (hosttest::Hosted& h) { h.plugin->reset(); } },
        { "the host releases and prepares again", [] (hosttest::Hosted& h) { h.plugin->releaseResources(); h.prepare(); } },
    };

    for (const auto& c : settingsCases)
        for (const auto& s : stops)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + s.name);
            const auto make = [&] {
                auto h = std::make_unique<hosttest::Hosted>();
                if (c.keyed)
                    EXPECT_TRUE (h->setLayout (Set::stereo(), Set::stereo()));
                for (const auto& [id, value] : c.settings)
                    h->set (id, value);
                h->prepare();
                return h;
            };
            const auto render = [&] (hosttest::Hosted& h) {
                std::vector<float> out;
                h.run (1.0, material, [&] (const juce::AudioBuffer<float>& b, int) {
                    for (int ch = 0; ch < 2; ++ch)
                        out.insert (out.end(), b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
                }, c.keyed ? std::function<float (int, int)> (key) : nullptr);
                return out;
            };

            auto fresh = make();
            const auto expected = render (*fresh);

            auto used = make();
            used->run (1.3, [&] (int i, int ch) { return material (i + 12345, ch); }, {}, c.keyed ? std::function<float (int, int)> (key) : nullptr);
            s.stop (*used);
            const auto after = render (*used);

            ASSERT_EQ (after.size(), expected.size());
            size_t differing = 0, first = after.size();
            for (size_t i = 0; i < after.size(); ++i)
                if (! (after[i] == expected[i]))
                    first = std::min (first, i), ++differing;
            EXPECT_EQ (differing, 0u) << "first difference at " << first;
        }
}

TEST (ProcessingThroughTheBundle, ARenderStartsAtTheSetMixAndColour)
{
    // When the host sets the mix: before preparing, between preparing and the first block, or
    // after running at another mix and stopping. Whichever, the render starts where it is set.
    enum class When { beforePrepare, afterPrepare, afterAStop };
    const struct { const char* name; When when; } whens[] = {
        { "set before preparing", When::beforePrepare },
        { "set between preparing and the first block", When::afterPrepare },
        { "set after a stop", When::afterAStop },
    };
    const auto start = [] (hosttest::Hosted& h, When when, const char* mix) {
        if (when == When::beforePrepare)
            h.set ("mix", mix);
        h.prepare();
        if (when == When::afterAStop)
        {
            h.set ("mix", "100");
            h.run (0.5, [] (int i, int) { return 0.9f * (float) std::sin (0.07 * i); });
        }
        if (when != When::beforePrepare)
            h.set ("mix", mix);
        if (when == When::afterAStop)
            h.stopAndStartProcessing();
    };

    // Mix 0: a full-scale tone that the compressor takes 13 dB off comes out as it went in, a
    // latency later (within the filters' fraction of a sample, 0.004 here), from the first
    // millisecond on; a mix gliding in from 100 % would be off by most of the tone.
    const auto loud = [] (int i, int ch) { return 0.99f * (float) std::sin (2 * hosttest::pi * 1000.0 * i / 48000.0 + ch); };
    for (const auto& w : whens)
    {
        hosttest::Hosted h;
        h.set ("inGain", "0");
        start (h, w.when, "0");
        const int latency = h.plugin->getLatencySamples();
        double worst = 0;
        h.run (0.1, loud, [&] (const juce::AudioBuffer<float>& b, int at) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = std::max (0, 48 - at); i < b.getNumSamples(); ++i)
                    worst = pxtest::worse (worst, std::abs (b.getSample (ch, i) - loud (at + i - latency, ch)));
        });
        EXPECT_TRUE (worst <= 0.01) << "mix 0, " << w.name << ": " << worst;
    }

    // Mix 50 at colour 100 on a quiet steady tone (no reduction, so no ballistics to settle): in
    // each of the first ten cycles the tone comes out as loud as in the same cycle a second
    // later. Dry and wet differ by 2 dB here, so a mix or colour gliding in from elsewhere shows
    // by far more than the bound. (The DC blocker's start, a slow offset of the saturator's own
    // even harmonics, does not count: only the tone's own frequency is measured.)
    const auto quiet = [] (int i, int ch) { return 0.03f * (float) std::sin (2 * hosttest::pi * 1000.0 * i / 48000.0 + ch); };
    const auto toneIn = [] (const std::vector<float>& x, size_t from) {
        double c = 0, s = 0;
        for (size_t i = from; i < from + 48; ++i)
            c += x[i] * std::cos (2 * hosttest::pi * (double) i / 48.0), s += x[i] * std::sin (2 * hosttest::pi * (double) i / 48.0);
        return std::hypot (c, s);
    };
    for (const auto& w : whens)
    {
        hosttest::Hosted h;
        h.set ("inGain", "0");
        h.set ("colour", "100");
        start (h, w.when, "50");
        std::vector<float> out;
        h.run (1.2, quiet, [&] (const juce::AudioBuffer<float>& b, int) {
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
        });
        double worst = 0;
        for (size_t cycle = 1; cycle < 10; ++cycle) // from the second: the filters' onset is in the first
            worst = pxtest::worse (worst, std::abs (toneIn (out, 48 * cycle) / toneIn (out, 48 * cycle + 48000) - 1.0));
        EXPECT_LE (worst, 1.0e-3) << "mix 50, " << w.name << ": the tone's level off by this part";
    }
}

TEST (ProcessingThroughTheBundle, BypassSwitchedWhilePlayingCrossFadesBothWays)
{
    // The host's bypass parameter switched on and off again while a compressed tone plays: the
    // output fades over 8 ms each way, with no step larger than the tone's own, and is the input
    // exactly (a latency later) once the fade to bypass is over.
    hosttest::Hosted h;
    h.set ("inGain", "12");
    h.prepare();
    const auto tone = [] (int i, int ch) { return 0.5f * (float) std::sin (2 * hosttest::pi * 100.0 * i / 48000.0 + ch); };
    const int on = 48 * 512, off = 96 * 512;
    const int latency = h.plugin->getLatencySamples(); // the bypassed output is the input this much later
    std::vector<float> out, dry;
    h.run (3.0, tone, [&] (const juce::AudioBuffer<float>& b, int start) {
        for (int i = 0; i < b.getNumSamples(); ++i)
            out.push_back (b.getSample (0, i)), dry.push_back (tone (start + i - latency, 0));
        const int next = start + b.getNumSamples();
        if (next == on || next == off)
            h.set ("bypass", next == on ? "on" : "off");
    });
    for (const auto& [at, switchedOn] : { std::pair { on, true }, std::pair { off, false } })
    {
        const auto fade = pxtest::measureBypassFade (out, dry, (size_t) at, switchedOn);
        EXPECT_TRUE (fade.clickFree()) << (switchedOn ? "on: " : "off: ") << fade.largestStep
                                                             << " against the signal's " << fade.signalsOwnStep;
        if (switchedOn)
            EXPECT_NEAR ((double) (fade.settledAt - (size_t) at), 0.008 * 48000, 2.0) << "the input exactly, from";
        else
            EXPECT_EQ (fade.settledAt, (size_t) at) << "processed from the first sample on";
    }
}

TEST (GainMatchThroughTheBundle, SoundsTheSameAtEveryBlockSize)
{
    // The demo loop, three times over, with gain match on: rendered in blocks of 16, 64, 2048
    // and 8192 frames, and in blocks whose length changes from one call to the next, every 50 ms
    // window is within 0.01 dB of the render in blocks of 512.
    const auto loop = drumloop::demoLoop (48000.0);
    const int length = 3 * loop.getNumSamples();
    const auto render = [&] (const std::vector<int>& sizes) {
        hosttest::Hosted h (48000.0, 8192);
        h.set ("gainMatch", "on");
        h.set ("inGain", "6");
        h.prepare();
        juce::AudioBuffer<float> out (2, length), b (2, 8192);
        juce::MidiBuffer midi;
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = std::min (sizes[(size_t) k % sizes.size()], length - start);
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    view.setSample (ch, i, loop.getSample (ch, (start + i) % loop.getNumSamples()));
            h.plugin->processBlock (view, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, view, ch, 0, n);
            start += n;
        }
        return out;
    };
    const auto windowsDb = [] (const juce::AudioBuffer<float>& b) {
        std::vector<double> db;
        constexpr int window = 2400; // 50 ms
        for (int at = 0; at + window <= b.getNumSamples(); at += window)
        {
            double sum = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < window; ++i)
                    sum += (double) b.getSample (ch, at + i) * b.getSample (ch, at + i);
            db.push_back (10.0 * std::log10 (sum / (2.0 * window) + 1e-20));
        }
        return db;
    };
    const auto reference = windowsDb (render ({ 512 }));
    const std::pair<const char*, std::vector<int>> cases[] = {
        { "16", { 16 } }, { "64", { 64 } }, { "2048", { 2048 } }, { "8192", { 8192 } },
        { "varying", { 512, 17, 1024, 3, 256, 4000, 64, 1 } },
    };
    for (const auto& [name, sizes] : cases)
    {
        const auto windows = windowsDb (render (sizes));
        ASSERT_EQ (windows.size(), reference.size());
        double worst = 0.0;
        for (size_t w = 0; w < windows.size(); ++w)
            worst = pxtest::worse (worst, std::abs (windows[w] - reference[w]));
        EXPECT_LE (worst, 0.01) << "blocks of " << name << ": worst 50 ms window, dB";
        std::printf ("gain match, blocks of %s: worst 50 ms window %.4f dB from blocks of 512\n", name, worst);
    }
}
