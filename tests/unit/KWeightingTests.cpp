// The loudness weighting checked against libebur128, an independent BS.1770 implementation.

#include "TestSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> signal (double toneHz, int channels, double rate, double seconds)
{
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    juce::Random random (99);
    double p[7] {};
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        float v;
        if (toneHz <= 0)
        {
            // Paul Kellet's economy pink-noise filter on white noise.
            const double w = random.nextDouble() * 2.0 - 1.0;
            p[0] = 0.99886 * p[0] + w * 0.0555179;
            p[1] = 0.99332 * p[1] + w * 0.0750759;
            p[2] = 0.96900 * p[2] + w * 0.1538520;
            p[3] = 0.86650 * p[3] + w * 0.3104856;
            p[4] = 0.55000 * p[4] + w * 0.5329522;
            p[5] = -0.7616 * p[5] - w * 0.0168980;
            v = (float) (0.05 * (p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + w * 0.5362));
            p[6] = w * 0.115926;
        }
        else
            v = 0.25f * (float) std::sin (2.0 * pxtest::pi * toneHz * i / rate);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, ch == 1 ? v * 0.7f : v);
    }
    return b;
}

/** Our weighted mean square over the signal after the first second, in dB of the channel sum. */
double ourLoudness (const juce::AudioBuffer<float>& b, double rate)
{
    family::Weigher w;
    const int block = 480;
    double sum = 0;
    int blocks = 0;
    for (int start = 0; start + block <= b.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (const_cast<float**> (b.getArrayOfReadPointers()), b.getNumChannels(), start, block);
        const double power = w.power (view, rate);
        if (start >= rate)
        {
            sum += power;
            ++blocks;
        }
    }
    // Our figure averages the two channels; BS.1770 sums them.
    return -0.691 + 10.0 * std::log10 (sum / blocks * b.getNumChannels());
}

double ebur128Loudness (const juce::AudioBuffer<float>& b, double rate)
{
    auto* st = ebur128_init ((unsigned) b.getNumChannels(), (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> interleaved;
    const int skip = (int) rate;
    for (int i = skip; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            interleaved.push_back (b.getSample (ch, i));
    ebur128_add_frames_float (st, interleaved.data(), (size_t) (b.getNumSamples() - skip));
    double loudness = 0;
    ebur128_loudness_global (st, &loudness);
    ebur128_destroy (&st);
    return loudness;
}
} // namespace

TEST (KWeighting, MatchesLibebur128)
{
    // Two known differences from the standard's own coefficients, which the tolerances allow for:
    // - our high pass is normalised to unity in its pass band, the standard's (b = 1, -2, 1) sits
    //   0.04 dB higher, so every reading is about 0.045 dB lower;
    // - our shelf is the cookbook high shelf at the standard's corner, gain and Q. It meets the
    //   standard's curve below 500 Hz and above 5 kHz and lies up to 0.37 dB under it in between
    //   (0.21 dB at 997 Hz).
    // Both ends of gain match use the same weighting, so neither matters unless input and output
    // spectra differ.
    const struct { const char* name; double toneHz; double toleranceDb; } signals[] = {
        { "40 Hz", 40.0, 0.06 },
        { "100 Hz", 100.0, 0.06 },
        { "997 Hz", 997.0, 0.3 },
        { "10 kHz", 10000.0, 0.06 },
        { "pink noise", 0.0, 0.2 },
    };
    for (double rate : { 44100.0, 48000.0 })
        for (int channels : { 1, 2 })
            for (const auto& s : signals)
            {
                const auto b = signal (s.toneHz, channels, rate, 6.0);
                EXPECT_NEAR (ourLoudness (b, rate), ebur128Loudness (b, rate), s.toleranceDb)
                    << rate << " Hz, " << channels << " ch, " << s.name;
            }
}

TEST (KWeighting, TwoWeighersSideBySideGiveWhatEachGivesAlone)
{
    // Different signals and rates in the two weighers, blocks of every length the callback sees
    // (1 and odd ones included), and channel counts and designs that take the four-lane path,
    // the two-lane one for a mono pair, and neither. Each lane runs its weigher's own
    // arithmetic, so the sums and the carried states are those of the weighers run one after
    // the other.
    const auto noise = signal (0.0, 2, 48000.0, 0.2), tone = signal (997.0, 2, 48000.0, 0.2);
    const struct { int firstChannels, secondChannels; double firstRate, secondRate; } cases[] = {
        { 2, 2, 48000.0, 48000.0 }, { 2, 2, 44100.0, 96000.0 }, { 1, 1, 48000.0, 48000.0 }, { 1, 1, 44100.0, 96000.0 },
        { 2, 1, 48000.0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        family::Weigher alone[2], together[2];
        for (int k = 0; k < 2; ++k)
        {
            alone[k].designFor (k == 0 ? c.firstRate : c.secondRate);
            together[k].designFor (k == 0 ? c.firstRate : c.secondRate);
        }
        const auto channelsOf = [] (const juce::AudioBuffer<float>& b, int count, int start) {
            family::Weigher::Channels view;
            view.count = count;
            for (int ch = 0; ch < count; ++ch)
                view.data[ch] = b.getReadPointer (ch) + start;
            return view;
        };
        int start = 0;
        for (int length : { 1, 7, 16, 64, 333, 512, 2048 })
        {
            const auto first = channelsOf (noise, c.firstChannels, start), second = channelsOf (tone, c.secondChannels, start);
            const double firstAlone = alone[0].sumOfSquares (first, length), secondAlone = alone[1].sumOfSquares (second, length);
            double firstTogether = 0.0, secondTogether = 0.0;
            family::Weigher::sumsOfSquaresSideBySide (together[0], first, together[1], second, length, firstTogether, secondTogether);
            EXPECT_EQ (firstTogether, firstAlone) << c.firstChannels << "/" << c.secondChannels << " ch, block of " << length;
            EXPECT_EQ (secondTogether, secondAlone) << c.firstChannels << "/" << c.secondChannels << " ch, block of " << length;
            EXPECT_GT (firstAlone, 0.0);
            start += length;
        }
        for (int k = 0; k < 2; ++k)
            for (int section = 0; section < 2; ++section)
                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_EQ (together[k].sections[section].s1[ch], alone[k].sections[section].s1[ch]);
                    EXPECT_EQ (together[k].sections[section].s2[ch], alone[k].sections[section].s2[ch]);
                }
    }
}
