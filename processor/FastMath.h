#pragma once

// Inlined polynomial forms of exp and log for the per-sample arithmetic. Range reduction by
// powers of two with Cody-Waite splits of ln 2, then plain Taylor (exp) and atanh (log) series
// whose coefficients are exact reciprocals; errors stay within a couple of units in the last
// place over the ranges the compressor uses (checked against the standard library in the tests).
// Callers run with denormals flushed, and keep arguments within the noted ranges.

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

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

/** e^x for |x| <= 0.01 (one-pole coefficients): the Taylor series to x^4, no range reduction. */
inline float expSmall (float x) noexcept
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
// Double precision, two lanes at a time (both channels of one sample)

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

/** The Taylor series of e^r - 1 for |r| <= 0.347, to r^13. */
inline __m128d expm1Series (__m128d r) noexcept
{
    constexpr double c[] = { 1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                             1.0 / 362880.0,     1.0 / 40320.0,     1.0 / 5040.0,      1.0 / 720.0,
                             1.0 / 120.0,        1.0 / 24.0,        1.0 / 6.0,         0.5 };
    __m128d p = _mm_set1_pd (c[0]);
    for (int i = 1; i < 12; ++i)
        p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (c[i]));
    // r + r^2 (1/2 + r/6 + ...)
    return _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (r, r), p));
}

inline __m128d gather (const double* table, __m128i index) noexcept
{
    const int i0 = _mm_cvtsi128_si32 (index);
    const int i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, _MM_SHUFFLE (1, 1, 1, 1)));
    return _mm_setr_pd (table[i0], table[i1]);
}
} // namespace detail

/** e^x per lane, for x in [-700, 0]. */
inline __m128d exp2Lanes (__m128d x) noexcept
{
    using namespace detail;
    const auto& t = tables();
    x = _mm_max_pd (x, _mm_set1_pd (-700.0));
    const __m128i k = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (log2e * expSteps))); // rounds to nearest
    const __m128d kd = _mm_cvtepi32_pd (k);
    const __m128d r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (kd, _mm_set1_pd (ln2Hi / expSteps))),
                                  _mm_mul_pd (kd, _mm_set1_pd (ln2Lo / expSteps)));
    // e^r - 1 to r^6: |r| <= 0.0109, so the first omitted term is below 2^-58.
    __m128d p = _mm_set1_pd (1.0 / 720.0);
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 120.0));
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 24.0));
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0 / 6.0));
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (0.5));
    const __m128d em1 = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (r, r), p));

    const __m128i j = _mm_and_si128 (k, _mm_set1_epi32 (expSteps - 1));
    const __m128i n = _mm_srai_epi32 (k, 5);
    const __m128d tj = gather (t.twoToThe, j);
    const __m128i biased = _mm_unpacklo_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (1023)), _mm_setzero_si128());
    return _mm_mul_pd (_mm_add_pd (tj, _mm_mul_pd (tj, em1)), _mm_castsi128_pd (_mm_slli_epi64 (biased, 52)));
}

/** ln(1 + q) per lane, for q in [-0.5, 1]. */
inline __m128d log1p2Lanes (__m128d q) noexcept
{
    using namespace detail;
    const auto& t = tables();
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d z = _mm_add_pd (one, q);
    // What rounding 1 + q lost, so that tiny q keep their precision.
    const __m128d lost = _mm_sub_pd (q, _mm_sub_pd (z, one));
    const __m128i i = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_sub_pd (z, _mm_set1_pd (0.5)), _mm_set1_pd (logSteps))); // nearest
    const __m128d c = _mm_add_pd (_mm_set1_pd (0.5), _mm_mul_pd (_mm_cvtepi32_pd (i), _mm_set1_pd (1.0 / logSteps)));
    const __m128d inv = gather (t.invGrid, i);
    // d = z / c - 1 with |d| <= 1/128 (c = 1 near z = 1, so tiny q keep their precision):
    // ln(1 + d) to d^8 leaves less than 2^-58 of d.
    const __m128d d = _mm_mul_pd (_mm_add_pd (_mm_sub_pd (z, c), lost), inv);
    __m128d p = _mm_set1_pd (-1.0 / 8.0);
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (1.0 / 7.0));
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (-1.0 / 6.0));
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (1.0 / 5.0));
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (-1.0 / 4.0));
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (1.0 / 3.0));
    p = _mm_add_pd (_mm_mul_pd (p, d), _mm_set1_pd (-0.5));
    const __m128d ln1pd = _mm_add_pd (d, _mm_mul_pd (_mm_mul_pd (d, d), p));
    return _mm_add_pd (gather (t.lnGrid, i), ln1pd);
}

/** ln cosh u1 - ln cosh u0 per lane, as (|u1| - |u0|) + ln((1 + e1) / (1 + e0)) with
    e = e^(-2|u|): one logarithm, and neither overflow nor loss of precision for large |u|.
    `e0` is e^(-2|u0|), which the caller may carry over from the previous sample. */
inline __m128d lnCoshDifference (__m128d u1, __m128d u0, __m128d e1, __m128d e0) noexcept
{
    const __m128d signMask = _mm_set1_pd (-0.0);
    const __m128d a1 = _mm_andnot_pd (signMask, u1), a0 = _mm_andnot_pd (signMask, u0);
    const __m128d q = _mm_div_pd (_mm_sub_pd (e1, e0), _mm_add_pd (_mm_set1_pd (1.0), e0));
    return _mm_add_pd (_mm_sub_pd (a1, a0), log1p2Lanes (q));
}

/** e^(-2|u|) per lane. */
inline __m128d expMinusTwoAbs (__m128d u) noexcept
{
    return exp2Lanes (_mm_mul_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), u), _mm_set1_pd (-2.0)));
}

/** ln cosh u per lane (used where no difference is wanted, and by the tests). */
inline __m128d lnCosh2Lanes (__m128d u) noexcept
{
    const __m128d a = _mm_andnot_pd (_mm_set1_pd (-0.0), u);
    const __m128d l = log1p2Lanes (expMinusTwoAbs (u));
    return _mm_add_pd (_mm_sub_pd (a, _mm_set1_pd (detail::ln2Hi)), _mm_sub_pd (l, _mm_set1_pd (detail::ln2Lo)));
}

/** tanh x for x >= 0, as (1 - e^(-2x)) / (1 + e^(-2x)). For small x this is exact to an
    absolute 1e-16, far below the single-precision output it feeds. */
inline double tanhPositive (double x) noexcept
{
    const double e = _mm_cvtsd_f64 (exp2Lanes (_mm_set1_pd (-2.0 * x)));
    return (1.0 - e) / (1.0 + e);
}
} // namespace fet::fast
