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

    /** Phase k of the current history, summed from the newest sample backwards. */
    float phaseOutput (int k) const noexcept;

    float coefficients[taps * phases];
    float recent[taps] {};
    int position = 0;
};
} // namespace family
