#pragma once

#include "tools/common/DrumLoop.h"

#include <cmath>

/** The benchmarks' busy material: the demo's drums, twice as loud, over a pad at -30 dBFS. The
    gain reduction moves on almost every sample, the worst realistic case for the engine. */
inline juce::AudioBuffer<float> busyMaterial (double rate)
{
    auto drums = drumloop::demoLoop (rate);
    for (int i = 0; i < drums.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float pad = 0.03f * (float) (std::sin (2 * juce::MathConstants<double>::pi * 220.0 * t)
                                           + 0.7 * std::sin (2 * juce::MathConstants<double>::pi * 277.2 * t));
        for (int ch = 0; ch < 2; ++ch)
            drums.setSample (ch, i, 2.0f * drums.getSample (ch, i) + pad);
    }
    return drums;
}
