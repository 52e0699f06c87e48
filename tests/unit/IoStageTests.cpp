#include "TestSignals.h"
#include "family/dsp/Decibels.h"

#include <gtest/gtest.h>

namespace
{
/** An I/O stage on its own, with parameter values the test sets directly. */
struct Io
{
    explicit Io (float inDb = 0.0f, float outDb = 0.0f, double rate = 48000.0)
    {
        inGain = inDb;
        outGain = outDb;
        // The stage is handed the addresses of these members, so a test changes a parameter by
        // storing to the member. The gains are set before prepare, which lets the first block
        // start from them without a ramp.
        stage.connect (&inGain, &outGain, &match, &bypass, &monitoring);
        stage.prepare (rate, false);
    }

    /** One block through the stage, with `between` standing for the compressor. */
    void block (juce::AudioBuffer<float>& b, float between = 1.0f)
    {
        // Read once, so the full-bypass check and the output phase act on the same value within a
        // block.
        const bool bypassOn = bypass.load() > 0.5f;
        // Has to come before the input phase, which works in place and would overwrite the dry
        // signal.
        stage.storeDry (b);
        if (stage.isFullyBypassed (bypassOn))
        {
            stage.bypassedBlock (b);
            return;
        }
        stage.inputPhase (b);
        stage.feedMeter (stage.input, b);
        b.applyGain (between);
        stage.outputPhase (b, bypassOn);
        stage.feedMeter (stage.output, b);
        stage.publishMatch();
    }

    // Refills the buffer for each block with f offset by the block's start, so the signal runs on
    // across blocks. The length assumes 48 kHz and rounds up to whole blocks of 480: 0.1 s is 4800
    // samples, or 10 blocks.
    void run (double seconds, const std::function<float (int, int)>& f, float between = 1.0f, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, 480);
        for (int start = 0; start < (int) (seconds * 48000); start += 480)
        {
            pxtest::fill (b, f, start);
            block (b, between);
        }
    }

    std::atomic<float> inGain, outGain, match { 0.0f }, bypass { 0.0f };
    float monitoring = 0.0f;
    family::IoStage stage;
};

// Not random: a product of two sines that depends only on sample index and channel, so the same
// stretch comes out identical however it is cut into blocks.
const auto noise = [] (int i, int ch) { return 0.3f * (float) std::sin (i * 0.37 + ch) * (float) std::sin (i * 0.0123); };
} // namespace

TEST (IoStage, UnityGainsAreBitTransparent)
{
    Io io;
    juce::AudioBuffer<float> b (2, 480);
    for (int k = 0; k < 10; ++k)
    {
        pxtest::fill (b, noise, k * 480);
        juce::AudioBuffer<float> in (b);
        io.block (b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i));
    }
}

TEST (IoStage, GainChangeRampsWithinOneBlockThenHolds)
{
    Io io (-6.0f);
    juce::AudioBuffer<float> b (2, 480);
    const float from = family::gainFromDb (-6.0f);
    io.inGain = 0.0f;
    pxtest::fill (b, [] (int, int) { return 1.0f; });
    io.stage.inputPhase (b);
    // The ramp aims at the target for the sample after the block. From -6 dB (0.501) to 1.0 the
    // step is about 0.00104, so sample 0 still has the old gain and sample 479 is one step short
    // of 1.
    const float step = (1.0f - from) / 480.0f;
    EXPECT_FLOAT_EQ (b.getSample (0, 0), from);
    EXPECT_NEAR (b.getSample (1, 240), from + 240 * step, 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, 479), 1.0f - step, 1.0e-5f);
    pxtest::fill (b, [] (int, int) { return 1.0f; });
    io.stage.inputPhase (b);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (b.getSample (0, i), 1.0f);
}

TEST (IoStage, GainMatchConvergesHoldsAndClamps)
{
    Io io;
    io.match = 1.0f;
    io.run (8.0, noise, 0.5f);                         // the "compressor" takes 6.02 dB off
    EXPECT_NEAR (io.stage.matchDb, 6.02f, 0.1f);
    EXPECT_NEAR (io.stage.matchShownDb.load(), io.stage.matchDb, 1.0e-6f);

    const float held = io.stage.matchDb;
    io.run (2.0, [] (int, int) { return 0.0f; }, 0.5f); // silence holds the correction
    EXPECT_EQ (io.stage.matchDb, held);

    Io loud;
    loud.match = 1.0f;
    loud.run (10.0, noise, 0.001f);                    // 60 dB off: held at +24
    EXPECT_NEAR (loud.stage.matchDb, 24.0f, 1.0e-3f);

    // The other limit: a gain of 1000 is 60 dB up, and the correction stops at -24.
    Io quiet;
    quiet.match = 1.0f;
    quiet.run (10.0, noise, 1000.0f);
    EXPECT_NEAR (quiet.stage.matchDb, -24.0f, 1.0e-3f);
}

TEST (IoStage, MonitoringSuppressesTheCorrectionButNotTheEstimate)
{
    Io io;
    io.match = 1.0f;
    io.monitoring = 1.0f;
    juce::AudioBuffer<float> b (2, 480);
    for (int k = 0; k < 500; ++k)
    {
        pxtest::fill (b, noise, k * 480);
        juce::AudioBuffer<float> in (b);
        io.block (b, 0.5f);
        // Only the last block is compared, after 5 s, when the estimate has settled near 6 dB. A
        // correction that leaked through would bring the halved signal back to about full level.
        if (k == 499)
        {
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ (b.getSample (0, i), in.getSample (0, i) * 0.5f);
        }
    }
    EXPECT_NEAR (io.stage.matchDb, 6.02f, 0.1f);
    EXPECT_EQ (io.stage.matchShownDb.load(), 0.0f);
}

TEST (IoStage, BypassCrossFadesInEightMillisecondsBothWays)
{
    Io io;
    const auto ones = [] (int, int) { return 1.0f; };
    io.run (0.1, ones, 0.5f);
    // Eight milliseconds at 48 kHz are 384 samples. Sample 191 is the 192nd step, so the mix is
    // 0.5 and the output 0.5 + 0.5 × 0.5 = 0.75; sample 383 completes the fade and must be exactly
    // dry.
    io.bypass = 1.0f;

    juce::AudioBuffer<float> b (2, 480);
    pxtest::fill (b, ones);
    io.block (b, 0.5f);
    // 384 samples of fade from the processed 0.5 to the dry 1.0.
    EXPECT_NEAR (b.getSample (0, 191), 0.75f, 1.0e-3f);
    EXPECT_LT (b.getSample (0, 382), 1.0f);
    EXPECT_EQ (b.getSample (0, 383), 1.0f);
    EXPECT_EQ (b.getSample (1, 479), 1.0f);
    EXPECT_TRUE (io.stage.isFullyBypassed (true));

    // Fully bypassed: the block is the input, sample for sample.
    pxtest::fill (b, noise);
    juce::AudioBuffer<float> in (b);
    io.block (b, 0.5f);
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (b.getSample (0, i), in.getSample (0, i));

    // Released: back to the processed signal over 384 samples.
    io.bypass = 0.0f;
    pxtest::fill (b, ones);
    io.block (b, 0.5f);
    EXPECT_NEAR (b.getSample (0, 191), 0.75f, 1.0e-3f);
    EXPECT_EQ (b.getSample (0, 383), 0.5f);
}

TEST (IoStage, BypassReversalMidFadeTurnsBackFromWhereItStands)
{
    Io io;
    io.bypass = 1.0f;
    juce::AudioBuffer<float> b (2, 96);
    pxtest::fill (b, [] (int, int) { return 1.0f; });
    // Starts the fade from fully processed. A block of 96 samples covers 96/384 = 0.25 of it, so
    // the switch is released a quarter of the way in.
    io.stage.bypassMix = 0.0f;
    io.block (b, 0.5f);
    const float reached = io.stage.bypassMix;
    EXPECT_NEAR (reached, 0.25f, 1.0e-4f);
    io.bypass = 0.0f;
    pxtest::fill (b, [] (int, int) { return 1.0f; });
    io.block (b, 0.5f);
    EXPECT_NEAR (io.stage.bypassMix, 0.0f, 1.0e-6f);
    // The mix steps before the first sample is written: 0.25 - 1/384 is about 0.247, giving 0.624.
    // A fade restarted from either end would jump here.
    EXPECT_NEAR (b.getSample (0, 0), 0.5f + 0.5f * (reached - 1.0f / 384.0f), 1.0e-4f);
}

TEST (IoStage, PreparedWhileBypassedStartsFullyBypassed)
{
    Io io;
    io.bypass = 1.0f;
    // The constructor prepared the stage with bypass off; preparing again with it on must place
    // the mix at its end, with no fade to run.
    io.stage.prepare (48000.0, false);
    EXPECT_TRUE (io.stage.isFullyBypassed (true));
}

TEST (IoStage, MonoBusUsesOneRingOneWeighedChannelOneTapChannel)
{
    Io io;
    // Half a second is far more than 100 samples, so index 100 of the first ring has been written,
    // while the second channel's ring, peak and filter state must still hold their zeros.
    io.run (0.5, [] (int, int) { return 0.25f; }, 1.0f, 1);
    EXPECT_EQ (io.stage.input.channels, 1);
    EXPECT_EQ (io.stage.output.channels, 1);
    EXPECT_EQ (io.stage.input.peak[1].load(), 0.0f);
    EXPECT_EQ (io.stage.dryRing[1][100], 0.0f);
    EXPECT_EQ (io.stage.dryRing[0][100], 0.25f);
    EXPECT_EQ (io.stage.inWeigher.sections[0].s1[1], 0.0);
}

TEST (IoStage, ProcessorBypassFreezesTheCompressorAndShowsTheInputOnBothTaps)
{
    pxtest::Prepared s;
    pxtest::setPlain (s.p, "inGain", 12.0f);
    s.prepare();
    s.run (0.5, pxtest::sine (200.0, 48000.0, 0.5f));
    pxtest::setPlain (s.p, "bypass", 1.0f);
    // Runs well past the 8 ms fade, so the values saved next belong to the fully bypassed state.
    s.run (0.05, pxtest::sine (200.0, 48000.0, 0.5f));
    const float gr = s.p.engine.compressor.grDb;
    const int blocks = s.p.blockCounter.load();

    // Clears the peaks held from earlier blocks, so the readings below come from this one block.
    // The input tap must show the level without the 12 dB of input gain.
    s.p.io.input.peak[0].exchange (0.0f);
    s.p.io.output.peak[0].exchange (0.0f);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    pxtest::fill (b, pxtest::sine (200.0, 48000.0, 0.5f));
    juce::AudioBuffer<float> in (b);
    s.p.processBlock (b, midi);
    // Bypassed, the output is the input a latency later, as the processed signal would be.
    const int latency = s.p.getLatencySamples();
    ASSERT_GT (latency, 0);
    // The first samples of the block are the tail of the previous one, so the comparison starts
    // one latency in.
    for (int i = latency; i < 512; ++i)
        ASSERT_EQ (b.getSample (1, i), in.getSample (1, i - latency));
    EXPECT_EQ (s.p.engine.compressor.grDb, gr);
    EXPECT_EQ (s.p.blockCounter.load(), blocks);
    EXPECT_EQ (s.p.io.input.peak[0].load(), in.getMagnitude (0, 0, 512));
    EXPECT_EQ (s.p.io.output.peak[0].load(), b.getMagnitude (0, 0, 512));
}

TEST (IoStage, GainMatchRendersTheSameBitsWhateverTheHostsBlocks)
{
    // A "compressor" whose reduction steps (so the correction keeps moving within hops), on a
    // mono and a stereo bus, cut into blocks of many lengths, some shorter than a hop and some
    // not a multiple of it: every cut must give the bits of blocks of one hop.
    const auto render = [] (int channels, const std::vector<int>& lengths) {
        Io io;
        io.match = 1.0f;
        const int total = 48000;
        std::vector<float> out;
        juce::AudioBuffer<float> b (channels, 4096);
        for (int start = 0, k = 0; start < total; ++k)
        {
            const int n = std::min (lengths[(size_t) k % lengths.size()], total - start);
            // Keeps the allocation made for 4096 samples and only changes the visible length.
            b.setSize (channels, n, false, false, true);
            pxtest::fill (b, noise, start);
            io.stage.storeDry (b);
            io.stage.inputPhase (b);
            // The gain alternates between 0.25 and 0.75 every 3000 samples of absolute position,
            // not of block position, so each cut meets the same steps: sample 2999 gets 0.25 and
            // sample 3000 gets 0.75.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (ch, i, b.getSample (ch, i) * (0.25f + 0.5f * (float) (((start + i) / 3000) % 2)));
            io.stage.outputPhase (b, false);
            // Stored sample by sample with the channels interleaved, so an index means the same
            // moment and channel for every cut.
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    out.push_back (b.getSample (ch, i));
            start += n;
        }
        // Guards against an empty pass: with a correction that stayed at zero, all cuts would
        // agree trivially.
        EXPECT_GT (io.stage.matchDb, 3.0f);   // the correction did move
        return out;
    };
    for (const int channels : { 1, 2 })
    {
        const auto hops = render (channels, { family::IoStage::matchHop });
        for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 16 }, { 17, 5, 100 }, { 500 }, { 4096, 3 } })
        {
            const auto cut = render (channels, lengths);
            ASSERT_EQ (cut.size(), hops.size());
            size_t differing = 0;
            float largest = 0.0f;
            // Compares bytes, not values, so 0.0 and -0.0 count as different. Differences are
            // counted and reported once per cut instead of stopping at the first.
            for (size_t i = 0; i < cut.size(); ++i)
                if (std::memcmp (&cut[i], &hops[i], sizeof (float)) != 0)
                {
                    ++differing;
                    largest = std::max (largest, std::abs (cut[i] - hops[i]));
                }
            EXPECT_EQ (differing, 0u) << channels << " channels, blocks of " << lengths[0] << "...: the largest difference "
                                      << largest;
        }
    }
}
