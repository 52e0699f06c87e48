// An hour of varied program material through the built bundle, offline, with random automation
// of every parameter: no NaN, infinity or subnormal ever comes out, and the cost per block stays
// flat (a denormal slow-down would show as minutes that cost several times the others).
// Usage: px_soak [MINUTES]   (default 60; scripts/soak.sh)

#include "hosting/HostedPlugin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Material that changes character every few seconds: music-like noise, transients, silence,
    full-scale and over-full-scale passages. */
struct Program
{
    float next (int ch)
    {
        if (ch == 0)
        {
            if (--left <= 0)
            {
                kind = random.nextInt (5);
                left = (int) (rate * (1 + random.nextInt (8)));
                level = random.nextFloat();
            }
            ++i;
            const float noise = random.nextFloat() * 2.0f - 1.0f;
            lp = 0.95f * lp + 0.05f * noise;
            if (std::abs (lp) < 1.0e-30f)
                lp = 0.0f; // program material carries no subnormals of its own
            switch (kind)
            {
                case 0: value = level * (0.6f * (float) std::sin (i * 0.013) + 2.0f * lp); break;              // music-like
                case 1: value = (i % 12000 < 400 ? 0.9f : 0.02f) * noise; break;                                 // transients
                case 2: value = 0.0f; break;                                                                      // silence
                case 3: value = (float) std::sin (i * 0.05); break;                                               // full scale
                default: value = 4.0f * (float) std::sin (i * 0.003); break;                                      // over full scale
            }
        }
        return ch == 0 ? value : 0.8f * value + 0.05f * lp;
    }

    juce::Random random { 77 };
    int kind = 0, left = 0;
    juce::int64 i = 0;
    float level = 0.5f, lp = 0.0f, value = 0.0f;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int minutes = argc > 1 ? std::max (1, atoi (argv[1])) : 60;
    const auto bundle = juce::File (PX_BUILT_BINARY_DIR).getParentDirectory().getParentDirectory();

    juce::String error;
    auto plugin = pxhost::loadPlugin (bundle, rate, block, error);
    if (plugin == nullptr)
    {
        std::cerr << "soak: " << error << "\n";
        return 1;
    }
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    plugin->setBusesLayout (layout);
    plugin->prepareToPlay (rate, block);

    Program program, key;
    juce::Random automation (5);
    juce::AudioBuffer<float> b (4, block);
    juce::MidiBuffer midi;
    const int blocksPerMinute = (int) (rate * 60 / block);
    std::vector<double> minuteCost;
    juce::int64 nonFinite = 0, subnormal = 0;

    for (int minute = 0; minute < minutes; ++minute)
    {
        double ticks = 0;
        for (int k = 0; k < blocksPerMinute; ++k)
        {
            // Every parameter now and then; the bypass only briefly, since minutes spent
            // bypassed would cost a fraction of the others and blur the comparison.
            if (automation.nextInt (200) == 0)
                for (auto* p : plugin->getParameters())
                    if (automation.nextInt (3) == 0)
                        pxhost::setParameter (*p, p == plugin->getBypassParameter() ? (automation.nextInt (10) == 0 ? 1.0f : 0.0f)
                                                                                     : automation.nextFloat());

            for (int i = 0; i < block; ++i)
            {
                b.setSample (0, i, program.next (0));
                b.setSample (1, i, program.next (1));
                b.setSample (2, i, 0.3f * key.next (0));
                b.setSample (3, i, 0.3f * key.next (1));
            }

            const auto start = juce::Time::getHighResolutionTicks();
            plugin->processBlock (b, midi);
            ticks += (double) (juce::Time::getHighResolutionTicks() - start);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float v = b.getSample (ch, i);
                    nonFinite += ! std::isfinite (v);
                    subnormal += std::fpclassify (v) == FP_SUBNORMAL;
                }
        }
        minuteCost.push_back (juce::Time::highResolutionTicksToSeconds ((juce::int64) ticks) * 1.0e9 / (blocksPerMinute * block));
        std::cerr << "\rsoak: minute " << minute + 1 << " of " << minutes << ", " << minuteCost.back() << " ns per frame   " << std::flush;
    }
    std::cerr << "\n";

    auto sorted = minuteCost;
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const double worst = sorted.back();
    std::cout << "soak: " << minutes << " min of audio, " << nonFinite << " non-finite and " << subnormal
              << " subnormal output samples, cost per frame median " << median << " ns, worst minute " << worst << " ns\n";

    // A denormal stall costs tens of times the normal path; three times the median is a generous
    // allowance for a busy machine.
    const bool flat = worst <= 3.0 * median;
    if (nonFinite != 0 || subnormal != 0 || ! flat)
    {
        std::cout << "soak: FAILED\n";
        return 1;
    }
    std::cout << "1 passed, 0 failed\n";
    return 0;
}
