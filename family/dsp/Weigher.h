#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace family
{
/** K-weighting (a high shelf then a high pass, both in double precision) of up to two channels,
    reporting the weighted mean square of each block. */
class Weigher
{
public:
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1[2] {}, s2[2] {};
    };

    /** Weighted mean square of channels 0 and 1 (if present); 0 for an empty buffer. */
    double power (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept;

    /** Clears the filter memories and keeps the design. */
    void clearState() noexcept;

    void design (double sampleRate) noexcept;

    Section sections[2];
    double designedRate = 0.0;
};
} // namespace family
