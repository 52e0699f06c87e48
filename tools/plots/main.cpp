// pxplots: measures the plug-in through the built VST3 bundle and draws what it measured.
//
//   pxplots OUT_DIR [--plugin BUNDLE]
//
// Writes static-curve.png (output level against input level for every ratio),
// gain-reduction.png (a short and a long burst at two attack and release settings) and
// colour-spectrum.png (a sine through the colour stage at 0, 50 and 100 %) and colour-response.png
// (the response below saturation at three rates, before and after the colour was oversampled),
// and prints the figures behind them.

#include "Chart.h"
#include "Renderer.h"
#include "Spectrum.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <complex>
#include <iostream>

namespace
{
using pxplots::Chart;
using pxplots::Renderer;
using Points = std::vector<juce::Point<double>>;

constexpr double rate = Renderer::sampleRate;

double dbOf (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-12)); }

double rms (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) count);
}

// A sine whose peak level follows `peakDbAt` (dBFS for each sample index).
template <typename LevelFn>
std::vector<float> sine (double frequency, size_t length, LevelFn peakDbAt)
{
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = (float) (std::pow (10.0, peakDbAt (i) / 20.0) * std::sin (2.0 * M_PI * frequency * (double) i / rate));
    return x;
}

// Output level against input level, 1 dB steps from -40 to 0 dBFS (sine peak), In at 0 dB.
void staticCurves (const Renderer& renderer, const juce::File& dir)
{
    constexpr int lowest = -40;
    constexpr size_t step = (size_t) (0.3 * rate), measured = 4800; // the last 100 ms of each step
    const auto input = sine (1000.0, step * (size_t) (1 - lowest), [&] (size_t i) { return lowest + (double) (i / step); });

    Chart chart ("Static curve (1 kHz sine, In 0 dB, Colour 0 %)", { "input level (dBFS, sine peak)", -40, 0, 5 },
                 { "output level (dBFS, sine peak)", -40, 0, 5 });
    chart.addCurve ("no compression", { { -40, -40 }, { 0, 0 } });
    std::cout << "static curve: output level (dBFS) at input -30 / -18 / -10 / 0 dBFS\n";
    for (const char* ratio : { "4", "8", "12", "20", "All" })
    {
        const auto output = renderer.render (input, { "inGain=0", "colour=0", juce::String ("ratio=") + ratio });
        Points curve;
        for (int level = lowest; level <= 0; ++level)
        {
            const size_t end = step * (size_t) (level - lowest + 1);
            curve.push_back ({ (double) level, dbOf (rms (output, end - measured, measured) * std::sqrt (2.0)) });
        }
        const auto at = [&] (int level) { return curve[(size_t) (level - lowest)].y; };
        std::printf ("  ratio %-3s  %6.1f %6.1f %6.1f %6.1f\n", ratio, at (-30), at (-18), at (-10), at (0));
        chart.addCurve (juce::String ("ratio ") + ratio, std::move (curve));
    }
    chart.writePng (dir.getChildFile ("static-curve.png"));
}

// Gain reduction over time for a 60 ms and a 1.5 s burst 18 dB over the threshold, measured
// cycle by cycle (1 ms) as the ratio of output to input. The longer, heavier reduction is
// released more slowly: the program-dependent release.
void bursts (const Renderer& renderer, const juce::File& dir)
{
    const auto at = [] (double seconds) { return (size_t) (seconds * rate); };
    const auto isLoud = [&] (size_t i) { return (i >= at (0.2) && i < at (0.26)) || (i >= at (2.0) && i < at (3.5)); };
    const size_t length = at (6.0), cycle = 48;
    const auto input = sine (1000.0, length, [&] (size_t i) { return isLoud (i) ? 0.0 : -40.0; });

    Chart chart ("Gain reduction for a 60 ms and a 1.5 s burst (ratio 4, 18 dB over the threshold)",
                 { "time (s)", 0, 6, 0.5 }, { "gain (dB)", -16, 1, 2 });
    chart.placeLegend (Chart::Corner::bottomRight);
    std::cout << "bursts: time for the reduction to recover to 1 dB after the short / long burst\n";
    const struct { const char* name; juce::StringArray settings; } variants[] = {
        { "attack 20 \u00b5s, release 50 ms", { "attack=20", "release=50" } },
        { "attack 800 \u00b5s, release 250 ms", { "attack=800", "release=250" } },
    };
    for (const auto& v : variants)
    {
        auto settings = v.settings;
        settings.addArray ({ "inGain=0", "colour=0", "ratio=4" });
        const auto output = renderer.render (input, settings);
        Points curve;
        // The fast attack moves the gain within a cycle, so the window that starts on a level
        // step mixes the two levels' gains; it is left out.
        for (size_t i = 0; i + cycle <= length; i += cycle)
            if (i == 0 || isLoud (i) == isLoud (i - 1))
                curve.push_back ({ (double) i / rate, dbOf (rms (output, i, cycle) / rms (input, i, cycle)) });

        const auto recovery = [&] (double burstEnd) {
            for (const auto& p : curve)
                if (p.x >= burstEnd && p.y > -1.0)
                    return (p.x - burstEnd) * 1000.0;
            return -1.0;
        };
        std::printf ("  %-31s %6.0f ms / %6.0f ms\n", v.name, recovery (0.26), recovery (3.5));
        chart.addCurve (juce::String::fromUTF8 (v.name), std::move (curve));
    }
    chart.writePng (dir.getChildFile ("gain-reduction.png"));
}

// A 750 Hz sine through the colour stage at 13 dB of reduction. Its period is a whole number
// of samples (64) and of analysis bins, so the spectrum shows the harmonics alone, without the
// slow beat between a sine's peaks and the sample grid that a peak detector otherwise follows.
void colourSpectra (const Renderer& renderer, const juce::File& dir)
{
    constexpr size_t size = 65536, bin = 1024;
    const double frequency = (double) bin * rate / (double) size;
    const auto input = sine (frequency, size * 2, [] (size_t) { return -6.0; });

    Chart chart ("Spectrum of a 750 Hz sine (-6 dBFS, In +6 dB, ratio 4)", { "frequency (Hz)", 200, 20000, 0, true },
                 { "level (dB relative to the fundamental)", -140, 0, 20 });
    chart.placeLegend (Chart::Corner::topRight);
    std::cout << "colour: harmonics 2 to 5 (dB relative to the fundamental)\n";
    // The richest spectrum first, so that each line shows all three levels stacked.
    for (int colour : { 100, 50, 0 })
    {
        const auto output = renderer.render (input, { "inGain=6", "ratio=4", "colour=" + juce::String (colour) });
        const auto db = pxplots::spectrumDb (output, size);

        // One point per 1/200 octave: the loudest bin in it, so narrow peaks survive.
        Points curve;
        for (double f = 200.0; f < 20000.0; f *= std::pow (2.0, 1.0 / 200.0))
        {
            const auto first = (size_t) (f * size / rate), last = (size_t) (f * std::pow (2.0, 1.0 / 200.0) * size / rate);
            double loudest = -240.0;
            for (size_t k = first; k <= last && k < db.size(); ++k)
                loudest = std::max (loudest, db[k]);
            curve.push_back ({ f, loudest });
        }
        std::printf ("  colour %3d %%", colour);
        for (size_t h = 2; h <= 5; ++h)
        {
            const double level = *std::max_element (db.begin() + (long) (h * bin - 2), db.begin() + (long) (h * bin + 3));
            if (level < -140.0)
                std::printf ("  H%zu  <-140", h);
            else
                std::printf ("  H%zu %6.1f", h, level);
        }
        std::printf ("\n");
        chart.addCurve ("Colour " + juce::String (colour) + " %", std::move (curve));
    }
    chart.writePng (dir.getChildFile ("colour-spectrum.png"));
}
// The response below saturation: -30 dBFS sines stepped from 1 kHz up (no reduction, so no
// presence lift), each measured against the first. Before this release the colour's
// first-order antiderivative ran at the session's rate, where in its near-linear region it is the
// mean of two samples, (1 + z^-1) / 2: the previous release's bundle measures |cos (pi f / rate)|
// to within 0.01 dB at Colour 30, which is what the "before" curves draw.
void colourResponses (const Renderer& renderer, const juce::File& dir)
{
    constexpr double amplitude = 0.0316, stepSeconds = 0.1;
    std::vector<double> frequencies;
    for (double f = 1000.0; f <= 22000.0; f *= std::pow (2.0, 1.0 / 12.0))
        frequencies.push_back (f);

    // The tone of each step over its second half, by a Hann-windowed correlation.
    const auto measure = [&] (double rate, const char* colour) {
        const auto step = (size_t) (stepSeconds * rate);
        std::vector<float> input (step * frequencies.size());
        for (size_t s = 0; s < frequencies.size(); ++s)
            for (size_t i = 0; i < step; ++i)
                input[s * step + i] = (float) (amplitude * std::sin (2.0 * M_PI * frequencies[s] * (double) i / rate));
        const auto output = renderer.render (input, { "colour=" + juce::String (colour) }, rate);
        std::vector<double> levels;
        for (size_t s = 0; s < frequencies.size(); ++s)
        {
            std::complex<double> sum;
            double weights = 0.0;
            for (size_t i = step / 2; i < step; ++i)
            {
                const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) (i - step / 2) / (double) (step / 2));
                sum += window * (double) output[s * step + i] * std::polar (1.0, -2.0 * M_PI * frequencies[s] * (double) i / rate);
                weights += window;
            }
            levels.push_back (dbOf (2.0 * std::abs (sum) / weights / amplitude));
        }
        for (size_t s = levels.size(); s-- > 0;)
            levels[s] -= levels[0];
        return levels;
    };

    Chart chart ("Response below saturation (-30 dBFS sine, against 1 kHz)", { "frequency (Hz)", 1000, 22000, 0, true },
                 { "level (dB)", -18, 1, 2 });
    chart.placeLegend (Chart::Corner::bottomLeft);
    const auto points = [&] (const std::vector<double>& levels) {
        Points curve;
        for (size_t s = 0; s < frequencies.size(); ++s)
            curve.push_back ({ frequencies[s], levels[s] });
        return curve;
    };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> before;
        for (const double f : frequencies)
            before.push_back (dbOf (std::abs (std::cos (M_PI * f / rate))) - dbOf (std::cos (M_PI * 1000.0 / rate)));
        chart.addCurve ("before, " + juce::String (rate / 1000.0, 1) + " kHz, Colour 30 or 100", points (before));
    }

    std::cout << "colour response: dB against 1 kHz at 10 / 15 / 18 / 20 kHz\n";
    std::vector<double> now44, now48, flat;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const char* colour : { "0", "30", "100" })
        {
            const auto levels = measure (rate, colour);
            const auto at = [&] (double hz) {
                size_t nearest = 0;
                for (size_t s = 0; s < frequencies.size(); ++s)
                    if (std::abs (frequencies[s] - hz) < std::abs (frequencies[nearest] - hz))
                        nearest = s;
                return levels[nearest];
            };
            std::printf ("  %5.1f kHz, colour %3s  %6.2f %6.2f %6.2f %6.2f\n", rate / 1000.0, colour, at (10000.0),
                         at (15000.0), at (18000.0), at (20000.0));
            if (rate == 44100.0 && juce::String (colour) == "30")
                now44 = levels;
            if (rate == 48000.0 && juce::String (colour) == "30")
                now48 = levels;
            if (rate == 48000.0 && juce::String (colour) == "0")
                flat = levels;
        }
    chart.addCurve ("now, 44.1 kHz, Colour 30 or 100", points (now44));
    chart.addCurve ("now, 48 or 96 kHz, Colour 30 or 100", points (now48));
    chart.addCurve ("Colour 0, every rate, before and now", points (flat));
    chart.writePng (dir.getChildFile ("colour-response.png"));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args (argv + 1, argc - 1);
    juce::File bundle = pxhost::defaultBundle (PX_BUILT_BINARY_DIR);
    if (const int at = args.indexOf ("--plugin"); at >= 0 && at + 1 < args.size())
    {
        bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);
        args.removeRange (at, 2);
    }
    if (args.size() != 1)
    {
        std::cerr << "usage: pxplots OUT_DIR [--plugin BUNDLE]\n";
        return 1;
    }

    try
    {
        const Renderer renderer (bundle);
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
        staticCurves (renderer, dir);
        bursts (renderer, dir);
        colourSpectra (renderer, dir);
        colourResponses (renderer, dir);
        std::cout << "plots written to " << dir.getFullPathName() << "\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "pxplots: " << e.what() << "\n";
        return 1;
    }
}
