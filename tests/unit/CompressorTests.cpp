/*
 * Checks the compressor's level detector, static curve and attack and release against numbers
 * worked out by hand, closed formulas and a double-precision model. Most tests build a processor,
 * set parameters before preparing it, push blocks through it, then read the compressor's state or
 * the history columns. A few call the curve or the configuration directly, with no audio. The last
 * test runs the model beside the engine, sample by sample, in two block sizes. Tests that leave
 * the input gain alone count on its -6 dB default; those that compare with the threshold set it to
 * 0 dB.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>
#include "Worst.h"

using pxtest::Prepared;

// The attack coefficient is exp(-1 / (attack seconds x rate)): 120 us at 48 kHz is 5.76 samples.
// Ratio index 4 stretches the attack by 1.4, giving 8.064. A history column is 20 ms long but at
// least 64 samples, which is why 1 kHz expects 64 and not 20.
TEST (Compressor, ConstantsAtCommonRates)
{
    const struct { double rate; float ratio; float attack, release; float attackCoeff; int columnLength; } cases[] = {
        { 48000.0, 0, 120, 250, std::exp (-1.0f / 5.76f), 960 },
        { 44100.0, 0, 120, 250, std::exp (-1.0f / (120e-6f * 44100.0f)), 882 },
        { 48000.0, 4, 120, 250, std::exp (-1.0f / 8.064f), 960 },
        { 96000.0, 1, 800, 50, std::exp (-1.0f / (800e-6f * 96000.0f)), 1920 },
        { 1000.0, 0, 120, 250, std::exp (-1.0f / (120e-6f * 1000.0f)), 64 },
    };

    for (const auto& c : cases)
    {
        Prepared s (c.rate);
        s.prepare();
        s.p.engine.compressor.configure ({ c.ratio, c.attack, c.release });
        EXPECT_NEAR (s.p.engine.compressor.attackCoeff, c.attackCoeff, 1.0e-6f) << c.rate;
        EXPECT_EQ (s.p.history.columnLength, c.columnLength) << c.rate;
    }
}

// The detector rises at once and falls with a 1.5 ms time constant: exp(-1 / (0.0015 x 48000)) =
// exp(-1 / 72) = 0.98621. The block holds two samples, the impulse and one zero, so exactly one
// step of fall shows. The impulse is on one channel only and still counts at its full level.
TEST (Compressor, PeakDetectorFallsWithItsTimeConstant)
{
    Prepared s;
    s.prepare();
    juce::AudioBuffer<float> b (2, 2);
    b.clear();
    b.setSample (0, 0, 0.5f);
    juce::MidiBuffer midi;
    s.p.processBlock (b, midi);
    // In -6 dB takes the impulse to about 0.25, then one sample of fall.
    const float afterGain = 0.5f * pxtest::dbToGain (-6.0f);
    EXPECT_NEAR (s.p.engine.compressor.envelope / afterGain, 0.98621f, 1.0e-4f);
}

// The 250 ms release is lengthened by 1 + 2 min(average / 12, 1): no average gives 12000 samples,
// 6 dB gives 24000, and 12 dB or more gives 36000, a coefficient of 0.999972.
TEST (Compressor, ReleaseCoefficientAndProgramDependentLengthening)
{
    const struct { float averageDb; float r; } cases[] = { { 0.0f, 0.999917f }, { 12.0f, 0.999972f }, { 30.0f, 0.999972f }, { 6.0f, std::exp (-1.0f / (48000.0f * 0.25f * 2.0f)) } };

    for (const auto& c : cases)
    {
        Prepared s;
        s.prepare();
        // With the state set by hand and one silent sample, the target is 0 dB, so the reduction
        // left, divided by the 10 dB it started from, is the release coefficient itself.
        s.p.engine.compressor.grDb = 10.0f;
        s.p.engine.compressor.grAverageDb = c.averageDb;
        juce::AudioBuffer<float> b (2, 1);
        b.clear();
        juce::MidiBuffer midi;
        s.p.processBlock (b, midi);
        EXPECT_NEAR (s.p.engine.compressor.grDb / 10.0f, c.r, 2.0e-6f) << c.averageDb;
    }
}

// Inside the knee the excess is (over + knee / 2)^2 / (2 knee), then multiplied by the slope. On
// the threshold with a 4 dB knee that is 4 / 8 = 0.5, times 0.75 = 0.375; with a 2 dB knee, 1 / 4
// x 0.975 = 0.24375.
TEST (Compressor, StaticCurveKneeAndCap)
{
    const struct { float over, knee, slope, expected; } cases[] = {
        { 0.0f, 4.0f, 0.75f, 0.375f },       // on the threshold, normal mode
        { 0.0f, 2.0f, 0.975f, 0.24375f },    // on the threshold, All
        { 2.0f, 4.0f, 0.75f, 1.5f },         // upper knee edge: the knee meets the line
        { 2.5f, 4.0f, 0.75f, 1.875f },       // above the knee: straight line
        { -2.0f, 4.0f, 0.75f, 0.0f },        // lower knee edge
        { -2.01f, 4.0f, 0.75f, 0.0f },
        { 1.0f, 2.0f, 0.975f, 0.975f },
        { 100.0f, 4.0f, 0.975f, 40.0f },     // never more than 40 dB
        { 1000.0f, 2.0f, 0.975f, 40.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (fet::gainReductionTarget (c.over, c.knee, c.slope), c.expected, 1.0e-5f) << c.over;
}

// The raw ratio value is rounded to the nearest index and held within 0 to 4: 3.6 and 9 both
// select the last one, -2 the first. Only index 4 turns on the All mode with its narrower knee.
TEST (Compressor, RatioRoundingAndClamping)
{
    const struct { float raw; bool all; float slope; } cases[] = {
        { 0.0f, false, 0.75f }, { 1.0f, false, 0.875f }, { 2.0f, false, 0.9167f }, { 3.0f, false, 0.95f },
        { 3.6f, true, 0.975f }, { 4.0f, true, 0.975f }, { 9.0f, true, 0.975f }, { -2.0f, false, 0.75f },
    };
    fet::Compressor c;
    for (const auto& k : cases)
    {
        c.configure ({ k.raw, 120.0f, 250.0f });
        EXPECT_EQ (c.all, k.all) << k.raw;
        EXPECT_FLOAT_EQ (c.slope, k.slope) << k.raw;
        EXPECT_FLOAT_EQ (c.kneeDb, k.all ? 2.0f : 4.0f);
    }
    // The slope lookup holds its index in range by itself, without relying on the rounding in
    // configure.
    EXPECT_FLOAT_EQ (fet::slopeOf (-1), 0.75f);
    EXPECT_FLOAT_EQ (fet::slopeOf (17), 0.975f);

    // Times below the range are raised to 10 us and 20 ms. This compressor has not been prepared,
    // so the expected attack also fixes 48 kHz as its rate until then.
    c.configure ({ 0, 5.0f, 5.0f });
    EXPECT_NEAR (c.attackCoeff, std::exp (-1.0f / (10e-6f * 48000.0f)), 1.0e-6f);
    EXPECT_NEAR (c.releaseSeconds, 0.02f, 1.0e-7f);
    // The release is limited first, to 1.5 s, and only then shortened by the All mode's factor of
    // 0.7, giving 1.05 s.
    c.configure ({ 4, 5000.0f, 5000.0f });
    EXPECT_NEAR (c.releaseSeconds, 1.5f * 0.7f, 1.0e-6f);

    // Colour and mix outside their ranges are clamped too.
    fet::ColourStage colour;
    for (const auto& [percent, amount] : { std::pair { 150.0f, 1.0 }, { -3.0f, 0.0 }, { 30.0f, 0.3 } })
    {
        // The target is set by configure alone; the smoothed amount would need samples to pass
        // before it got there.
        colour.configure ({ percent });
        EXPECT_NEAR (colour.amountTarget, amount, 1.0e-7) << percent;
    }
}

// With the detector flat, the reduction must end on the curve for the level over the threshold,
// -18 dB or -22 dB in All. At -10 dB and index 0 that is 8 x 0.75 = 6 dB; the -19 dB case lies 1
// dB under the threshold, inside the knee.
TEST (Compressor, SteadySquareWaveSettlesOnTheStaticCurve)
{
    // A square wave keeps the peak detector exactly at its amplitude.
    const struct { int ratio; float levelDb; } cases[] = { { 0, -10.0f }, { 1, -6.0f }, { 2, -19.0f }, { 3, -3.0f }, { 4, -12.0f } };
    for (const auto& c : cases)
    {
        Prepared s;
        pxtest::setPlain (s.p, "ratio", (float) c.ratio);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        pxtest::setPlain (s.p, "colour", 0.0f);
        s.prepare();
        const float a = pxtest::dbToGain (c.levelDb);
        s.run (1.0, [a] (int i, int) { return (i / 24) % 2 ? a : -a; });
        const bool all = c.ratio == 4;
        const float expected = fet::gainReductionTarget (c.levelDb - (all ? -22.0f : -18.0f), all ? 2.0f : 4.0f, fet::slopeOf (c.ratio));
        EXPECT_NEAR (s.p.history.grNow.load(), expected, 0.01f) << c.ratio;
    }
}

// After the usual attack step, All mode closes a further 30 % of what is left, so at most 0.7 of
// the distance remains whatever the attack time. At 800 us the step alone leaves about 0.98 of it,
// and both together about 0.69.
TEST (Compressor, AllModeAttackShrinksTheDistanceByAtLeastThirtyPercentPerSample)
{
    for (float attack : { 20.0f, 800.0f })
    {
        Prepared s;
        pxtest::setPlain (s.p, "ratio", 4.0f);
        pxtest::setPlain (s.p, "attack", attack);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        s.prepare();
        juce::AudioBuffer<float> b (2, 1);
        juce::MidiBuffer midi;
        b.clear();
        b.setSample (0, 0, 1.0f);
        s.p.processBlock (b, midi);
        // A full-scale sample is 22 dB over the All threshold, so the target is 22 x 0.975 = 21.45
        // dB, reached for from zero reduction.
        const float target = fet::gainReductionTarget (22.0f, 2.0f, 0.975f);
        EXPECT_LE (target - s.p.engine.compressor.grDb, 0.7f * target + 1.0e-4f) << attack;
    }
}

TEST (Compressor, MonoAndExtraChannels)
{
    // Mono: only channel 0 is processed.
    {
        Prepared s (48000.0, 256, 1);
        pxtest::setPlain (s.p, "inGain", 12.0f);
        s.prepare();
        const auto out = s.run (0.2, pxtest::sine (1000.0, 48000.0, 0.5f), 1);
        EXPECT_GT (s.p.history.grNow.load(), 1.0f);
        EXPECT_EQ (out.getNumChannels(), 1);
    }
    // A channel beyond the first two main channels passes through untouched.
    {
        Prepared s;
        s.prepare();
        juce::AudioBuffer<float> b (3, 256);
        pxtest::fill (b, pxtest::sine (500.0, 48000.0, 0.9f));
        juce::AudioBuffer<float> copy (b);
        juce::MidiBuffer midi;
        // The main processing is called directly so that it can be given a buffer wider than the
        // two main channels. The default input gain is not 0 dB, so a third channel that was
        // processed would differ from its copy.
        s.p.processMain (b, midi);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (b.getSample (2, i), copy.getSample (2, i));
    }
}

// A block with no samples still counts as a block but leaves meter and detector where they were; a
// block with no channels is not even counted. The loud tone first makes both values non-zero, so
// that a reset would show.
TEST (Compressor, BlocksWithoutChannelsOrSamples)
{
    Prepared s;
    s.prepare();
    s.run (0.1, pxtest::sine (100.0, 48000.0, 0.9f));
    const int count = s.p.blockCounter.load();
    const float gr = s.p.history.grNow.load();
    const float envelope = s.p.engine.compressor.envelope;

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    s.p.processBlock (empty, midi);
    EXPECT_EQ (s.p.blockCounter.load(), count + 1);
    EXPECT_EQ (s.p.history.grNow.load(), gr);
    EXPECT_EQ (s.p.engine.compressor.envelope, envelope);

    juce::AudioBuffer<float> noChannels (0, 64);
    s.p.processBlock (noChannels, midi);
    EXPECT_EQ (s.p.blockCounter.load(), count + 1);
}

// Nine seconds of silence write 450 columns of 20 ms, enough to replace those of the loud second
// and leave time for the output to die away. Silent columns hold the -120 dB floor exactly, hence
// the comparison without tolerance.
TEST (Compressor, EightSecondsOfSilenceFloorEveryColumn)
{
    Prepared s;
    s.prepare();
    s.run (1.0, pxtest::sine (100.0, 48000.0, 0.9f));
    // The colour stage's DC blocker lets the output die away over a few hundred milliseconds.
    s.run (9.0, [] (int, int) { return 0.0f; });
    for (int i = 0; i < family::GrHistory::columns; ++i)
    {
        ASSERT_EQ (s.p.history.inputDb[i].load(), -120.0f) << i;
        ASSERT_EQ (s.p.history.outputDb[i].load(), -120.0f) << i;
    }
    EXPECT_LT (s.p.history.grNow.load(), 0.01f);
}

// A column is 882 samples at this rate, so two blocks of 441 fill one and six blocks complete
// three. The input level is drawn after the input gain: 0.5 at -6 dB reads about -12 dB, which is
// over the threshold and so gives some reduction.
TEST (Compressor, HistoryColumnsAdvanceEveryTwentyMilliseconds)
{
    Prepared s (44100.0, 441);
    s.prepare();
    s.run (882.0 * 3 / 44100.0, [] (int, int) { return 0.5f; });
    EXPECT_EQ (s.p.history.writeIndex.load(), 3);
    const float inDb = 20.0f * std::log10 (0.5f * pxtest::dbToGain (-6.0f));
    EXPECT_NEAR (s.p.history.inputDb[0].load(), inDb, 1.0e-4f);
    EXPECT_GT (s.p.history.reductionDb[2].load(), 0.0f);
}

namespace
{
/** The detector, static curve and ballistics written out from their formulas, in double
    precision: what the engine must follow sample by sample. */
struct ReferenceCore
{
    // All mode lowers the threshold by 4 dB, halves the knee, and scales the attack by 1.4 and the
    // release by 0.7. The detector's 1.5 ms fall and the one-second average are the same in both
    // modes.
    ReferenceCore (double sampleRate, double attackUs, double releaseMs, double ratioSlope, bool allMode)
        : rate (sampleRate), slope (ratioSlope), all (allMode),
          threshold (allMode ? -22.0 : -18.0), knee (allMode ? 2.0 : 4.0),
          attackCoeff (std::exp (-1.0 / (attackUs * (allMode ? 1.4 : 1.0) * 1.0e-6 * sampleRate))),
          releaseSeconds (releaseMs * 0.001 * (allMode ? 0.7 : 1.0)),
          peakDecay (std::exp (-1.0 / (0.0015 * sampleRate))), averageCoeff (std::exp (-1.0 / sampleRate))
    {
    }

    // Takes the rectified key of one sample and returns the reduction in dB. The order matters:
    // the release reads the average as the previous sample left it, and the average is updated
    // last from the new reduction.
    double step (double key)
    {
        envelope = std::max (envelope * peakDecay, key);
        // The envelope is floored at 1e-6, or -120 dB, so that silence does not take the logarithm
        // of zero.
        const double over = 20.0 * std::log10 (std::max (envelope, 1.0e-6)) - threshold;
        const double g = 2.0 * over < -knee ? 0.0 : (2.0 * std::abs (over) <= knee ? (over + knee / 2) * (over + knee / 2) / (2 * knee) : over);
        const double target = std::min (slope * g, 40.0);
        if (target > gr)
        {
            gr = target + attackCoeff * (gr - target);
            if (all)
                gr += 0.3 * (target - gr);
        }
        else
        {
            // The average stretches the release time: 0 dB leaves it as it is, 6 dB doubles it,
            // and from 12 dB on it stays at three times.
            const double factor = 1.0 + 2.0 * std::min (average / 12.0, 1.0);
            gr = target + std::exp (-1.0 / (rate * releaseSeconds * factor)) * (gr - target);
        }
        average = gr + averageCoeff * (average - gr);
        return gr;
    }

    double rate, slope;
    bool all;
    double threshold, knee, attackCoeff, releaseSeconds, peakDecay, averageCoeff;
    double envelope = 0, gr = 0, average = 0;
};
} // namespace

TEST (Compressor, FollowsTheDetectorCurveAndBallisticsSampleBySample)
{
    // Attack steps, the release and the one-second average that stretches it, against a
    // double-precision model of the same ballistics: a short burst, a long heavy one that
    // triples the release, then quiet passages. In 0 dB so the key is the input itself. Read
    // after every block and every sample (through the history's columns, the largest reduction
    // of each 20 ms), in blocks of one and in blocks of 512; the engine carries each sample's
    // release coefficient from the average six samples back, across blocks too: the two runs
    // agree closely, and both follow the model within the single-precision engine's rounding (its
    // one-pole coefficients at 192 kHz sit within a float's step of 1).
    constexpr double modelBoundDb = 0.05, blocksApartDb = 1.0e-3; // measured: 0.027 dB at 192 kHz; 9.3e-5 dB
    const struct { double rate; float ratioIndex; float attack, release; double slope; } cases[] = {
        { 48000.0, 0, 120, 250, 0.75 },  { 48000.0, 0, 20, 50, 0.75 },   { 48000.0, 0, 800, 1100, 0.75 },
        { 44100.0, 3, 300, 100, 0.95 },  { 96000.0, 4, 120, 250, 0.975 }, { 22050.0, 0, 120, 250, 0.75 },
        { 44100.0, 4, 800, 1100, 0.975 }, { 192000.0, 3, 120, 250, 0.95 },
    };
    // Levels in turn: 60 ms at 0.5, quiet until 0.5 s, three seconds at full scale, one second at
    // 0.02, then silence. The value is rounded to float here, so engine and model work from
    // identical samples.
    const auto signal = [] (int i, double rate) {
        const double t = i / rate;
        const double level = t < 0.06 ? 0.5 : t < 0.5 ? 0.01 : t < 3.5 ? 1.0 : t < 4.5 ? 0.02 : 0.0;
        return (float) (level * std::sin (2.0 * pxtest::pi * 180.0 * t));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, ratio index " + juce::String (c.ratioIndex) + ", attack "
                      + juce::String (c.attack) + ", release " + juce::String (c.release));
        std::vector<float> columnsBy[2];
        for (const int block : { 1, 512 })
        {
            SCOPED_TRACE ("blocks of " + juce::String (block));
            Prepared s (c.rate, block);
            pxtest::setPlain (s.p, "inGain", 0.0f);
            pxtest::setPlain (s.p, "colour", 0.0f);
            pxtest::setPlain (s.p, "ratio", c.ratioIndex);
            pxtest::setPlain (s.p, "attack", c.attack);
            pxtest::setPlain (s.p, "release", c.release);
            s.prepare();
            ReferenceCore ref (c.rate, c.attack, c.release, c.slope, c.ratioIndex >= 4);
            const int columnLength = s.p.history.columnLength;

            juce::AudioBuffer<float> b (2, block);
            juce::MidiBuffer midi;
            // The running maximum lives outside the block loop because a column's samples can be
            // spread over several blocks.
            double worst = 0, worstColumn = 0, stretchedAverage = 0, columnMost = 0;
            std::vector<double> columns;
            const int total = (int) (5.5 * c.rate);
            for (int start = 0; start + block <= total; start += block)
            {
                double expected = 0;
                for (int i = 0; i < block; ++i)
                {
                    const float x = signal (start + i, c.rate);
                    // Both channels carry the same sample, so the key is its magnitude however the
                    // channels are combined.
                    b.setSample (0, i, x);
                    b.setSample (1, i, x);
                    expected = ref.step (std::abs ((double) x));
                    columnMost = std::max (columnMost, expected);
                    if ((start + i + 1) % columnLength == 0)
                    {
                        columns.push_back (columnMost);
                        columnMost = 0;
                    }
                }
                // The block is processed in place, so the model has taken its samples beforehand.
                // After the call the engine's reduction is that of the block's last sample, which
                // is what the model's last value stands for.
                s.p.processBlock (b, midi);
                worst = pxtest::worse (worst, std::abs (s.p.engine.compressor.grDb - expected));
                // Picks the one block that contains the 3.5 s mark, where the loud passage ends
                // and the average has had three seconds to build up.
                if (start <= (int) (3.5 * c.rate) && (int) (3.5 * c.rate) < start + block)
                    stretchedAverage = s.p.engine.compressor.grAverageDb;
            }
            // With fewer columns than the history holds, none has been overwritten, and column k
            // of the model is entry k of the history.
            ASSERT_LT (columns.size(), (size_t) family::GrHistory::columns);
            auto& drawn = columnsBy[block == 1 ? 0 : 1];
            for (size_t k = 0; k < columns.size(); ++k)
            {
                drawn.push_back (s.p.history.reductionDb[k].load());
                worstColumn = pxtest::worse (worstColumn, std::abs (drawn.back() - columns[k]));
            }
            EXPECT_LT (worst, modelBoundDb);
            EXPECT_LT (worstColumn, modelBoundDb);
            EXPECT_GT (stretchedAverage, 12.0); // the long burst did push the release to three times
        }
        // The run in blocks of 512 ends at the last whole block, a column or so earlier.
        ASSERT_GE (columnsBy[1].size() + 2, columnsBy[0].size());
        double apart = 0;
        for (size_t k = 0; k < columnsBy[1].size(); ++k)
            apart = pxtest::worse (apart, std::abs ((double) columnsBy[0][k] - (double) columnsBy[1][k]));
        EXPECT_LT (apart, blocksApartDb);
    }
}
