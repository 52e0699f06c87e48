#include "TestSignals.h"
#include "family/dsp/Decibels.h"

#include <gtest/gtest.h>

namespace
{
struct Stage
{
    Stage()
    {
        // The stage reads its settings through these pointers, so they are set before it is
        // prepared or asked for a key.
        s.scFilterValue = &cutoff;
        s.scListenValue = &listen;
        s.deltaValue = &delta;
        s.prepare (48000.0, 512);
    }

    /** Main stereo channels then `sc` sidechain channels filled with `value` (or a sine). */
    juce::AudioBuffer<float> buffer (int sc, float value, int samples = 256)
    {
        juce::AudioBuffer<float> b (2 + sc, samples);
        b.clear();
        // The main channels stay at zero and the channel number shifts the phase, so a key taken
        // from the wrong channel would not match.
        for (int ch = 2; ch < 2 + sc; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, value * (float) std::sin (0.05 * i + ch));
        return b;
    }

    // Declared before s, so they are destroyed after it and its pointers stay valid for its whole
    // life.
    std::atomic<float> cutoff { 20.0f }, listen { 0.0f }, delta { 0.0f };
    family::SidechainStage s;
};
} // namespace

TEST (Sidechain, SilentSidechainIsAbsentUntilItHasCarriedSignal)
{
    Stage t;
    EXPECT_FALSE (t.s.prepareKey (t.buffer (2, 0.0f), 2, 2, 0.0f));
    EXPECT_FALSE (t.s.prepareKey (t.buffer (2, 0.9e-7f), 2, 2, 0.0f));
    EXPECT_FALSE (t.s.sidechainSeen);
    EXPECT_FALSE (t.s.prepareKey (t.buffer (0, 1.0f), 2, 0, 0.0f));       // no sidechain channels
    EXPECT_TRUE (t.s.prepareKey (t.buffer (2, 0.5f), 2, 2, 0.0f));
    EXPECT_TRUE (t.s.sidechainSeen);
    EXPECT_TRUE (t.s.prepareKey (t.buffer (2, 0.0f), 2, 2, 0.0f));        // silent, but seen
    EXPECT_TRUE (t.s.isActive());

    // Longer than the key holds: keyed from the main input, and seen does not change.
    Stage u;
    EXPECT_FALSE (u.s.prepareKey (u.buffer (2, 0.5f, 5000), 2, 2, 0.0f));
    EXPECT_FALSE (u.s.sidechainSeen);

    // The sidechain goes away (its bus switched off, its ports disconnected): nothing keys, and
    // when it comes back silent it waits for signal again, as a new one does.
    EXPECT_FALSE (t.s.prepareKey (t.buffer (0, 0.0f), 2, 0, 0.0f));
    EXPECT_FALSE (t.s.isActive());
    EXPECT_FALSE (t.s.prepareKey (t.buffer (2, 0.0f), 2, 2, 0.0f));
    EXPECT_TRUE (t.s.prepareKey (t.buffer (2, 0.5f), 2, 2, 0.0f));

    t.s.prepare (48000.0, 512);
    EXPECT_FALSE (t.s.sidechainSeen);
    EXPECT_FALSE (t.s.isActive());
}

TEST (Sidechain, HighPassOffAtTwentyAndTwentyOneOnAtTwentyTwo)
{
    const struct { float cutoff; bool filtered; } cases[] = { { 20.0f, false }, { 21.0f, false }, { 22.0f, true }, { 500.0f, true } };
    for (const auto& c : cases)
    {
        Stage t;
        t.cutoff = c.cutoff;
        auto b = t.buffer (2, 0.5f);
        ASSERT_TRUE (t.s.prepareKey (b, 2, 2, 6.0f));
        const float g = family::gainFromDb (6.0f);
        bool same = true;
        // Unfiltered, the key is just the sidechain sample times the gain, so exact equality
        // holds; one filtered sample that differs is enough to clear the flag.
        for (int i = 0; i < 256; ++i)
            same &= t.s.key.getSample (0, i) == b.getSample (2, i) * g && t.s.key.getSample (1, i) == b.getSample (3, i) * g;
        EXPECT_EQ (same, ! c.filtered) << c.cutoff;
        if (! c.filtered)
        {
            EXPECT_EQ (t.s.state[0][0], 0.0f);
        }
    }
}

TEST (Sidechain, DesignClampsAndRedesignsOnlyBeyondATolerance)
{
    Stage a, b;
    // 5000 must give the coefficients of 1000, and 3 those of 20: the cutoff is clamped to 20 to
    // 1000 Hz.
    a.s.design (5000.0f);
    b.s.design (1000.0f);
    EXPECT_EQ (a.s.b0, b.s.b0);
    EXPECT_EQ (a.s.a1, b.s.a1);
    a.s.design (3.0f);
    b.s.design (20.0f);
    EXPECT_EQ (a.s.b0, b.s.b0);
    EXPECT_EQ (a.s.a2, b.s.a2);

    Stage t;
    t.cutoff = 100.0f;
    t.s.prepareKey (t.buffer (2, 0.5f), 2, 2, 0.0f);
    const float b0 = t.s.b0;
    // A move of 0.005 Hz keeps the old design and leaves lastCutoff at 100; the later move to
    // 100.02 is measured from there and does redesign.
    t.cutoff = 100.005f;
    t.s.prepareKey (t.buffer (2, 0.5f), 2, 2, 0.0f);
    EXPECT_EQ (t.s.lastCutoff, 100.0f);
    EXPECT_EQ (t.s.b0, b0);
    t.cutoff = 100.02f;
    t.s.prepareKey (t.buffer (2, 0.5f), 2, 2, 0.0f);
    EXPECT_EQ (t.s.lastCutoff, 100.02f);
}

TEST (Sidechain, MonoSidechainFeedsBothKeysAndWideOnesUseTheFirstTwo)
{
    Stage t;
    t.cutoff = 200.0f;
    ASSERT_TRUE (t.s.prepareKey (t.buffer (1, 0.5f), 2, 1, 0.0f));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (t.s.key.getSample (0, i), t.s.key.getSample (1, i));

    Stage w;
    // Sidechain channels at indices 2 to 5; the second key must come from index 3, untouched
    // because the filter is off and the gain is 0 dB.
    auto b = w.buffer (4, 0.5f);
    ASSERT_TRUE (w.s.prepareKey (b, 2, 4, 0.0f));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (w.s.key.getSample (1, i), b.getSample (3, i));
}

TEST (Sidechain, KeysTheCompressorAndListenWinsOverDelta)
{
    pxtest::Prepared s (48000.0, 512, 2, 2);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    pxtest::setPlain (s.p, "scListen", 1.0f);
    pxtest::setPlain (s.p, "delta", 1.0f);
    s.prepare();

    juce::AudioBuffer<float> b (4, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        // The main signal peaks at 0.001 (-60 dB) while the key is a 0.9 square wave flipping
        // every 20 samples, so gain reduction above 10 dB can only come from the key.
        pxtest::fill (b, [] (int i, int ch) { return ch < 2 ? 0.001f * (float) std::sin (0.01 * i) : ((i / 20) % 2 ? 0.9f : -0.9f); }, block * 512);
        s.p.processBlock (b, midi);
    }
    EXPECT_TRUE (s.p.sidechain.isActive());
    EXPECT_GT (s.p.history.grNow.load(), 10.0f);   // the loud key compresses the quiet main signal
    EXPECT_EQ (s.p.monitoring, 1.0f);
    // The output is the key: the sidechain after In gain (0 dB) with the HP off, as late as the
    // processed signal would come out.
    const int latency = s.p.getLatencySamples();
    ASSERT_GT (latency, 0);
    // The first samples of the output belong to the previous block, so comparison starts at the
    // latency. It relies on processBlock leaving the sidechain channels 2 and 3 as they were
    // filled.
    for (int i = latency; i < 512; ++i)
    {
        ASSERT_EQ (b.getSample (0, i), b.getSample (2, i - latency));
        ASSERT_EQ (b.getSample (1, i), b.getSample (3, i - latency));
    }
}

TEST (Sidechain, ListenWithoutAKeyDoesNothing)
{
    pxtest::Prepared s (48000.0, 512, 2, 2);
    pxtest::setPlain (s.p, "scListen", 1.0f);
    s.prepare();
    juce::AudioBuffer<float> b (4, 512);
    juce::MidiBuffer midi;
    // The sidechain bus is enabled but silent, so listening must fall back to the main signal
    // instead of muting the output.
    pxtest::fill (b, [] (int, int ch) { return ch < 2 ? 0.001f : 0.0f; });
    s.p.processBlock (b, midi);
    EXPECT_FALSE (s.p.sidechain.isActive());
    EXPECT_EQ (s.p.monitoring, 0.0f);
    EXPECT_GT (b.getSample (0, 100), 0.0f);
}

TEST (Sidechain, ListenPlaysTheKeyLateAcrossBlocksWhereItDidNotKey)
{
    // Short blocks and a key that comes and goes: each keyed block plays the key as one long
    // stream would, `listenDelay` samples late, with silence for the samples that were not keyed;
    // a block that is not keyed keeps its own signal.
    Stage t;
    t.listen = 1.0f;
    constexpr int delay = 5;
    t.s.listenDelay = delay;
    const struct { int samples; bool keyed; } blocks[] = { { 8, true }, { 3, false }, { 2, true }, { 4, false }, { 1, false },
                                                           { 6, true }, { 20, false }, { 3, true }, { 16, true } };
    std::vector<float> stream[2];   // the key sample by sample, 0 where it did not key
    int done = 0;
    for (const auto& block : blocks)
    {
        juce::AudioBuffer<float> b (4, block.samples);
        for (int i = 0; i < block.samples; ++i)
            for (int ch = 0; ch < 4; ++ch)
                b.setSample (ch, i, ch < 2 ? 7.0f : (ch == 2 ? 1.0f : -1.0f) * (0.1f + 0.001f * (float) (done + i)));
        ASSERT_EQ (t.s.prepareKey (b, 2, block.keyed ? 2 : 0, 0.0f), block.keyed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.samples; ++i)
                stream[ch].push_back (block.keyed ? b.getSample (2 + ch, i) : 0.0f);
        t.s.applyListen (b, 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.samples; ++i)
            {
                const int from = done + i - delay;
                const float expected = ! block.keyed ? 7.0f : (from >= 0 ? stream[ch][(size_t) from] : 0.0f);
                ASSERT_EQ (b.getSample (ch, i), expected) << "sample " << done + i << ", channel " << ch;
            }
        done += block.samples;
    }
}
