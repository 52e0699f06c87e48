// The engine's kernels, included once per instruction set by EngineKernelsSse2.cpp and
// EngineKernelsAvx2.cpp, which name the namespace (PX_KERNEL_NAMESPACE).
//
// Vectors are GCC/Clang vector types as wide as the path's registers: 32 bytes for AVX2, 16 for
// SSE2. The arithmetic is the engine's own single- and double-precision forms
// (the same range reductions and series as FastMath.h). The translation units are compiled
// without floating-point contraction, so a fused multiply-add appears only where `madd` asks for
// one: the SSE2 path rounds every product, the AVX2 path fuses where it shortens a chain.

#include "ColourStage.h"
#include "Compressor.h"
#include "EngineKernels.h"
#include "FastMath.h"
#include "PresenceAndMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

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

inline VF vmax (VF a, VF b) noexcept { return a > b ? a : b; }
inline VF vmin (VF a, VF b) noexcept { return a < b ? a : b; }
inline VD vabs (VD a) noexcept { return a < 0.0 ? -a : a; }
inline VF vabs (VF a) noexcept { return a < 0.0f ? -a : a; }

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
    VI bits = bitsOf<VI> (x);
    VI e = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    VF m = bitsOf<VF> (bits);
    const VI above = m > 1.41421356f;   // all ones where true
    m = above ? m * 0.5f : m;
    e -= above;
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
    VF p = VF {} + 1.0f / 5040.0f;
    p = madd (p, r, VF {} + 1.0f / 720.0f);
    p = madd (p, r, VF {} + 1.0f / 120.0f);
    p = madd (p, r, VF {} + 1.0f / 24.0f);
    p = madd (p, r, VF {} + 1.0f / 6.0f);
    p = madd (p, r, VF {} + 0.5f);
    p = madd (p, r, VF {} + 1.0f);
    p = madd (p, r, VF {} + 1.0f);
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
template <typename V>
inline V tanhOf (V x) noexcept
{
    using E = std::remove_cv_t<std::remove_reference_t<decltype (x[0])>>;
    constexpr E edge = (E) 7.90531110763549805;
    x = x > edge ? V {} + edge : x;
    x = x < -edge ? V {} - edge : x;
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


//==============================================================================

/** The peak detector, env = max(env × decay, key), across a vector: a running maximum in which
    each earlier key has decayed by its distance, built in log2(lanes) steps, then the envelope
    carried in from the lane before. */
struct PeakScan
{
    explicit PeakScan (float decay) noexcept : decayPowers (powersOf<VF> (decay))
    {
        for (int j = 0; j < 3; ++j)
            stepDecay[j] = decayPowers[(1 << j) - 1];
    }

    VF run (VF key, float& carried) const noexcept
    {
        VF e = key;
        e = vmax (e, shiftUp<1> (e) * stepDecay[0]);
        e = vmax (e, shiftUp<2> (e) * stepDecay[1]);
        if constexpr (floatLanes > 4)
            e = vmax (e, shiftUp<4> (e) * stepDecay[2]);
        e = vmax (e, decayPowers * carried);
        carried = e[floatLanes - 1];
        return e;
    }

    VF decayPowers;
    float stepDecay[3];
};

template <bool keyed>
void detectLoop (const DetectorInput& in, int n, float peakDecay, float& envelope, const DetectorOut& out)
{
    const float *x0 = in.x0, *x1 = in.x1, *k0 = in.k0, *k1 = in.k1;
    float *inPeak = out.inPeak, *envelopeOut = out.envelope;
    const PeakScan scan (peakDecay);
    float env = envelope;
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
    {
        const VF peak = vmax (vabs (load<VF> (x0 + i)), vabs (load<VF> (x1 + i)));
        store (inPeak + i, peak);
        const VF key = keyed ? vmax (vabs (load<VF> (k0 + i)), vabs (load<VF> (k1 + i))) : peak;
        store (envelopeOut + i, scan.run (key, env));
    }
    for (; i < n; ++i)
    {
        inPeak[i] = maxOf (absOf (x0[i]), absOf (x1[i]));
        const float key = keyed ? maxOf (absOf (k0[i]), absOf (k1[i])) : inPeak[i];
        env = maxOf (env * peakDecay, key);
        envelopeOut[i] = env;
    }
    envelope = env;
}

void detect (const DetectorInput& in, int n, float peakDecay, float& envelope, const DetectorOut& out)
{
    if (in.k0 != nullptr)
        detectLoop<true> (in, n, peakDecay, envelope, out);
    else
        detectLoop<false> (in, n, peakDecay, envelope, out);
}

// Scratch arrays are padded to whole vectors, so the passes below run over the last vector
// whole; what they write past n is never read.

void targets (const float* envelope, int n, const CurveSettings& curve, float* target)
{
    constexpr float dbPerNeper = 8.68588963806503655f;   // 20 / ln 10
    const float knee = curve.kneeDb, halfKnee = curve.kneeDb / 2.0f, perTwoKnees = 1.0f / (2.0f * curve.kneeDb);
    for (int i = 0; i < n; i += floatLanes)
    {
        const VF levelDb = dbPerNeper * logOf (vmax (load<VF> (envelope + i), VF {} + Compressor::levelFloor));
        const VF over = levelDb - curve.thresholdDb;
        const VF inKnee = (over + halfKnee) * (over + halfKnee) * perTwoKnees;
        const VF g = 2.0f * over < -knee ? VF {} : (2.0f * vabs (over) <= knee ? inKnee : over);
        store (target + i, vmin (curve.slope * g, VF {} + maxReductionDb));
    }
}

/** The release coefficient's exponent term e^(-a/f) - 1 at the factor f that an average gives,
    and its derivative with respect to the average (0 where the factor is held at 3). `q` is the
    last reciprocal of the factor, improved here by one Newton step: the average moves little per
    sample, so one step is exact to single precision. */
struct ReleaseTerm
{
    float expm1;
    float slope;
};

inline ReleaseTerm releaseTerm (float average, float& q, float a, float c2, float c3, float slopeScale) noexcept
{
    const float m = average * (1.0f / releaseStretchDb);
    const float factor = madd (2.0f, minOf (m, 1.0f), 1.0f);
    q = madd (q, madd (-factor, q, 1.0f), q);
    const float q2 = q * q;
    const float expm1 = madd (q2, madd (q, c3, c2), -a * q);
    // d/d(average) of e^(-a/f) with f = 1 + 2 average / stretch: e^(-a/f) a / f² × 2 / stretch.
    const float slope = m < 1.0f ? madd (expm1, slopeScale * q2, slopeScale * q2) : 0.0f;
    return { expm1, slope };
}

// 1 + x rounds to exactly 1 in single precision for x below half an ulp of 1, 2^-24.
constexpr float factorOneAbove = 5.9604645e-8f;

void ballistics (const float* target, int n, const BallisticsSettings& s, BallisticsState& state, float* grDb)
{
    const float a = 1.0f / s.releaseSamples;
    // e^(-a q) - 1 with q = 1 / factor, to third order: q (-a + q (a²/2 - q a³/6)).
    const float c2 = a * a * 0.5f, c3 = -a * a * a * (1.0f / 6.0f), slopeScale = a * (2.0f / releaseStretchDb);

    // The recursion runs gain reduction -> average -> release factor -> release coefficient ->
    // gain reduction. The coefficient of sample i belongs to the average after sample i - 1.
    // Here it is taken from the release term at the average six samples back, carried forward
    // along the term's slope by the average's steps since then (the three known when the
    // sample starts, stretched to the five in between), and chosen at the ends of the factor's
    // range by the average three samples back. So the factor, its reciprocal, the exponential
    // and the comparisons all wait for averages long known, and only the update itself stays on
    // the recursion. The average moves slowly and smoothly: the carried term differs from the
    // direct one by far less than the coefficient's own rounding, and the coefficient comes out
    // as the direct form gives it.
    constexpr int lag = releaseLag;
    float gr = state.grDb;
    float averages[lag + 1];   // averages[k]: the average after sample i - k
    const bool carried = state.recentAverages[0] == state.grAverageDb;
    int known = carried ? state.knownAverages : 0;
    averages[0] = state.grAverageDb;
    for (int k = 1; k <= lag; ++k)
        averages[k] = carried ? state.recentAverages[k - 1] : state.grAverageDb;
    const auto shiftIn = [&averages] (float average) {
        for (int k = lag; k > 1; --k)
            averages[k] = averages[k - 1];
        averages[1] = average;
    };

    // Until the averages go back far enough (after a reset), the coefficient is taken directly.
    const int direct = minOf (n, lag - known);
    for (int i = 0; i < direct; ++i)
    {
        const float t = target[i];
        const float attack = madd (s.attackRemains, gr - t, t);
        const float r = releaseCoefficient (s.releaseSamples, releaseFactor (averages[1]));
        const float release = t + r * (gr - t);
        gr = t > gr ? attack : release;
        shiftIn (gr + s.averageCoeff * (averages[1] - gr));
        grDb[i] = gr;
    }

    known += direct;

    constexpr float stretch = (lag - 1.0f) / 3.0f;   // five steps from the three known
    float q = state.releaseQ;
    ReleaseTerm base { state.releaseExpm1, state.releaseSlope };
    if (direct > 0)
        q = 1.0f / releaseFactor (averages[lag]);
    if (direct > 0 || state.releaseSamples != s.releaseSamples)
        base = releaseTerm (averages[lag], q, a, c2, c3, slopeScale);

    for (int i = direct; i < n; ++i)
    {
        const float t = target[i];
        const float d = gr - t;

        // The attack has a short memory, so its multiply and add may be fused; the release is
        // updated with every product rounded: its recursion remembers rounding for as long as
        // the release lasts, and a fused form would drift from the engine's established output
        // by more than the output's own rounding.
        const float attack = madd (s.attackRemains, d, t);

        const float a3 = averages[3], a6 = averages[lag];
        float r = 1.0f + madd (base.slope * stretch, a3 - a6, base.expm1);
        r = a3 >= releaseStretchDb ? s.releaseAtFactor3 : r;
        r = a3 * (2.0f / releaseStretchDb) < factorOneAbove ? s.releaseAtFactor1 : r;
        const float release = t + r * d;

        gr = t > gr ? attack : release;
        base = releaseTerm (averages[lag - 1], q, a, c2, c3, slopeScale);   // for the next sample
        shiftIn (gr + s.averageCoeff * (averages[1] - gr));
        grDb[i] = gr;
    }
    state.grDb = gr;
    state.grAverageDb = averages[1];
    for (int k = 1; k <= lag; ++k)
        state.recentAverages[k - 1] = averages[k];
    state.knownAverages = known;
    state.releaseQ = q;
    state.releaseExpm1 = base.expm1;
    state.releaseSlope = base.slope;
    state.releaseSamples = s.releaseSamples;
}

/** The drive's target for a gain reduction: full drive from 8 dB. */
inline double driveTargetOf (float grDb) noexcept
{
    return minOf (grDb * ColourStage::drivePerDb, 1.0f);
}

/** The colour's amount and drive follow their targets through one-pole smoothers,
    y_i = keep y_(i-1) + c x_i, a vector of samples at a time. The amount's target holds for the
    block, so its value is the closed form T + (y_0 - T) keep^(i+1); the drive follows the
    reduction: across a vector as a running sum in which each earlier input has decayed by its
    distance, then the value carried in from the vector before (kept in every lane). */
void smooth (const float* grDb, int n, const SmootherSettings& s, SmoothedColour& state, double* amount, double* drive)
{
    const double keep = 1.0 - s.smoothCoeff;
    const VD powers = powersOf<VD> (keep);
    const double keep2 = powers[1];
    const VD stride = VD {} + powers[doubleLanes - 1];

    VD amountApart = (state.amount - s.amountTarget) * powers;
    VD carried = VD {} + state.drive;
    for (int i = 0; i < n; i += doubleLanes)
    {
        store (amount + i, s.amountTarget + amountApart);
        amountApart *= stride;

        // The targets as driveTargetOf gives them: in single precision, then widened.
        using Narrow = float __attribute__ ((vector_size (doubleLanes * 4)));
        const Narrow scaled = load<Narrow> (grDb + i) * ColourStage::drivePerDb;
        const VD target = __builtin_convertvector (1.0f < scaled ? Narrow {} + 1.0f : scaled, VD);
        VD sum = s.smoothCoeff * target;
        sum = madd (shiftUp<1> (sum), VD {} + keep, sum);
        if constexpr (doubleLanes > 2)
            sum = madd (shiftUp<2> (sum), VD {} + keep2, sum);
        const VD value = madd (powers, carried, sum);
        store (drive + i, value);
        carried = broadcastLast (value);
    }
    if (n > 0)
        state = { amount[n - 1], drive[n - 1] };
}

/** y_n = keep^n y_0 + c (x_0 keep^(n-1) + ... + x_(n-1)), the sum in four interleaved parts so
    that it does not wait on itself sample by sample. */
void advance (const float* grDb, int n, const SmootherSettings& s, SmoothedColour& state)
{
    const double keep = 1.0 - s.smoothCoeff;
    const double keep2 = keep * keep, keep4 = keep2 * keep2;
    double parts[4] {};
    const int whole = n / 4 * 4;
    for (int i = 0; i < whole; i += 4)
        for (int j = 0; j < 4; ++j)
            parts[j] = madd (parts[j], keep4, driveTargetOf (grDb[i + j]));
    double sum = ((parts[0] * keep + parts[1]) * keep + parts[2]) * keep + parts[3];
    for (int i = whole; i < n; ++i)
        sum = madd (sum, keep, driveTargetOf (grDb[i]));

    const double decay = __builtin_pow (keep, (double) n);
    state.drive = madd (state.drive, decay, s.smoothCoeff * sum);
    state.amount = madd (state.amount - s.amountTarget, decay, s.amountTarget);
}

void gains (const float* grDb, int n, float* gain)
{
    constexpr float nepersPerDb = 0.115129254649702284f;   // ln 10 / 20
    for (int i = 0; i < n; i += floatLanes)
        store (gain + i, expOf (-load<VF> (grDb + i) * nepersPerDb));
}

void applyGain (const float* x, const float* gain, int n, float* wet)
{
    // x is the host's channel, with nothing past its end: whole vectors, then sample by sample.
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
        store (wet + i, load<VF> (gain + i) * load<VF> (x + i));
    for (; i < n; ++i)
        wet[i] = gain[i] * x[i];
}

void shape (const double* amount, const double* drive, int n, const SaturatorShape& out)
{
    for (int i = 0; i < n; i += 8)
    {
        V4 k[2], b[2];
        for (int j = 0; j < 2; ++j)
        {
            const V4 am = load<V4> (amount + i + 4 * j), dr = load<V4> (drive + i + 4 * j);
            k[j] = (1.0 + 4.0 * am) + 2.0 * am * dr;
            b[j] = ColourStage::bias * am;
            store (out.k + i + 4 * j, k[j]);
            store (out.b + i + 4 * j, b[j]);
            store (out.invK + i + 4 * j, 1.0 / k[j]);
        }
        // The product and tanh the curve takes for a silent input, in the same single precision,
        // so that silence comes out as exact silence.
        const V8F offset = tanhOf (narrow (k[0], k[1]) * narrow (b[0], b[1]));
        store (out.offset + i, widen (offset, 0));
        store (out.offset + i + 4, widen (offset, 1));
    }
}

/** Below this distance between consecutive curve inputs, the antiderivative quotient is taken
    from its Taylor series about the midpoint instead of the difference of two ln cosh values:
    no logarithm, no exponential, and within 2e-10 of the exact quotient beside the rounding of
    single precision. */
constexpr double seriesBelow = 0.1;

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
    using Half = std::uint64_t __attribute__ ((vector_size (16)));
    const Half either = __builtin_shufflevector (mask, mask, 0, 1) | __builtin_shufflevector (mask, mask, 2, 3);
    return _mm_movemask_pd ((__m128d) either) != 0;
#endif
}

/** The antiderivative quotient about the midpoint m of eight pairs of curve inputs d apart,
    with t = tanh m and L = ln cosh: t + d^2/24 L3(m) + d^4/1920 L5(m), where L3 = -2 t (1 - t^2)
    is the third derivative and L5 = t (1 - t^2) (16 - 24 t^2) the fifth. Equal inputs (silence
    among them) give exactly tanh m. */
inline V8F seriesQuotient (V8F mid, V8F d) noexcept
{
    const V8F t = tanhOf (mid);
    const V8F t2 = t * t, slope = 1.0f - t2, d2 = d * d;
    const V8F third = -2.0f * t * slope, fifth = t * slope * (16.0f - 24.0f * t2);
    return madd (d2, madd (d2, fifth * (1.0f / 1920.0f), third * (1.0f / 24.0f)), t);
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
    return _mm_movemask_ps ((__m128) either) != 0;
#endif
}

/** Eight curve inputs u = k (x + b), each value's and the one before it, in single precision as
    the series takes them: their midpoints and differences, and whether any pair among the lanes
    `counted` lies more than `seriesBelow` apart. */
struct CurveInputs
{
    V8F mid, apart;
    bool far;
};

inline CurveInputs curveInputs (V8F x, V8F previous, V8F k, V8F b, VI8 counted) noexcept
{
    const V8F u1 = k * (x + b), u0 = k * (previous + b);
    const V8F d = u1 - u0;
    constexpr float below = (float) seriesBelow;
    return { (u1 + u0) * 0.5f, d, anyOf (((d > below) | (d < -below)) & counted) };
}

void saturate (const double* wet, const SaturatorShape& sh, int n, double& xPrev, double* v, double* w)
{
    const auto& tables = fast::detail::tables();

    // v[0] is the last sample of the previous block, v[i + 1] this block's sample i.
    v[0] = xPrev;
    for (int i = 0; i < n; ++i)
        v[i + 1] = wet[i];
    xPrev = v[n];

    const VI8 lanes { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int i = 0; i < n; i += 8)
    {
        const auto eight = [i] (const double* a) { return narrow (load<V4> (a + i), load<V4> (a + i + 4)); };
        const auto in = curveInputs (eight (v + 1), eight (v), eight (sh.k), eight (sh.b), lanes < n - i);
        const V8F series = seriesQuotient (in.mid, in.apart);
        for (int j = 0; j < 2; ++j)
        {
            V4 f = widen (series, j);
            if (in.far)
            {
                const V4 k = load<V4> (sh.k + i + 4 * j), b = load<V4> (sh.b + i + 4 * j);
                f = withFarLanes (f, k * (load<V4> (v + i + 4 * j + 1) + b), k * (load<V4> (v + i + 4 * j) + b),
                                  countedLanes (n - i, j), tables);
            }
            store (w + i + 4 * j, (f - load<V4> (sh.offset + i + 4 * j)) * load<V4> (sh.invK + i + 4 * j));
        }
    }
}

template <int channels>
void blockDcLoop (const FrameRun& run, int n, DcBlockerState& state)
{
    // out_i = c out_(i-1) + (w_i - w_(i-1)), four samples at a time: a running sum in which each
    // earlier difference has decayed by its distance, then the output carried in from the four
    // before (the recursion waits on one multiply-add per four samples instead of per sample).
    const double coeff = state.coeff;
    const V4 powers = powersOf<V4> (coeff);
    double previous[2] = { state.previousIn[0], state.previousIn[1] }, out[2] = { state.out[0], state.out[1] };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const double* f = run.frames + 4 * i;
        const V4 f0 = load<V4> (f), f1 = load<V4> (f + 4), f2 = load<V4> (f + 8), f3 = load<V4> (f + 12);
        const V4 low = __builtin_shufflevector (f0, f1, 0, 4, 1, 5), high = __builtin_shufflevector (f2, f3, 0, 4, 1, 5);
        const V4 w[2] = { __builtin_shufflevector (low, high, 0, 1, 4, 5), __builtin_shufflevector (low, high, 2, 3, 6, 7) };
        for (int ch = 0; ch < channels; ++ch)
        {
            const V4 before = __builtin_shufflevector (V4 {} + previous[ch], w[ch], 3, 4, 5, 6);
            V4 sum = w[ch] - before;
            sum = madd (shiftUp<1> (sum), V4 {} + coeff, sum);
            sum = madd (shiftUp<2> (sum), V4 {} + powers[1], sum);
            const V4 y = madd (powers, V4 {} + out[ch], sum);
            out[ch] = y[3];
            previous[ch] = w[ch][3];
            const V4F narrowed = __builtin_convertvector (y, V4F);
            store (run.out[ch] + i, narrowed);
        }
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const double w = run.frames[4 * i + ch];
            out[ch] = madd (coeff, out[ch], w - previous[ch]);
            previous[ch] = w;
            run.out[ch][i] = (float) out[ch];
        }
    for (int ch = 0; ch < channels; ++ch)
    {
        state.previousIn[ch] = previous[ch];
        state.out[ch] = out[ch];
    }
}

void blockDc (const FrameRun& run, int n, DcBlockerState& state)
{
    if (run.channels > 1)
        blockDcLoop<2> (run, n, state);
    else
        blockDcLoop<1> (run, n, state);
}

/** The presence lift's depth for a gain reduction: 0.3 from 10 dB up. */
inline VF depthOf (VF grDb) noexcept
{
    return PresenceAndMix::maxDepth * vmin (grDb / PresenceAndMix::fullDepthDb, VF {} + 1.0f);
}

inline float depthOf (float grDb) noexcept
{
    return PresenceAndMix::maxDepth * minOf (grDb / PresenceAndMix::fullDepthDb, 1.0f);
}

template <int channels>
void presenceAndMixLoop (const PresenceBlock& block, int n, PresenceState& presence)
{
    const auto& wet = block.wetAndDry.in;
    const auto& x = block.wetAndDry.out;
    const float* mix = block.mix;
    const float coeff = presence.coeff;
    // lp = coeff lp + (1 - coeff) y, a one-pole low pass: across a vector as a running sum in
    // which each earlier input has decayed by its distance, then the state carried in (kept in
    // every lane). The channels' recursions run side by side.
    const float oneMinus = 1.0f - coeff;
    const VF powers = powersOf<VF> (coeff);
    const float step1 = powers[0], step2 = powers[1], step4 = powers[floatLanes > 4 ? 3 : 0];
    VF state[2] {};
    for (int ch = 0; ch < channels; ++ch)
        state[ch] = VF {} + presence.lp[ch];
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
    {
        const VF d = depthOf (load<VF> (block.grDb + i)), m = load<VF> (mix + i);
        for (int ch = 0; ch < channels; ++ch)
        {
            const VF dry = load<VF> (x[ch] + i);
            const VF yi = load<VF> (wet[ch] + i);
            VF sum = oneMinus * yi;
            sum = madd (shiftUp<1> (sum), VF {} + step1, sum);
            sum = madd (shiftUp<2> (sum), VF {} + step2, sum);
            if constexpr (floatLanes > 4)
                sum = madd (shiftUp<4> (sum), VF {} + step4, sum);
            const VF low = madd (powers, state[ch], sum);
            state[ch] = broadcastLast (low);
            const VF z = madd (d, yi - low, yi);
            store (x[ch] + i, madd (z, m, dry * (1.0f - m)));
        }
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        float* xc = x[ch];
        float last = state[ch][0];
        for (int j = i; j < n; ++j)
        {
            const float yj = wet[ch][j];
            last = madd (coeff, last, oneMinus * yj);
            const float z = madd (depthOf (block.grDb[j]), yj - last, yj);
            xc[j] = madd (z, mix[j], xc[j] * (1.0f - mix[j]));
        }
        presence.lp[ch] = last;
    }
}

void presenceAndMix (const PresenceBlock& block, int n, PresenceState& state)
{
    if (block.wetAndDry.channels > 1)
        presenceAndMixLoop<2> (block, n, state);
    else
        presenceAndMixLoop<1> (block, n, state);
}

float peak (const float* x, int n)
{
    VF most {};
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
    {
        most = vmax (most, vabs (load<VF> (x + i)));
    }
    float p = 0.0f;
    for (int j = 0; j < floatLanes; ++j)
        p = maxOf (p, most[j]);
    for (; i < n; ++i)
        p = maxOf (p, absOf (x[i]));
    return p;
}
//==============================================================================
// Oversampling

/** A chain of allpass sections with its state in registers for the length of a run. A section's
    last input is the last output of the one before it, so the chain keeps its last input and
    each section's last output. Each section is a (x - y1) + x1: a difference and a fused
    multiply-add where the processor has them. */
template <int sections>
struct Chain
{
    V4 a[(std::size_t) sections], last[(std::size_t) sections + 1];

    explicit Chain (const AllpassChainState& s) noexcept
    {
        last[0] = load<V4> (s.lastIn[0]);
        for (int k = 0; k < sections; ++k)
        {
            a[k] = V4 {} + s.a[k];
            last[k + 1] = load<V4> (s.lastOut[k]);
        }
    }

    void save (AllpassChainState& s) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            store (s.lastIn[k], last[k]);
            store (s.lastOut[k], last[k + 1]);
        }
    }

    V4 run (V4 x) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const V4 y = madd (a[k], x - last[k + 1], last[k]);
            last[k] = x;
            x = y;
        }
        last[sections] = x;
        return x;
    }
};

/** A chain of one section fed two samples p and q at a time (the second doubling's, which runs
    twice per base sample). The second output is written out so that it waits on the chain's last
    output y1 through one multiply-add: y_q = a q + (1 - a^2) p - a x1 + a^2 y1, where x1 is the
    last input. */
struct PairedSection
{
    V4 a, aa, oneMinusAa, lastIn, lastOut;

    explicit PairedSection (const AllpassChainState& s) noexcept
        : a (V4 {} + s.a[0]), aa (a * a), oneMinusAa (1.0 - aa), lastIn (load<V4> (s.lastIn[0])), lastOut (load<V4> (s.lastOut[0]))
    {
    }

    void save (AllpassChainState& s) const noexcept
    {
        store (s.lastIn[0], lastIn);
        store (s.lastOut[0], lastOut);
    }

    void run (V4 p, V4 q, V4& yp, V4& yq) noexcept
    {
        yp = madd (-a, lastOut, madd (a, p, lastIn));
        yq = madd (aa, lastOut, madd (a, q, madd (oneMinusAa, p, -(a * lastIn))));
        lastIn = q;
        lastOut = yq;
    }
};

template <int sections>
void upLoop (HalfbandState& s, const double* in, int n, double* out)
{
    Chain<sections> even (s.upEven), odd (s.upOdd);
    for (int i = 0; i < n; ++i)
    {
        const V4 x = load<V4> (in + 4 * i);
        store (out + 8 * i, even.run (x));
        store (out + 8 * i + 4, odd.run (x));
    }
    even.save (s.upEven);
    odd.save (s.upOdd);
}

template <int sections>
void downLoop (HalfbandState& s, const double* in, int n, double* out)
{
    Chain<sections> even (s.downEven), odd (s.downOdd);
    V4 held = load<V4> (s.held);
    for (int i = 0; i < n; ++i)
    {
        const V4 e = even.run (load<V4> (in + 8 * i));
        store (out + 4 * i, 0.5 * (e + held));
        held = odd.run (load<V4> (in + 8 * i + 4));
    }
    even.save (s.downEven);
    odd.save (s.downOdd);
    store (s.held, held);
}

/** The loops for each number of sections per chain (both chains have as many). */
template <template <int> class Loop>
void bySections (int sections, HalfbandState& s, const double* in, int n, double* out)
{
    switch (sections)
    {
        case 1: Loop<1>::run (s, in, n, out); break;
        case 2: Loop<2>::run (s, in, n, out); break;
        case 3: Loop<3>::run (s, in, n, out); break;
        default: Loop<4>::run (s, in, n, out); break;
    }
}

template <int sections> struct UpLoop { static void run (HalfbandState& s, const double* in, int n, double* out) { upLoop<sections> (s, in, n, out); } };
template <int sections> struct DownLoop { static void run (HalfbandState& s, const double* in, int n, double* out) { downLoop<sections> (s, in, n, out); } };

void up (HalfbandState& s, const double* in, int n, double* out)
{
    bySections<UpLoop> (s.upEven.sections, s, in, n, out);
}

void down (HalfbandState& s, const double* in, int n, double* out)
{
    bySections<DownLoop> (s.downEven.sections, s, in, n, out);
}

/** Two doublings in one loop, so that the second's recursions (at twice the rate, with little
    to do between) wait alongside the first's instead of after them. */
template <int firstSections>
void upTwiceLoop (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out)
{
    Chain<firstSections> even (first.upEven), odd (first.upOdd);
    PairedSection even2 (second.upEven), odd2 (second.upOdd);
    for (int i = 0; i < n; ++i)
    {
        const V4 x = load<V4> (in + 4 * i);
        const V4 a = even.run (x), b = odd.run (x);
        V4 e[2], o[2];
        even2.run (a, b, e[0], e[1]);
        odd2.run (a, b, o[0], o[1]);
        store (out + 16 * i, e[0]);
        store (out + 16 * i + 4, o[0]);
        store (out + 16 * i + 8, e[1]);
        store (out + 16 * i + 12, o[1]);
    }
    even.save (first.upEven);
    odd.save (first.upOdd);
    even2.save (second.upEven);
    odd2.save (second.upOdd);
}

template <int firstSections>
void downTwiceLoop (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out)
{
    Chain<firstSections> even (first.downEven), odd (first.downOdd);
    PairedSection even2 (second.downEven), odd2 (second.downOdd);
    V4 held = load<V4> (first.held), held2 = load<V4> (second.held);
    for (int i = 0; i < n; ++i)
    {
        const double* x = in + 16 * i;
        V4 e[2], o[2];
        even2.run (load<V4> (x), load<V4> (x + 8), e[0], e[1]);
        odd2.run (load<V4> (x + 4), load<V4> (x + 12), o[0], o[1]);
        const V4 a = 0.5 * (e[0] + held2), b = 0.5 * (e[1] + o[0]);
        held2 = o[1];
        store (out + 4 * i, 0.5 * (even.run (a) + held));
        held = odd.run (b);
    }
    even.save (first.downEven);
    odd.save (first.downOdd);
    even2.save (second.downEven);
    odd2.save (second.downOdd);
    store (first.held, held);
    store (second.held, held2);
}

void upTwice (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out, double* between)
{
    if (first.upEven.sections == 3 && second.upEven.sections == 1)
        return upTwiceLoop<3> (first, second, in, n, out);
    up (first, in, n, between);
    up (second, between, 2 * n, out);
}

void downTwice (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out, double* between)
{
    if (first.downEven.sections == 3 && second.downEven.sections == 1)
        return downTwiceLoop<3> (first, second, in, n, out);
    down (second, in, 2 * n, between);
    down (first, between, n, out);
}

//==============================================================================
// The saturator on the oversampled frames

/** Whether every bit of four doubles is zero (a negative zero is not). */
inline bool allZero (V4 v) noexcept
{
    const VL4 b = bitsOf<VL4> (v);
    return ((b[0] | b[1]) | (b[2] | b[3])) == 0;
}

/** The wet lanes of `factor` oversampled frames per base sample through the curve, two frames
    (four values, left and right in time order) per vector; each value's predecessor is the same
    channel's value one frame before. A single frame fills both halves of its vector.
    In three passes over a stretch of base samples: the curve's inputs; the series, in which no
    point waits on another, so that many are under way at once; and the lanes far apart, the
    offset and the frames. */
template <int factor>
void saturateLoop (const FrameSaturation& pass, double* frames, int n)
{
    constexpr int vectors = factor > 1 ? factor / 2 : 1, stretch = 32;
    const auto& tables = fast::detail::tables();
    // The last vector's upper half holds both channels' last inputs.
    V4 last { 0.0, 0.0, pass.xPrev[0], pass.xPrev[1] };
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min (stretch, n - start);
        V4 u1[stretch][2], u0[stretch][2];   // in double precision, where a pair lies far apart
        V8F points[stretch], apart[stretch];
        bool curved[stretch], far[stretch];
        const VI8 all = VI8 {} == VI8 {};
        for (int c = 0; c < count; ++c)
        {
            const int i = start + c;
            const double* at = frames + 4 * factor * i;
            V4 x[2] {}, previous[2] {};
            for (int v = 0; v < vectors; ++v)
            {
                const V4 a = load<V4> (at + 8 * v), b = factor > 1 ? load<V4> (at + 8 * v + 4) : a;
                x[v] = factor > 1 ? __builtin_shufflevector (a, b, 0, 1, 4, 5) : __builtin_shufflevector (a, a, 0, 1, 0, 1);
                previous[v] = __builtin_shufflevector (v == 0 ? last : x[v - 1], x[v], 2, 3, 4, 5);
            }
            V4 any = previous[0];
            for (int v = 0; v < vectors; ++v)
                any = bitsOf<V4> (bitsOf<VL4> (any) | bitsOf<VL4> (x[v]));
            last = x[vectors - 1];
            // Exact silence comes out of the curve as exact silence (its offset is taken off),
            // which the frames already hold: a host playing silence costs no curve.
            curved[c] = pass.saturates[i] && ! allZero (any);
            if (! curved[c])
                continue;
            const double k = pass.shape.k[i], b = pass.shape.b[i];
            const auto in = curveInputs (narrow (x[0], x[1]), narrow (previous[0], previous[1]), V8F {} + (float) k,
                                         V8F {} + (float) b, all);
            points[c] = in.mid;
            apart[c] = in.apart;
            far[c] = in.far;
            if (in.far)
                for (int v = 0; v < 2; ++v)
                {
                    u1[c][v] = k * (x[v] + b);
                    u0[c][v] = k * (previous[v] + b);
                }
        }
        for (int c = 0; c < count; ++c)
            if (curved[c])
                points[c] = seriesQuotient (points[c], apart[c]);
        for (int c = 0; c < count; ++c)
        {
            if (! curved[c])
                continue;
            const int i = start + c;
            double* at = frames + 4 * factor * i;
            const double offset = pass.shape.offset[i], invK = pass.shape.invK[i];
            for (int v = 0; v < vectors; ++v)
            {
                const V4 series = widen (points[c], v);
                const V4 f = far[c] ? withFarLanes (series, u1[c][v], u0[c][v], countedLanes (4, 0), tables) : series;
                const V4 w = (f - offset) * invK;
                store (at + 8 * v, __builtin_shufflevector (w, load<V4> (at + 8 * v), 0, 1, 6, 7));
                if constexpr (factor > 1)
                    store (at + 8 * v + 4, __builtin_shufflevector (w, load<V4> (at + 8 * v + 4), 2, 3, 6, 7));
            }
        }
    }
    pass.xPrev[0] = last[2];
    pass.xPrev[1] = last[3];
}

void saturateFrames (const FrameSaturation& pass, double* frames, int n)
{
    switch (pass.factor)
    {
        case 1: saturateLoop<1> (pass, frames, n); break;
        case 2: saturateLoop<2> (pass, frames, n); break;
        default: saturateLoop<4> (pass, frames, n); break;
    }
}
} // namespace

const EngineKernels& table() noexcept
{
    static constexpr EngineKernels kernels { PX_KERNEL_NAME,
                                             { detect, targets, ballistics, gains },
                                             { applyGain, smooth, advance, shape, saturate, blockDc },
                                             { up, down, upTwice, downTwice, saturateFrames },
                                             { presenceAndMix },
                                             peak };
    return kernels;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
