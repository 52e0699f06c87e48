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
constexpr double sqrt2 = 1.41421356237309514547e+00;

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
} // namespace detail

/** e^x per lane, for x in [-700, 0]. */
inline __m128d exp2Lanes (__m128d x) noexcept
{
    using namespace detail;
    x = _mm_max_pd (x, _mm_set1_pd (-700.0));
    const __m128i n32 = _mm_cvtpd_epi32 (_mm_mul_pd (x, _mm_set1_pd (log2e))); // rounds to nearest
    const __m128d n = _mm_cvtepi32_pd (n32);
    const __m128d r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (ln2Hi))), _mm_mul_pd (n, _mm_set1_pd (ln2Lo)));
    const __m128d er = _mm_add_pd (_mm_set1_pd (1.0), expm1Series (r));
    const __m128i biased = _mm_unpacklo_epi32 (_mm_add_epi32 (n32, _mm_set1_epi32 (1023)), _mm_setzero_si128());
    return _mm_mul_pd (er, _mm_castsi128_pd (_mm_slli_epi64 (biased, 52)));
}

/** ln(1 + y) per lane, for y in [0, 1]. */
inline __m128d log1p2Lanes (__m128d y) noexcept
{
    using namespace detail;
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d z = _mm_add_pd (one, y);
    const __m128d big = _mm_cmpgt_pd (z, _mm_set1_pd (sqrt2));
    const __m128d m = _mm_mul_pd (z, _mm_or_pd (_mm_and_pd (big, _mm_set1_pd (0.5)), _mm_andnot_pd (big, one)));
    const __m128d e = _mm_and_pd (big, one);
    // ln m = 2 atanh t, |t| <= 0.1716: the series to t^21 leaves less than 2^-60.
    const __m128d t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
    const __m128d t2 = _mm_mul_pd (t, t);
    __m128d p = _mm_set1_pd (1.0 / 21.0);
    for (int k = 9; k >= 1; --k)
        p = _mm_add_pd (_mm_mul_pd (p, t2), _mm_set1_pd (1.0 / (2 * k + 1)));
    const __m128d twoT = _mm_add_pd (t, t);
    const __m128d lnM = _mm_add_pd (twoT, _mm_mul_pd (_mm_mul_pd (twoT, t2), p));
    // What rounding 1 + y lost, to first order.
    const __m128d correction = _mm_div_pd (_mm_sub_pd (y, _mm_sub_pd (z, one)), z);
    return _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (ln2Hi)),
                       _mm_add_pd (_mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (ln2Lo)), correction), lnM));
}

/** ln cosh u per lane: |u| + ln(1 + e^(-2|u|)) - ln 2, which neither overflows nor loses
    precision for large |u|. */
inline __m128d lnCosh2Lanes (__m128d u) noexcept
{
    const __m128d a = _mm_andnot_pd (_mm_set1_pd (-0.0), u);
    const __m128d l = log1p2Lanes (exp2Lanes (_mm_mul_pd (a, _mm_set1_pd (-2.0))));
    return _mm_add_pd (_mm_sub_pd (a, _mm_set1_pd (detail::ln2Hi)), _mm_sub_pd (l, _mm_set1_pd (detail::ln2Lo)));
}

/** tanh x for x >= 0, through e^(-2x) - 1 so that small x keep their precision. */
inline double tanhPositive (double x) noexcept
{
    using namespace detail;
    const double y = -2.0 * x;
    double em1;
    if (y > -0.34)
        em1 = _mm_cvtsd_f64 (expm1Series (_mm_set1_pd (y)));
    else
        em1 = _mm_cvtsd_f64 (exp2Lanes (_mm_set1_pd (y))) - 1.0;
    return -em1 / (2.0 + em1);
}
} // namespace fet::fast
