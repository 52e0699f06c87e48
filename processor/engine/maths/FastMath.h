#pragma once

// Inlined polynomial forms of exp and log for the engine's arithmetic (the kernels run the same
// forms several lanes at a time). Range reduction by
// powers of two with Cody-Waite splits of ln 2, then plain Taylor (exp) and atanh (log) series
// whose coefficients are exact reciprocals; errors stay within a couple of units in the last
// place over the ranges the compressor uses (checked against the standard library in the tests).
// Callers run with denormals flushed, and keep arguments within the noted ranges.

#include <cstdint>
#include <cstring>

namespace fet::fast
{
//==============================================================================
// Single precision

/** e^x for x in [-80, 80]. */
inline float exp (float x) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f;
    const float n = (float) (int) (x * log2e + (x >= 0.0f ? 0.5f : -0.5f));
    const float r = (x - n * ln2Hi) - n * ln2Lo;
    // Taylor series to r^7: |r| <= 0.347, so the first omitted term is below 2^-27.
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const std::int32_t bits = ((std::int32_t) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

/** e^x for |x| <= 0.01 (one-pole coefficients): the Taylor series to x^4, no range reduction.
    Always inlined: the engine's per-instruction-set kernels use it (see releaseCoefficient). */
[[gnu::always_inline]] inline float expSmall (float x) noexcept
{
    return 1.0f + x * (1.0f + x * (0.5f + x * (1.0f / 6.0f + x * (1.0f / 24.0f))));
}

/** ln x for normal positive x. */
inline float log (float x) noexcept
{
    constexpr float ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f;
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    int e = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000; // mantissa in [1, 2)
    float m;
    std::memcpy (&m, &bits, sizeof m);
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++e;
    }
    // ln m = 2 atanh t with |t| <= 0.1716: the series to t^9 leaves less than 2^-28.
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    float p = 1.0f / 9.0f;
    p = p * t2 + 1.0f / 7.0f;
    p = p * t2 + 1.0f / 5.0f;
    p = p * t2 + 1.0f / 3.0f;
    const float fe = (float) e;
    return fe * ln2Hi + (fe * ln2Lo + (2.0f * t + 2.0f * t * t2 * p));
}

//==============================================================================
// Double precision: the tables behind the engine's vector exponential and logarithm

namespace detail
{
constexpr double ln2Hi = 6.93147180369123816490e-01;   // 32 trailing zero bits: n * ln2Hi is exact
constexpr double ln2Lo = 1.90821492927058770002e-10;
constexpr double log2e = 1.44269504088896338700e+00;

constexpr int expSteps = 32;          // e^x = 2^(k / 32) e^r with |r| <= ln 2 / 64
constexpr int logSteps = 128;         // ln z = ln c + ln(z / c) with c on a grid of 1/128 over [0.5, 2]
constexpr int logEntries = 3 * logSteps / 2 + 1;

/** 2^(j/32), ln c and 1/c, filled once from the standard library. */
struct Tables
{
    double twoToThe[expSteps];
    double lnGrid[logEntries];
    double invGrid[logEntries];
};

const Tables& tables() noexcept;
} // namespace detail
} // namespace fet::fast
