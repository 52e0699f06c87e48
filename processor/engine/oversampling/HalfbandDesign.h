#pragma once

namespace fet
{
/** A half-band low pass as two parallel chains of first-order allpass sections in z^-2,
    H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2: the even-numbered coefficients are A0's sections, the
    odd-numbered ones A1's. Elliptic: equiripple in its stopband, flat in its passband. */
struct HalfbandDesign
{
    static constexpr int maxCoefficients = 8;

    int count = 0;
    double a[maxCoefficients] {};
};

/** The half-band of `count` coefficients (even, at most `maxCoefficients`) whose transition band
    is `transition` wide, as a fraction of the rate the filter runs at, centred on a quarter of
    that rate: it passes up to (1/4 - transition/2) and stops from (1/4 + transition/2). */
HalfbandDesign designHalfband (int count, double transition) noexcept;
} // namespace fet
