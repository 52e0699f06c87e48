#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
struct Tap
{
    Tap() { stage.prepare (48000.0, false); }

    void feed (const std::vector<float>& samples, bool truePeak = false)
    {
        stage.truePeakMode = truePeak;
        juce::AudioBuffer<float> b (1, (int) samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            b.setSample (0, (int) i, samples[i]);
        stage.feedMeter (tap, b);
    }

    family::IoStage stage;
    family::MeterTap tap;
    const family::MeterTapReader reader { tap }; // the test reads the tap as a meter does
};
} // namespace

TEST (MeterTap, ClipRules)
{
    const struct { const char* name; std::vector<float> samples; bool truePeak; bool clips; } cases[] = {
        { "over full scale at once", { 0.1f, 1.0001f }, false, true },
        { "two at full scale", { 1.0f, -1.0f, 0.2f }, false, false },
        { "three at full scale", { 1.0f, -1.0f, 1.0f }, false, true },
        { "three at 0.9995", { 0.9995f, 0.9995f, -0.9995f }, false, true },
        { "run reset by a quieter sample", { 0.9995f, 0.9995f, 0.5f, 0.9995f, 0.9995f }, false, false },
        { "true peak looks at samples only", { 0.99f, -0.99f, 0.99f, -0.99f, 0.99f, -0.99f }, true, false },
    };
    for (const auto& c : cases)
    {
        Tap t;
        t.feed (c.samples, c.truePeak);
        EXPECT_EQ (t.tap.clipped.load(), c.clips) << c.name;
    }

    Tap split; // a run continues across blocks
    split.feed ({ 0.1f, 1.0f, 1.0f });
    split.feed ({ 1.0f });
    EXPECT_TRUE (split.tap.clipped.load());
}

TEST (MeterTap, QuarterRateSineAtFortyFiveDegrees)
{
    std::vector<float> x;
    for (int i = 0; i < 256; ++i)
        x.push_back ((float) std::sin (pxtest::pi / 2 * i + pxtest::pi / 4));

    Tap sample, truePeak;
    sample.feed (x, false);
    truePeak.feed (x, true);
    EXPECT_NEAR (sample.tap.peak[0].load(), 0.7071f, 1.0e-3f);
    EXPECT_NEAR (truePeak.tap.peak[0].load(), 1.0f, 0.02f);
}

TEST (MeterTap, TruePeakNeverBelowSamplePeakAndPhasesHaveUnityGain)
{
    juce::Random random (7);
    Tap t;
    for (int block = 0; block < 50; ++block)
    {
        std::vector<float> x;
        for (int i = 0; i < 64; ++i)
            x.push_back (random.nextFloat() * 2.0f - 1.0f);
        float samplePeak = 0;
        for (float v : x)
            samplePeak = std::max (samplePeak, std::abs (v));
        t.tap.peak[0] = 0.0f;
        t.feed (x, true);
        ASSERT_GE (t.tap.peak[0].load(), samplePeak);
    }

    family::TruePeak tp;
    for (int i = 0; i < 32; ++i)
        tp.push (0.5f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (tp.phaseOutput (k), 0.5f, 1.0e-6f) << k;
}

TEST (MeterTap, SumsSamplesAndChannelLessBuffers)
{
    Tap t;
    t.feed ({ 0.5f, -0.5f, 0.25f });
    EXPECT_EQ (t.tap.samples.load(), 3);
    EXPECT_FLOAT_EQ (t.tap.sumSquares[0].load(), 0.5625f);
    EXPECT_EQ (t.tap.channels, 1);
    EXPECT_EQ (t.tap.peak[1].load(), 0.0f);

    juce::AudioBuffer<float> none (0, 100);
    t.stage.feedMeter (t.tap, none);
    EXPECT_EQ (t.tap.samples.load(), 103);
    EXPECT_EQ (t.tap.channels, 0);
    EXPECT_FLOAT_EQ (t.tap.peak[0].load(), 0.5f);

    // The reader empties the tap with exchanges.
    EXPECT_EQ (t.tap.samples.exchange (0), 103);
    EXPECT_EQ (t.tap.samples.load(), 0);
}

TEST (MeterTap, SampleCountStopsAtItsLargestValueWhileNoMeterEmptiesIt)
{
    // Half a day at 48 kHz with no editor open; the count must neither wrap nor overflow.
    constexpr int most = std::numeric_limits<int>::max();
    const struct { int before; int expected; } cases[] = {
        { most - 4, most - 1 }, { most - 3, most }, { most - 2, most }, { most, most },
    };
    for (const auto& c : cases)
    {
        Tap t;
        t.tap.samples = c.before;
        t.feed ({ 0.1f, 0.1f, 0.1f });
        EXPECT_EQ (t.tap.samples.load(), c.expected) << c.before;
        t.feed ({ 0.1f });
        EXPECT_GT (t.tap.samples.load(), 0);
    }
}

TEST (MeterTap, BlockInterpolationEqualsSampleBySample)
{
    juce::Random random (11);
    family::TruePeak one, many;
    for (int size : { 1, 3, 4, 64, 65, 200, 513 })
    {
        std::vector<float> x ((size_t) size);
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;

        float expected = 0;
        for (float v : x)
            expected = std::max (expected, one.push (v));
        float peak = 0;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        EXPECT_EQ (std::max (peak, many.pushBlock (x.data(), size)), expected) << size;
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (many.phaseOutput (k), one.phaseOutput (k));
    }
}

TEST (MeterTap, SkippedInterpolationNeverChangesAReading)
{
    // The tap skips interpolating a block whose interpolated peaks could not exceed what it
    // already holds for the next reading. Readings taken every block, every few blocks and only
    // at the end must equal those of a tap that interpolates every sample (the sample-by-sample
    // form). The signals: a quarter-rate sine at 45 degrees (peaks between the samples 3 dB over
    // them), decaying hits with inter-sample overs, a loud burst after quiet, and noise.
    constexpr double pi = 3.14159265358979323846;
    const struct { const char* name; std::function<float (int)> at; } signals[] = {
        { "quarter-rate sine", [] (int i) { return 0.7f * (float) std::sin (pi / 2.0 * i + pi / 4.0); } },
        { "decaying hits", [] (int i) {
              const int since = i % 3000;
              return (float) (std::exp (-since / 400.0) * std::sin (0.9 * i + 0.3 * (i / 3000)) * (1.0 - 0.1 * ((i / 3000) % 4)));
          } },
        { "burst after quiet", [] (int i) { return i < 5000 ? 0.01f : (float) std::sin (pi / 2.0 * i + pi / 4.0); } },
        { "noise", [] (int i) { return (float) std::sin (i * 12.9898) * 0.5f + (float) std::sin (i * 78.233) * 0.4f; } },
    };
    for (const auto& signal : signals)
        for (const int block : { 16, 61, 512 })
            for (const int readEvery : { 1, 3, 0 })
            {
                SCOPED_TRACE (std::string (signal.name) + ", blocks of " + std::to_string (block) + ", read every "
                              + std::to_string (readEvery));
                Tap tap;
                family::TruePeak reference;
                float expected = 0.0f;
                int blocks = 0;
                for (int start = 0; start + block <= 12000; start += block, ++blocks)
                {
                    std::vector<float> x ((size_t) block);
                    for (int i = 0; i < block; ++i)
                    {
                        x[(size_t) i] = signal.at (start + i);
                        expected = std::max (expected, reference.push (x[(size_t) i]));
                    }
                    tap.feed (x, true);
                    if (readEvery > 0 && blocks % readEvery == readEvery - 1)
                    {
                        ASSERT_EQ (tap.tap.peak[0].exchange (0.0f), expected) << "block " << blocks;
                        expected = 0.0f;
                    }
                }
                EXPECT_EQ (tap.tap.peak[0].exchange (0.0f), expected);
            }
}

TEST (MeterTap, WithNoMeterReadingTheInterpolatorsOnlyKeepTheirHistory)
{
    // A quarter-rate sine at 45 degrees peaks 3 dB over its samples between them. With no meter
    // reading the tap (the editor closed) the tap holds the sample peaks alone; once a meter
    // reads, every reading is the interpolated peak again, from history kept all along.
    constexpr double pi = 3.14159265358979323846;
    const auto at = [] (int i) { return 0.7f * (float) std::sin (pi / 2.0 * i + pi / 4.0); };
    family::IoStage stage;
    stage.prepare (48000.0, true);
    family::MeterTap tap;
    family::TruePeak reference;
    juce::AudioBuffer<float> b (1, 64);
    const auto feed = [&] (int block) {
        float expected = 0.0f;
        for (int i = 0; i < 64; ++i)
        {
            b.setSample (0, i, at (block * 64 + i));
            expected = std::max (expected, reference.push (b.getSample (0, i)));
        }
        stage.feedMeter (tap, b);
        return expected;
    };

    for (int block = 0; block < 20; ++block)
        feed (block);
    EXPECT_EQ (tap.peak[0].exchange (0.0f), b.getMagnitude (0, 0, 64)) << "no meter: sample peaks";

    const family::MeterTapReader meter (tap);
    for (int block = 20; block < 40; ++block)
    {
        const float expected = feed (block);
        ASSERT_EQ (tap.peak[0].exchange (0.0f), expected) << "block " << block;
        EXPECT_GT (expected, 0.69f);
    }
}
