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

    /** Phase k of the current history, summed from the newest sample backwards. */
    float phaseOutput (int k) const noexcept;

    alignas (16) float coefficients[taps * phases];
    float recent[taps] {};
    int position = 0;
};
} // namespace family
