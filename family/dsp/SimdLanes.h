#pragma once

#include <cstdint>

#if defined(__SSE2__)
 #include <immintrin.h>
#elif defined(__aarch64__)
 #include <arm_neon.h>
#endif

// Four floats or two doubles in one 16-byte register, as GCC vector types: the compiler maps
// them onto SSE2 on x86-64 and ASIMD on aarch64. The DSP's baseline loops are written with these;
// wider x86-only forms sit beside them where they pay.
namespace family::lanes
{
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Double2 = double __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

inline Double2 load2 (const double* p) noexcept
{
    Double2 v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

inline void store2 (double* p, Double2 v) noexcept { __builtin_memcpy (p, &v, sizeof v); }
inline void store4 (float* p, Float4 v) noexcept { __builtin_memcpy (p, &v, sizeof v); }

// Conversions between a pair of doubles and half of four floats, one instruction each (the same
// through eight-byte vector types goes lane by lane through memory).

/** Lanes 0 and 1, widened. */
inline Double2 widenLow (Float4 x) noexcept
{
#if defined(__SSE2__)
    return (Double2) _mm_cvtps_pd ((__m128) x);
#elif defined(__aarch64__)
    return (Double2) vcvt_f64_f32 (vget_low_f32 ((float32x4_t) x));
#else
    return Double2 { x[0], x[1] };
#endif
}

/** Lanes 2 and 3, widened. */
inline Double2 widenHigh (Float4 x) noexcept
{
#if defined(__SSE2__)
    return (Double2) _mm_cvtps_pd (_mm_movehl_ps ((__m128) x, (__m128) x));
#elif defined(__aarch64__)
    return (Double2) vcvt_high_f64_f32 ((float32x4_t) x);
#else
    return Double2 { x[2], x[3] };
#endif
}

/** Two pairs of doubles rounded to four floats, `low`'s first. */
inline Float4 narrow2 (Double2 low, Double2 high) noexcept
{
#if defined(__SSE2__)
    return (Float4) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) low), _mm_cvtpd_ps ((__m128d) high));
#elif defined(__aarch64__)
    return (Float4) vcvt_high_f32_f64 (vcvt_f32_f64 ((float64x2_t) low), (float64x2_t) high);
#else
    return Float4 { (float) low[0], (float) low[1], (float) high[0], (float) high[1] };
#endif
}

/** x in every lane: a broadcast (Float4 {} + x would add the zeros lane by lane, since 0 + x is
    not x for x = -0). */
inline Float4 splat4 (float x) noexcept { return Float4 { x, x, x, x }; }

/** The larger of each pair of lanes (the second where either is NaN, as the SSE instruction). */
inline Float4 max4 (Float4 a, Float4 b) noexcept { return a > b ? a : b; }

/** Each lane without its sign. */
inline Float4 magnitude4 (Float4 v) noexcept { return (Float4) ((Int4) v & 0x7fffffff); }

/** The largest of the four lanes. */
inline float largest4 (Float4 v) noexcept
{
    const Float4 pairs = max4 (v, __builtin_shufflevector (v, v, 1, 0, 3, 2));
    return max4 (pairs, __builtin_shufflevector (pairs, pairs, 2, 3, 0, 1))[0];
}

/** Whether any lane of a comparison is true. */
inline bool any4 (Int4 mask) noexcept { return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0; }
} // namespace family::lanes
