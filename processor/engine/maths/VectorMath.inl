// The vector types and arithmetic that every stage's kernels share. Each stage's kernel file
// (CompressorKernels.inl and the others beside it) includes this once per instruction set, in
// the namespace its translation unit names (PX_KERNEL_NAMESPACE): the baseline path, whose
// vectors are 16 bytes (SSE2 on x86-64, ASIMD on aarch64), and on x86-64 the AVX2+FMA path.
//
// Vectors are GCC/Clang vector types as wide as the path's registers. The arithmetic is the
// engine's own single- and double-precision forms (the same range reductions and series as
// FastMath.h). The translation units are compiled without floating-point contraction, so a fused
// multiply-add appears only where `madd` asks for one: the baseline path rounds every product,
// the AVX2 path fuses where it shortens a chain. The baseline path is therefore the same
// arithmetic, bit for bit, on both architectures.

#pragma once

#include "processor/engine/maths/KernelRuns.h"
#include "processor/engine/maths/FastMath.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__AVX2__)
 #include <immintrin.h>
#elif defined(__SSE2__)
 #include <emmintrin.h>
#elif defined(__aarch64__)
 #include <arm_neon.h>
#endif

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
#if defined(__AVX2__)
 #define PX_VECTOR_BYTES 32
#else
 #define PX_VECTOR_BYTES 16
#endif
using VF = float __attribute__ ((vector_size (PX_VECTOR_BYTES)));
using VI = std::int32_t __attribute__ ((vector_size (PX_VECTOR_BYTES)));
using VD = double __attribute__ ((vector_size (PX_VECTOR_BYTES)));
using VL = std::int64_t __attribute__ ((vector_size (PX_VECTOR_BYTES)));
using VU = std::uint64_t __attribute__ ((vector_size (PX_VECTOR_BYTES)));
constexpr int floatLanes = PX_VECTOR_BYTES / 4, doubleLanes = PX_VECTOR_BYTES / 8;
static_assert (floatLanes <= 8, "scratch arrays are padded by one AVX vector");

template <typename V, typename T>
inline V load (const T* p) noexcept
{
    V v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <typename T, typename V>
inline void store (T* p, V v) noexcept
{
    __builtin_memcpy (p, &v, sizeof v);
}

template <typename To, typename From>
inline To bitsOf (From v) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To t;
    __builtin_memcpy (&t, &v, sizeof t);
    return t;
}

// Scalar helpers of this path's own: the standard library's inline functions would be emitted
// here, built for this path's instruction set, as copies the linker may pick for everyone.
inline float minOf (float a, float b) noexcept { return b < a ? b : a; }
inline int minOf (int a, int b) noexcept { return b < a ? b : a; }
inline float maxOf (float a, float b) noexcept { return a < b ? b : a; }
inline float absOf (float a) noexcept { return __builtin_fabsf (a); }

// The larger and the smaller of each pair of lanes. On x86 maxps and minps compute exactly these
// (the first operand where the comparison holds, else the second, NaN and signed zeros alike),
// but GCC makes a comparison and a blend of the forms below; elsewhere the comparison stands
// (ARM's fmax and fmin differ from it for a pair of zeros).
#if defined(__AVX2__)
inline VF vmax (VF a, VF b) noexcept { return (VF) _mm256_max_ps ((__m256) a, (__m256) b); }
inline VF vmin (VF a, VF b) noexcept { return (VF) _mm256_min_ps ((__m256) a, (__m256) b); }
#elif defined(__SSE2__)
inline VF vmax (VF a, VF b) noexcept { return (VF) _mm_max_ps ((__m128) a, (__m128) b); }
inline VF vmin (VF a, VF b) noexcept { return (VF) _mm_min_ps ((__m128) a, (__m128) b); }
#else
inline VF vmax (VF a, VF b) noexcept { return a > b ? a : b; }
inline VF vmin (VF a, VF b) noexcept { return a < b ? a : b; }
#endif
inline VD vabs (VD a) noexcept { return a < 0.0 ? -a : a; }
/** |a| for floats as fabs gives it, the sign bit cleared (a comparison and a choice otherwise,
    which on SSE2 takes five instructions for the one it needs). */
inline VF vabs (VF a) noexcept { return bitsOf<VF> (bitsOf<VI> (a) & 0x7fffffff); }

/** Lanes in a vector of floats or doubles (of the path's width or a fixed one). */
template <typename V>
constexpr int lanesOf = (int) (sizeof (V) / sizeof (V {}[0]));

template <int by, typename V, int... lane>
inline V shiftUp (V v, std::integer_sequence<int, lane...>) noexcept
{
    return __builtin_shufflevector (V {}, v, (lane < by ? lane : lanesOf<V> + lane - by)...);
}

/** The lanes moved up by `by`, zeros shifted in at the bottom. */
template <int by, typename V>
inline V shiftUp (V v) noexcept
{
    return shiftUp<by> (v, std::make_integer_sequence<int, lanesOf<V>> {});
}

template <typename V, int... lane>
inline V broadcastLast (V v, std::integer_sequence<int, lane...>) noexcept
{
    return __builtin_shufflevector (v, v, (lane * 0 + lanesOf<V> - 1)...);
}

/** The last lane in every lane. */
template <typename V>
inline V broadcastLast (V v) noexcept
{
    return broadcastLast (v, std::make_integer_sequence<int, lanesOf<V>> {});
}

template <typename V, typename E, int... lane>
inline V splat (E x, std::integer_sequence<int, lane...>) noexcept
{
    if constexpr (sizeof (V) > PX_VECTOR_BYTES)
    {
        // Wider than the path's registers (four doubles on a 16-byte path): a list of lanes
        // would be built through memory, so each half is spread in its register and the two
        // joined.
        static_assert (sizeof (V) == 2 * PX_VECTOR_BYTES);
        using Half = std::conditional_t<std::is_same_v<E, double>, VD, VF>;
        const Half half = splat<Half> (x, std::make_integer_sequence<int, lanesOf<Half>> {});
        return __builtin_shufflevector (half, half, lane...);
    }
    else
        return V { ((void) lane, x)... };
}

/** x in every lane. (V {} + x would add the zeros lane by lane: 0 + x is not x for x = -0.) */
template <typename V, typename E>
inline V splat (E x) noexcept
{
    return splat<V> (x, std::make_integer_sequence<int, lanesOf<V>> {});
}

/** c, c², ... c^lanes. */
template <typename V, typename T>
inline V powersOf (T c) noexcept
{
    V p {};
    T power = 1;
    for (int j = 0; j < lanesOf<V>; ++j)
        p[j] = power *= c;
    return p;
}

#if defined(__FMA__)
inline float madd (float a, float b, float c) noexcept { return __builtin_fmaf (a, b, c); }
inline double madd (double a, double b, double c) noexcept { return __builtin_fma (a, b, c); }
inline VF madd (VF a, VF b, VF c) noexcept { return (VF) _mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c); }
inline VD madd (VD a, VD b, VD c) noexcept { return (VD) _mm256_fmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c); }
#else
inline float madd (float a, float b, float c) noexcept { return a * b + c; }
inline double madd (double a, double b, double c) noexcept { return a * b + c; }
inline VF madd (VF a, VF b, VF c) noexcept { return a * b + c; }
inline VD madd (VD a, VD b, VD c) noexcept { return a * b + c; }
#endif

/** Eight floats and four doubles whatever the path (two registers each on SSE2), and four floats. */
using V8F = float __attribute__ ((vector_size (32)));
using V4F = float __attribute__ ((vector_size (16)));
using V4 = double __attribute__ ((vector_size (32)));
using VL4 = std::uint64_t __attribute__ ((vector_size (32)));
#if PX_VECTOR_BYTES == 16
inline V8F madd (V8F a, V8F b, V8F c) noexcept { return a * b + c; }
inline V4 madd (V4 a, V4 b, V4 c) noexcept { return a * b + c; }
#endif

//==============================================================================
// Single precision: the forms of fast::log and fast::exp, eight lanes at a time.

inline VF logOf (VF x) noexcept
{
    constexpr float ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f;
    // The mantissa taken to [sqrt 1/2, sqrt 2] without a comparison: an offset added to the bits
    // carries into the exponent exactly where the mantissa, read in [1, 2), is above the float
    // next below sqrt 2 (1.41421356f), and the offset taken off the mantissa bits again leaves it
    // halved there. The same m and exponent as halving those mantissas by a test.
    constexpr std::int32_t carryAbove = 0x00800000 - 0x003504f4;   // 0x3504f4: the next mantissa above it
    const VI bits = bitsOf<VI> (x) + carryAbove;
    const VI e = ((bits >> 23) & 0xff) - 127;
    const VF m = bitsOf<VF> ((bits & 0x007fffff) + (0x3f800000 - carryAbove));
    const VF t = (m - 1.0f) / (m + 1.0f);
    const VF t2 = t * t;
    VF p = VF {} + 1.0f / 9.0f;
    p = madd (p, t2, VF {} + 1.0f / 7.0f);
    p = madd (p, t2, VF {} + 1.0f / 5.0f);
    p = madd (p, t2, VF {} + 1.0f / 3.0f);
    const VF fe = __builtin_convertvector (e, VF);
    const VF twoT = 2.0f * t;
    return madd (fe, VF {} + ln2Hi, madd (fe, VF {} + ln2Lo, twoT + twoT * t2 * p));
}

inline VF expOf (VF x) noexcept
{
    constexpr float log2e = 1.44269504088896341f;
    constexpr float ln2Hi = 0.693359375f, ln2Lo = -2.12194440e-4f;
    const VI ni = __builtin_convertvector (x * log2e + (x >= 0.0f ? VF {} + 0.5f : VF {} - 0.5f), VI);
    const VF n = __builtin_convertvector (ni, VF);
    const VF r = (x - n * ln2Hi) - n * ln2Lo;
#if defined(__FMA__)
    VF p = VF {} + 1.0f / 5040.0f;
    p = madd (p, r, VF {} + 1.0f / 720.0f);
    p = madd (p, r, VF {} + 1.0f / 120.0f);
    p = madd (p, r, VF {} + 1.0f / 24.0f);
    p = madd (p, r, VF {} + 1.0f / 6.0f);
    p = madd (p, r, VF {} + 0.5f);
    p = madd (p, r, VF {} + 1.0f);
    p = madd (p, r, VF {} + 1.0f);
#else
    // Without fused multiply-adds, seven in a row are a long wait for each vector: the series'
    // terms in pairs (Estrin's scheme) wait on three, so that more vectors are under way at once.
    const VF r2 = r * r, r4 = r2 * r2;
    const VF p01 = r + 1.0f, p23 = madd (r, VF {} + 1.0f / 6.0f, VF {} + 0.5f);
    const VF p45 = madd (r, VF {} + 1.0f / 120.0f, VF {} + 1.0f / 24.0f);
    const VF p67 = madd (r, VF {} + 1.0f / 5040.0f, VF {} + 1.0f / 720.0f);
    const VF p = madd (madd (p67, r2, p45), r4, madd (p23, r2, p01));
#endif
    return p * bitsOf<VF> ((ni + 127) << 23);
}

//==============================================================================
// Double precision: the forms of fast::exp2Lanes and fast::log1p2Lanes, four lanes at a time.

// Adding 1.5 × 2^52 rounds to the nearest integer (ties to even, as the conversion instruction
// does) and leaves that integer, plus 2^51, in the low mantissa bits.
constexpr double roundingMagic = 6755399441055744.0;
constexpr std::int64_t mantissaMask = (std::int64_t (1) << 52) - 1;
constexpr std::int64_t magicOffset = std::int64_t (1) << 51;

inline VD gather (const double* table, VL index) noexcept
{
#if defined(__AVX2__)
    return (VD) _mm256_i64gather_pd (table, (__m256i) index, 8);
#else
    VD v;
    for (int j = 0; j < doubleLanes; ++j)
        v[j] = table[index[j]];
    return v;
#endif
}

using fast::detail::Tables;

/** e^x for x in [-700, 0]. */
inline VD expOf (VD x, const Tables& t) noexcept
{
    using namespace fast::detail;
    x = x < -700.0 ? VD {} - 700.0 : x;
    const VD shifted = x * (log2e * expSteps) + roundingMagic;
    const VD kd = shifted - roundingMagic;
    const VL k = (bitsOf<VL> (shifted) & mantissaMask) - magicOffset;
    const VD r = (x - kd * (ln2Hi / expSteps)) - kd * (ln2Lo / expSteps);
    VD p = VD {} + 1.0 / 720.0;
    p = madd (p, r, VD {} + 1.0 / 120.0);
    p = madd (p, r, VD {} + 1.0 / 24.0);
    p = madd (p, r, VD {} + 1.0 / 6.0);
    p = madd (p, r, VD {} + 0.5);
    const VD em1 = madd (r * r, p, r);
    const VD tj = gather (t.twoToThe, k & (expSteps - 1));
    // floor(k / 32) + 1023, kept positive before the shift (k > -32736 for x > -709).
    const VU biased = bitsOf<VU> (k + 1023 * expSteps) >> 5;
    return madd (tj, em1, tj) * bitsOf<VD> (biased << 52);
}

/** ln(1 + q) for q in [-0.5, 1]. */
inline VD log1pOf (VD q, const Tables& t) noexcept
{
    using namespace fast::detail;
    const VD z = 1.0 + q;
    const VD lost = q - (z - 1.0);
    const VD shifted = (z - 0.5) * (double) logSteps + roundingMagic;
    // The grid's index; clamped, so that an input off the grid (an infinity, a NaN) reads a
    // wrong value and never memory outside the tables.
    VL i = (bitsOf<VL> (shifted) & mantissaMask) - magicOffset;
    i = i < 0 ? VL {} : i;
    i = i > logEntries - 1 ? VL {} + (logEntries - 1) : i;
    const VD c = 0.5 + (shifted - roundingMagic) * (1.0 / logSteps);
    const VD d = ((z - c) + lost) * gather (t.invGrid, i);
    VD p = VD {} - 1.0 / 8.0;
    p = madd (p, d, VD {} + 1.0 / 7.0);
    p = madd (p, d, VD {} - 1.0 / 6.0);
    p = madd (p, d, VD {} + 1.0 / 5.0);
    p = madd (p, d, VD {} - 1.0 / 4.0);
    p = madd (p, d, VD {} + 1.0 / 3.0);
    p = madd (p, d, VD {} - 0.5);
    return gather (t.lnGrid, i) + madd (d * d, p, d);
}

/** tanh x, odd to the bit, without tables: a rational minimax form in x^2 (an odd numerator
    of degree 13 over an even denominator of degree 6) on [-7.9, 7.9], held there beyond: within
    a few units of a float's last place. A division and eleven multiply-adds instead of a table
    gather. */
/** x limited to [-edge, edge]; for a register of floats by vmax and vmin, the processor's own
    instructions on x86 (the comparisons below, to the bit, for every number). */
template <typename V, typename E>
inline V clampMagnitude (V x, E edge) noexcept
{
    if constexpr (std::is_same_v<V, VF>)
        return vmin (vmax (x, VF {} - edge), VF {} + edge);
    x = x > edge ? V {} + edge : x;
    return x < -edge ? V {} - edge : x;
}

template <typename V>
inline V tanhOf (V x) noexcept
{
    using E = std::remove_cv_t<std::remove_reference_t<decltype (x[0])>>;
    constexpr E edge = (E) 7.90531110763549805;
    x = clampMagnitude (x, edge);
    // Both polynomials in x^2 by Estrin's scheme: pairs of terms first, so that the division
    // waits on four multiply-adds rather than seven in a row.
    const V y = x * x, y2 = y * y, y4 = y2 * y2;
    const auto c = [] (double value) { return V {} + (E) value; };
    const V p01 = madd (c (6.37261928875436e-04), y, c (4.89352455891786e-03));
    const V p23 = madd (c (5.12229709037114e-08), y, c (1.48572235717979e-05));
    const V p45 = madd (c (2.00018790482477e-13), y, c (-8.60467152213735e-11));
    const V p = madd (madd (c (-2.76076847742355e-16), y2, p45), y4, madd (p23, y2, p01));
    const V q = madd (madd (c (1.19825839466702e-06), y, c (1.18534705686654e-04)), y2,
                      madd (c (2.26843463243900e-03), y, c (4.89352518554385e-03)));
    return x * p / q;
}

/** The low and high four of eight floats, and eight from two fours. */
inline V4F lowHalf (V8F v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
inline V4F highHalf (V8F v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
inline V8F join (V4F low, V4F high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }

/** Two vectors of four doubles as eight floats, and back. */
inline V8F narrow (V4 low, V4 high) noexcept
{
    const V4F l = __builtin_convertvector (low, V4F), h = __builtin_convertvector (high, V4F);
    return __builtin_shufflevector (l, h, 0, 1, 2, 3, 4, 5, 6, 7);
}

inline V4 widen (V8F x, int half) noexcept
{
    const V4F part = half == 0 ? __builtin_shufflevector (x, x, 0, 1, 2, 3) : __builtin_shufflevector (x, x, 4, 5, 6, 7);
    return __builtin_convertvector (part, V4);
}
} // namespace
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
