// What an engineer checks with sines before trusting a plug-in, through the built bundle: the
// response below saturation stays flat to 20 kHz at every rate and colour, the dry/wet blend
// does not comb, and the colour's aliases stay far below the tone.

#include "HostFixture.h"
#include "plots/Spectrum.h"

#include <cmath>
#include <complex>
#include <string>

namespace
{
using hosttest::Hosted;
using hosttest::pi;

/** The level in dB of the tone at `hz` in the output, 0.2 s after it starts (a Hann-windowed
    correlation over the next 0.1 s). */
double toneLevelDb (Hosted& h, double hz, float amplitude)
{
    const int settle = (int) (0.2 * h.rate), span = (int) (0.1 * h.rate);
    std::complex<double> sum;
    double weights = 0.0;
    h.run (0.3, [&] (int i, int) { return amplitude * (float) std::sin (2.0 * pi * hz * i / h.rate); },
           [&] (const juce::AudioBuffer<float>& b, int start) {
               for (int i = 0; i < b.getNumSamples(); ++i)
               {
                   const int at = start + i - settle;
                   if (at < 0 || at >= span)
                       continue;
                   const double window = 0.5 - 0.5 * std::cos (2.0 * pi * at / span);
                   sum += window * (double) b.getSample (0, i) * std::polar (1.0, -2.0 * pi * hz * (start + i) / h.rate);
                   weights += window;
               }
           });
    return 20.0 * std::log10 (2.0 * std::abs (sum) / weights / amplitude);
}
} // namespace

TEST (ColourThroughTheBundle, FlatBelowSaturationAtEveryRateColourAndMix)
{
    // -30 dBFS: below the threshold, so no reduction and no presence lift. Within 0.5 dB of the
    // 1 kHz level up to 18 kHz and within 1 dB at 20 kHz (where the rate allows).
    constexpr float amplitude = 0.0316f;
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const char* colour : { "0", "30", "100" })
            for (const char* mix : { "100", "50" })
            {
                Hosted h (rate, 512);
                h.set ("colour", colour);
                h.set ("mix", mix);
                h.prepare();
                const double reference = toneLevelDb (h, 1000.0, amplitude);
                std::string levels;
                for (const double hz : { 100.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0 })
                {
                    const double bound = hz > 18000.0 ? 1.0 : 0.5;
                    const double relative = toneLevelDb (h, hz, amplitude) - reference;
                    EXPECT_TRUE (std::abs (relative) <= bound)
                        << rate << " Hz, colour " << colour << ", mix " << mix << ": " << hz << " Hz is " << relative
                        << " dB off the 1 kHz level";
                    levels += " " + juce::String (relative, 2).toStdString();
                }
                std::printf ("%.0f Hz, colour %s, mix %s, at 0.1/5/10/15/18/20 kHz:%s dB\n", rate, colour, mix, levels.c_str());
            }
}

TEST (ColourThroughTheBundle, AliasesStayFarBelowTheTone)
{
    // A -6 dBFS tone; everything up to 20 kHz that is not one of its harmonics, against it.
    struct Case
    {
        const char* name;
        const char* colour;
        const char* inGain;
        double bound;
    };
    const Case cases[] = { { "defaults", "30", "-6", -80.0 }, { "colour 100, In +12", "100", "12", -70.0 } };
    constexpr size_t size = 65536;
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
            for (const double hz : { 4100.0, 9900.0 })
            {
                Hosted h (rate, 512);
                h.set ("colour", c.colour);
                h.set ("inGain", c.inGain);
                h.prepare();
                const size_t bin = pxplots::toneBin (hz, rate, size);
                const double tone = (double) bin * rate / (double) size;
                std::vector<float> out;
                h.run (0.5 + (double) size / rate, [&] (int i, int) { return 0.5f * (float) std::sin (2.0 * pi * tone * i / rate); },
                       [&] (const juce::AudioBuffer<float>& b, int) {
                           out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
                       });
                const double aliases = pxplots::nonHarmonicDb (pxplots::binPowers (out, size), bin, rate, 20000.0);
                EXPECT_TRUE (aliases <= c.bound) << c.name << ", " << rate << " Hz, a " << hz << " Hz tone: " << aliases << " dB";
                std::printf ("%s, %.0f Hz, %.0f Hz tone: %.1f dB\n", c.name, rate, hz, aliases);
            }
}
