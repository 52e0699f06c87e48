#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** The benchmarks' steady material: a slowly swelling tone per channel with a little noise. */
inline juce::AudioBuffer<float> steadyMaterial (int channels, int samples)
{
    juce::AudioBuffer<float> source (channels, samples);
    juce::Random random (3);
    for (int i = 0; i < samples; ++i)
    {
        const float envelope = 0.2f + 0.8f * (float) std::abs (std::sin (i * 2.0e-4));
        for (int ch = 0; ch < channels; ++ch)
            source.setSample (ch, i, envelope * (0.6f * (float) std::sin (i * 0.03 * (ch + 1)) + 0.3f * (random.nextFloat() - 0.5f)));
    }
    return source;
}
