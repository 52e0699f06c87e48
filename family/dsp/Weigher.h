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

    /** Up to two channels of a block, as pointers to their first samples. */
    struct Channels
    {
        const float* data[2] {};
        int count = 0;
    };

    /** The weighted sum of squares of `samples` samples of each channel, carrying the filter
        states on; the weighting must have been designed. */
    double sumOfSquares (const Channels& channels, int samples) noexcept;

    /** Two weighers over blocks of the same length and channel count, one vector lane per channel
        side by side (two mono weighers of one design in two lanes; two stereo ones in four, where
        the processor has four-lane double vectors), so that neither waits on its own recursion
        alone. Adds to `firstSum` and `secondSum` what each weigher's sumOfSquares would give. */
    static void sumsOfSquaresSideBySide (Weigher& first, const Channels& firstChannels, Weigher& second,
                                         const Channels& secondChannels, int samples, double& firstSum,
                                         double& secondSum) noexcept;

    /** Designs the weighting for `sampleRate` unless it is designed for it already. */
    void designFor (double sampleRate) noexcept;

    /** Clears the filter memories and keeps the design. */
    void clearState() noexcept;

    void design (double sampleRate) noexcept;

    Section sections[2];
    double designedRate = 0.0;
};
} // namespace family
