#pragma once

namespace family
{
/** 4x oversampling interpolator that estimates the inter-sample peak of one channel. */
class TruePeak
{
public:
    static constexpr int taps = 32;
    static constexpr int phases = 4;

    TruePeak() noexcept;

    /** Pushes one sample and returns the largest of |x| and the four interpolated magnitudes. */
    float push (float x) noexcept;

    /** Pushes a block and returns the largest interpolated magnitude in it (the samples' own
        magnitudes are the caller's); the same arithmetic as push, several samples at a time. */
    float pushBlock (const float* x, int n) noexcept;

    /** Pushes a block into the history without interpolating it. */
    void pushQuietly (const float* x, int n) noexcept;

    /** The largest magnitude in the history. */
    float historyPeak() const noexcept;

    /** An upper bound of every interpolated magnitude while the history and the samples
        pushed with it stay within `windowPeak`: the largest sum of a phase's absolute
        coefficients times it, with room for the sums' rounding. */
    static float peakBound (float windowPeak) noexcept;

    /** Phase k of the current history, summed from the newest sample backwards. */
    float phaseOutput (int k) const noexcept;

    alignas (16) float coefficients[taps * phases];
    float recent[taps] {};
    int position = 0;
};
} // namespace family
