#include "TestSignals.h"
#include "Worst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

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
    EXPECT_NEAR (c.dc.coeff, 0.998953, 1.0e-6);
    fet::PresenceAndMix p;
    p.prepare (48000.0);
    EXPECT_NEAR (p.lift.coeff, 0.67523f, 1.0e-5f);
    EXPECT_EQ (p.mix.length, 1440);
}

TEST (Colour, ZeroColourWithoutReductionIsTheInputDelayedByTheLatency)
{
    // The saturator is out; what remains are the oversampling filters, whose delay at low
    // frequencies is the reported latency: a 440 Hz tone comes out as it went in, that many
    // samples later (the filters' fraction of a sample left over is a tiny phase error).
    const struct { double rate; int latency; } cases[] = { { 44100.0, 4 }, { 48000.0, 4 }, { 96000.0, 3 }, { 192000.0, 0 } };
    for (const auto& c : cases)
    {
        Prepared s (c.rate);
        pxtest::setPlain (s.p, "colour", 0.0f);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        s.prepare();
        EXPECT_EQ (s.p.getLatencySamples(), c.latency) << c.rate;
        const auto tone = pxtest::sine (440.0, c.rate, 0.01f);
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;
        double worst = 0.0;
        for (int block = 0; block < 20; ++block)
        {
            pxtest::fill (b, tone, block * 512);
            s.p.processBlock (b, midi);
            for (int ch = 0; ch < 2 && block > 0; ++ch) // past the filters' start from silence
                for (int i = 0; i < 512; ++i)
                    worst = pxtest::worse (worst, std::abs (b.getSample (ch, i) - tone (block * 512 + i - c.latency, ch)));
        }
        // Within what half a sample of delay would make of the tone: a whole one more fails.
        const double halfASample = 0.01 * 2.0 * pxtest::pi * 440.0 / c.rate * 0.5;
        EXPECT_TRUE (worst <= halfASample) << c.rate << ": " << worst;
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

TEST (Colour, MixZeroReturnsTheDryPathWhateverTheCompressorDoes)
{
    // At mix 0 the output is the dry path alone: with the colour out, the input a latency later
    // bit for bit; with the compressor working hard at full colour, the input through the
    // oversampling filters, whose phase at low frequencies is that delay.
    const auto tone = pxtest::sine (200.0, 48000.0, 0.9f);
    const struct { float colour, ratio; double within; } settings[] = { { 0.0f, 0.0f, 0.0 }, { 100.0f, 4.0f, 1.0e-3 } };
    for (const auto& c : settings)
    {
        Prepared s;
        pxtest::setPlain (s.p, "mix", 0.0f);
        pxtest::setPlain (s.p, "colour", c.colour);
        pxtest::setPlain (s.p, "ratio", c.ratio);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        s.prepare();
        juce::AudioBuffer<float> b (2, 512);
        juce::MidiBuffer midi;
        double worst = 0.0;
        for (int block = 0; block < 10; ++block)
        {
            pxtest::fill (b, tone, block * 512);
            s.p.processBlock (b, midi);
            for (int i = 0; i < 512 && block > 0; ++i) // past the filters' start from silence
                worst = pxtest::worse (worst, std::abs (b.getSample (0, i) - tone (block * 512 + i - 4, 0)));
        }
        EXPECT_TRUE (worst <= c.within) << c.colour << ": " << worst;
        if (c.colour > 0.0f)
        {
            EXPECT_GT (s.p.history.grNow.load(), 5.0f);
        }
    }
}

TEST (Colour, TurningTheColourOffAndOnIsSeamless)
{
    // The colour taken out and put back on a quiet tone: the signal changes its way through the
    // stage (the filters, then a plain delay once the saturator has faded out, then the filters
    // again, run up over the tone's recent past before they fade in). What the stage adds to the
    // tone a latency later (the saturator's harmonics, the filters' phase) moves smoothly: it
    // never steps from one sample to the next, where the ways change or anywhere else.
    Prepared s (48000.0, 64);
    pxtest::setPlain (s.p, "colour", 30.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    constexpr float level = 0.03f; // below the threshold: no reduction, little saturation
    const auto tone = pxtest::sine (1000.0, 48000.0, level);
    using Path = fet::ColourStage::Path;
    const struct { float colour; double seconds; Path after; } steps[] = {
        { 30.0f, 0.2, Path::filtered }, { 0.0f, 0.6, Path::delayed }, { 30.0f, 0.3, Path::filtered },
    };
    juce::AudioBuffer<float> b (2, 64);
    juce::MidiBuffer midi;
    int start = 0;
    double added = 0.0, largestStep = 0.0;
    for (const auto& step : steps)
    {
        pxtest::setPlain (s.p, "colour", step.colour);
        for (const int end = start + (int) (step.seconds * 48000.0); start < end; start += 64)
        {
            pxtest::fill (b, tone, start);
            s.p.processBlock (b, midi);
            for (int i = 0; i < 64; ++i)
            {
                const double now = b.getSample (0, i) - tone (start + i - 4, 0);
                if (start >= 4800) // past the filters' and the DC blocker's start from silence
                    largestStep = pxtest::worse (largestStep, std::abs (now - added));
                added = now;
            }
        }
        EXPECT_EQ (s.p.engine.colour.path(), step.after) << step.colour;
    }
    // Measured: under 0.2 % of the tone. Filters faded in from silence step by 0.8 %, a switch
    // without a fade by 1.1 %, and a saturator that drops out on its own before the filters do
    // by 0.7 %.
    EXPECT_TRUE (largestStep <= 0.005 * level) << largestStep / level;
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

namespace
{
/** Runs `seconds` of main input f (and sidechain g, when the processor has one) and returns
    channel 0 of every output sample. */
std::vector<float> render (Prepared& s, double seconds, const std::function<float (int, int)>& f,
                           const std::function<float (int, int)>& g = {})
{
    const int inputs = s.p.getTotalNumInputChannels();
    juce::AudioBuffer<float> b (inputs, s.block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int start = 0; start < (int) (seconds * s.rate); start += s.block)
    {
        for (int ch = 0; ch < inputs; ++ch)
            for (int i = 0; i < s.block; ++i)
                b.setSample (ch, i, ch < 2 ? f (start + i, ch) : g (start + i, ch - 2));
        s.p.processBlock (b, midi);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + s.block);
    }
    return out;
}

double rmsOfTail (const std::vector<float>& x, size_t n)
{
    double sum = 0;
    for (size_t i = x.size() - n; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) n);
}

std::function<float (int, int)> square (float amplitude)
{
    return [amplitude] (int i, int) { return (i / 24) % 2 ? amplitude : -amplitude; };
}
} // namespace

TEST (Colour, DcBlockerTakesAStepAwayWithItsEightHertzTimeConstant)
{
    Prepared s;
    pxtest::setPlain (s.p, "colour", 100.0f);
    pxtest::setPlain (s.p, "inGain", 0.0f);
    s.prepare();
    const int stepAt = 48000; // a second of silence lets the colour amount settle first
    const auto out = render (s, 2.5, [=] (int i, int) { return i < stepAt ? 0.0f : 0.05f; });
    // The step arrives a latency later, its edge smoothed by the oversampling filters.
    const auto after = (size_t) (stepAt + s.p.getLatencySamples() + 20);
    ASSERT_GT (out[after], 0.01f);
    const double expected = std::exp (-2.0 * pxtest::pi * 8.0 * 4800.0 / 48000.0);
    EXPECT_NEAR (out[after + 4800] / out[after], expected, 0.05 * expected);
    EXPECT_LT (std::abs (out.back()), 1.0e-5f); // a second and a half later the offset is gone
}

TEST (Colour, DriveAndPresenceGrowWithTheGainReduction)
{
    // The sidechain holds the gain reduction steady (a square wave's envelope is flat) while a
    // quiet 10 kHz tone on the main input shows the presence lift: output / input is the gain
    // times |H|, H = 1 + depth (1 - (1 - c) / (1 - c z^-1)), depth = 0.3 min(GR / 10, 1).
    const struct { float keyDb; float reductionDb; } cases[] = { { -60.0f, 0.0f }, { -11.3333f, 5.0f }, { -2.0f, 12.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reductionDb);
        Prepared s (48000.0, 512, 2, 2);
        pxtest::setPlain (s.p, "colour", 0.0f);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        s.prepare();
        const double hz = 10000.0;
        const auto out = render (s, 1.0, pxtest::sine (hz, 48000.0, 0.01f), square (pxtest::dbToGain (c.keyDb)));
        const float gr = s.p.engine.compressor.grDb;
        EXPECT_NEAR (gr, c.reductionDb, 0.01f);
        EXPECT_NEAR (s.p.engine.colour.smoothed.drive, std::min (gr * 0.125, 1.0), 1.0e-3);

        const double depth = 0.3 * std::min (gr / 10.0, 1.0);
        const double coeff = s.p.engine.presence.lift.coeff;
        const auto z1 = std::polar (1.0, -2.0 * pxtest::pi * hz / 48000.0);
        const double lift = std::abs (1.0 + depth * (1.0 - (1.0 - coeff) / (1.0 - coeff * z1)));
        const double measured = rmsOfTail (out, 4800) / (0.01 / std::sqrt (2.0));
        EXPECT_NEAR (measured / pxtest::dbToGain (-gr), lift, 2.0e-3 * lift);
        if (c.reductionDb >= 10.0f)
        {
            EXPECT_GT (20.0 * std::log10 (lift), 1.5); // most of the +2.3 dB lift up high
        }
    }
}

TEST (Colour, TheStageAloneSwitchesBetweenItsModesAndKeepsItsSmoothersRunning)
{
    // The colour stage on its own, a block in and a block out: mono, a reduction rising from 0
    // to 16 dB. Bypassed (colour 0), the wet signal is exactly gain × x a latency later and the
    // smoothers still move (the drive follows the reduction, in closed form over the block);
    // saturating, the filters fade in within the block and the smoothers run sample by sample.
    // Both against the smoothers' formulas in long double.
    constexpr int n = 512;
    constexpr double rate = 48000.0;
    fet::ColourStage stage;
    stage.prepare (rate);
    const int latency = stage.latencySamples();
    std::vector<float> x (n + fet::kernelPadding), gr (n + fet::kernelPadding), gain (n + fet::kernelPadding),
        wet (n + fet::kernelPadding), untouched (n + fet::kernelPadding, 7.0f), wetIn;
    const long double c = stage.smoothCoeff;
    long double amount = 0.0L, drive = 0.0L;

    using Mode = fet::ColourStage::Mode;
    using Path = fet::ColourStage::Path;
    const struct { float colourPercent; Mode mode; Path after; } blocks[] = {
        { 0.0f, Mode::bypassed, Path::delayed }, { 0.0f, Mode::bypassed, Path::delayed },
        { 100.0f, Mode::saturating, Path::filtered }, { 100.0f, Mode::saturating, Path::filtered },
    };
    int start = 0;
    for (const auto& block : blocks)
    {
        for (int i = 0; i < n; ++i)
        {
            gr[(size_t) i] = std::min (16.0f, (float) (start + i) * 0.01f);
            gain[(size_t) i] = pxtest::dbToGain (-gr[(size_t) i]);
            x[(size_t) i] = 0.5f * (float) std::sin (0.05 * (start + i));
            wetIn.push_back (gain[(size_t) i] * x[(size_t) i]);
        }
        stage.configure ({ block.colourPercent });
        EXPECT_EQ (stage.mode(), block.mode) << start;
        stage.process ({ gr.data(), gain.data(), { { x.data(), nullptr }, { wet.data(), untouched.data() }, 1 }, {} }, n);
        EXPECT_EQ (stage.path(), block.after) << start;

        for (int i = 0; i < n; ++i)
        {
            amount += c * ((long double) block.colourPercent / 100.0L - amount);
            drive += c * (std::min ((long double) gr[(size_t) i] * 0.125L, 1.0L) - drive);
            const int from = start + i - latency;
            if (block.mode == Mode::bypassed)
                ASSERT_EQ (wet[(size_t) i], from < 0 ? 0.0f : wetIn[(size_t) from]) << i;
            else
                ASSERT_TRUE (std::isfinite (wet[(size_t) i]));
        }
        EXPECT_TRUE (std::abs ((long double) stage.smoothed.amount - amount) <= 1.0e-12L) << start;
        EXPECT_TRUE (std::abs ((long double) stage.smoothed.drive - drive) <= 1.0e-12L) << start;
        EXPECT_EQ (stage.driveTarget, std::min (gr[n - 1] * 0.125, 1.0));
        start += n;
    }
    EXPECT_EQ (std::count (untouched.begin(), untouched.end(), 7.0f), (long) untouched.size());
}

TEST (Sidechain, HighPassResponseAtTheCutoffAndAroundIt)
{
    // Listen plays the key, so the key's level shows the filter: a second-order Butterworth,
    // -3 dB at the cutoff, about -12.3 dB an octave below.
    const struct { float cutoff; double hz; } cases[] = {
        { 100.0f, 100.0 }, { 100.0f, 50.0 }, { 100.0f, 400.0 }, { 200.0f, 200.0 },
        { 200.0f, 100.0 }, { 1000.0f, 1000.0 }, { 1000.0f, 500.0 }, { 1000.0f, 4000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz through HP " + juce::String (c.cutoff));
        Prepared s (48000.0, 512, 2, 2);
        pxtest::setPlain (s.p, "inGain", 0.0f);
        pxtest::setPlain (s.p, "scListen", 1.0f);
        pxtest::setPlain (s.p, "scFilter", c.cutoff);
        s.prepare();
        const auto out = render (s, 1.0, [] (int, int) { return 0.0f; }, pxtest::sine (c.hz, 48000.0, 0.5f));
        const double measuredDb = 20.0 * std::log10 (rmsOfTail (out, 9600) / (0.5 / std::sqrt (2.0)));
        const double ratio = c.cutoff / c.hz;
        const double expectedDb = -10.0 * std::log10 (1.0 + ratio * ratio * ratio * ratio);
        EXPECT_NEAR (measuredDb, expectedDb, 0.15);
    }
}
