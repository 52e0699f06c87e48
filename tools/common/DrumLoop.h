#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** The demo's drums, shared by the host tool's demo and the editor pictures. */
namespace drumloop
{
constexpr double hitRiseSeconds = 0.0015;
constexpr double hitLevel = 0.5;   // a drum bus peaking near -6 dBFS, with headroom for the mix

/** A two-bar synthetic drum loop: kick, snare and hats, with room for the compressor to act.
    Each hit rises over a millisecond and a half, as a miked drum does, rather than jumping to
    full level in one sample. */
inline juce::AudioBuffer<float> demoLoop (double rate)
{
    const int length = (int) (rate * 4.0);
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    juce::Random random (1234);
    const double beat = rate * 0.5; // 120 bpm

    for (int hit = 0; hit < 8; ++hit)
    {
        const int start = (int) (hit * beat);
        const bool snare = hit % 2 == 1;
        for (int i = 0; i < (int) (rate * 0.4) && start + i < length; ++i)
        {
            const double t = i / rate;
            const double rise = std::min (1.0, t / hitRiseSeconds);
            const double kick = snare ? 0.0 : 0.9 * std::sin (2 * juce::MathConstants<double>::pi * (50 + 90 * std::exp (-t * 30)) * t) * std::exp (-t * 8);
            const double noise = random.nextFloat() * 2.0 - 1.0;
            const double sn = snare ? 0.6 * noise * std::exp (-t * 18) + 0.4 * std::sin (2 * juce::MathConstants<double>::pi * 190 * t) * std::exp (-t * 20) : 0.0;
            for (int ch = 0; ch < 2; ++ch)
                b.addSample (ch, start + i, (float) (hitLevel * rise * (kick + sn)));
        }
    }
    for (int hat = 0; hat < 16; ++hat)
    {
        const int start = (int) (hat * beat / 2);
        for (int i = 0; i < (int) (rate * 0.05) && start + i < length; ++i)
        {
            const float rise = std::min (1.0f, (float) i / (float) (hitRiseSeconds * rate));
            const float v = (float) hitLevel * rise * 0.15f * (random.nextFloat() * 2 - 1) * std::exp (-(float) i / (float) rate * 80.0f);
            b.addSample (0, start + i, v);
            b.addSample (1, start + i, v * 0.8f);
        }
    }
    return b;
}

} // namespace drumloop
