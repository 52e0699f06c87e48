// The saturator's curve, shared by the kernels that run it at the base rate (ColourKernels.inl)
// and on the oversampled frames (OversamplingKernels.inl): the antiderivative quotient of tanh
// between consecutive curve inputs, from its series about the midpoint or, for inputs far apart,
// from the difference of ln cosh values.

#pragma once

#include "processor/engine/maths/VectorMath.inl"

#include <algorithm>

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
/** Below this distance d between consecutive curve inputs, the antiderivative quotient is taken
    from its Taylor series about the midpoint instead of the difference of two ln cosh values:
    no logarithm, no exponential. What the series leaves out is at most about 8.4e-4 |t| d^6
    (t the tanh of the midpoint; 1.0e-8 at most at d = 0.2): up to this distance less than one
    step of single precision at t, no more than the series' own arithmetic rounds away. Busy
    material at four times the rate has many pairs between 0.1 and 0.2 apart, where a shorter
    reach would send whole vectors to the ln cosh pair, which costs several series' worth. */
constexpr double seriesBelow = 0.2;

/** (ln cosh u1 - ln cosh u0) / (u1 - u0) for inputs apart, in double precision:
    ln cosh u1 - ln cosh u0 = (|u1| - |u0|) + ln((1 + e1) / (1 + e0)), e = e^(-2|u|), divided by d;
    one division serves both quotients. */
inline VD lnCoshQuotient (VD u1, VD u0, const Tables& tables) noexcept
{
    const VD d = u1 - u0;
    const VD e1 = expOf (-2.0 * vabs (u1), tables), e0 = expOf (-2.0 * vabs (u0), tables);
    const VD onePlusE0 = 1.0 + e0;
    const VD reciprocal = 1.0 / (onePlusE0 * d);
    const VD lnCoshDifference = (vabs (u1) - vabs (u0)) + log1pOf ((e1 - e0) * (d * reciprocal), tables);
    return lnCoshDifference * (onePlusE0 * reciprocal);
}

#if PX_VECTOR_BYTES == 16
inline V4 lnCoshQuotient (V4 u1, V4 u0, const Tables& tables) noexcept
{
    const VD low = lnCoshQuotient (VD { u1[0], u1[1] }, VD { u0[0], u0[1] }, tables);
    const VD high = lnCoshQuotient (VD { u1[2], u1[3] }, VD { u0[2], u0[3] }, tables);
    return V4 { low[0], low[1], high[0], high[1] };
}
#endif

/** Whether any lane of a comparison of four doubles is true (its sign bit set). */
inline bool anyOf (VL4 mask) noexcept
{
#if defined(__AVX2__)
    return _mm256_movemask_pd ((__m256d) mask) != 0;
#else
    return ((mask[0] | mask[1] | mask[2] | mask[3]) >> 63) != 0;
#endif
}

/** The antiderivative quotient about the midpoint m of pairs of curve inputs d apart (eight or four),
    from t = tanh m, with L = ln cosh: t + d^2/24 L3(m) + d^4/1920 L5(m), where L3 = -2 t (1 - t^2)
    is the third derivative and L5 = t (1 - t^2) (16 - 24 t^2) the fifth; gathered as
    t + d^2 t (1 - t^2) (d^2 (1/120 - t^2/80) - 1/12), three multiplies and four multiply-adds.
    Equal inputs (silence among them) give exactly tanh m. */
template <typename V>
inline V seriesAround (V t, V d) noexcept
{
    const V t2 = t * t, d2 = d * d;
    const V slopeTimesT = madd (-t2, t, t);
    const V inner = madd (d2, madd (t2, V {} - 1.0f / 80.0f, V {} + 1.0f / 120.0f), V {} - 1.0f / 12.0f);
    return madd (d2 * slopeTimesT, inner, t);
}

/** The series' quotient from the midpoints themselves: seriesAround (tanh m, d). */
template <typename V>
inline V seriesQuotient (V mid, V d) noexcept
{
    return seriesAround (tanhOf (mid), d);
}

/** The series' quotients of four inputs, with the lanes whose inputs lie more than `seriesBelow`
    apart (among those `counted`) taken from the difference of ln cosh values instead. */
inline V4 withFarLanes (V4 series, V4 u1, V4 u0, VL4 counted, const Tables& tables) noexcept
{
    const V4 d = u1 - u0;
    const auto far = ((d > seriesBelow) | (d < -seriesBelow)) & (decltype (d > 0.0)) counted;
    if (! anyOf ((VL4) far))
        return series;
    return far ? lnCoshQuotient (u1, u0, tables) : series;
}

/** The lanes below `counted` of two vectors of four, as masks. */
inline VL4 countedLanes (int counted, int vector) noexcept
{
    const VL4 lanes { 0, 1, 2, 3 };
    return (VL4) (lanes < (std::uint64_t) std::max (counted - 4 * vector, 0));
}

using VI8 = std::int32_t __attribute__ ((vector_size (32)));

/** Whether any lane of a comparison of eight floats is true (its sign bit set). */
inline bool anyOf (VI8 mask) noexcept
{
#if defined(__AVX2__)
    return _mm256_movemask_ps ((__m256) mask) != 0;
#else
    using Half = std::int32_t __attribute__ ((vector_size (16)));
    const Half either = __builtin_shufflevector (mask, mask, 0, 1, 2, 3) | __builtin_shufflevector (mask, mask, 4, 5, 6, 7);
    return ((either[0] | either[1]) | (either[2] | either[3])) < 0;
#endif
}

#if PX_VECTOR_BYTES == 16
/** Whether any lane of a comparison of four floats is true (its sign bit set). */
inline bool anyOf (VI mask) noexcept
{
 #if defined(__SSE2__)
    return _mm_movemask_ps ((__m128) mask) != 0;
 #elif defined(__aarch64__)
    return vminvq_s32 (mask) < 0;
 #else
    return ((mask[0] | mask[1]) | (mask[2] | mask[3])) < 0;
 #endif
}
#endif

/** Curve inputs u = k (x + b) (eight or four), each value's and the one before it, in single
    precision as the series takes them: their midpoints and differences, and whether any pair
    among the lanes `counted` lies more than `seriesBelow` apart. */
template <typename V>
struct CurveInputs
{
    V mid, apart;
    bool far;
};

/** The lanes whose pair of curve inputs lies more than `seriesBelow` apart, where the series
    gives way to the difference of ln cosh values. */
template <typename V>
inline auto fartherThanSeries (V apart) noexcept
{
    using Mask = decltype (apart > 0.0f);
    return (V) ((Mask) apart & 0x7fffffff) > (float) seriesBelow;   // the magnitude: the sign bit cleared
}

template <typename V, typename Mask>
inline CurveInputs<V> curveInputs (V x, V previous, V k, V b, Mask counted) noexcept
{
    const V u1 = k * (x + b), u0 = k * (previous + b);
    const V d = u1 - u0;
    return { (u1 + u0) * 0.5f, d, anyOf (fartherThanSeries (d) & counted) };
}
} // namespace
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
