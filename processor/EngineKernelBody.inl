// The engine's kernels, included once per instruction set by EngineKernelsSse2.cpp and
// EngineKernelsAvx2.cpp, which name the namespace (PX_KERNEL_NAMESPACE).
//
// Vectors are GCC/Clang vector types of 32 bytes: one AVX register, or two SSE2 registers that
// the compiler pairs. The arithmetic is the engine's own single- and double-precision forms
// (the same range reductions and series as FastMath.h). The translation units are compiled
// without floating-point contraction, so a fused multiply-add appears only where `madd` asks for
// one: the SSE2 path rounds every product, the AVX2 path fuses where it shortens a chain.

#include "EngineKernels.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__FMA__)
 #include <immintrin.h>
#endif

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
using VF = float __attribute__ ((vector_size (32)));
using VI = std::int32_t __attribute__ ((vector_size (32)));
using VD = double __attribute__ ((vector_size (32)));
using VL = std::int64_t __attribute__ ((vector_size (32)));
using VU = std::uint64_t __attribute__ ((vector_size (32)));
constexpr int floatLanes = 8, doubleLanes = 4;

template <typename V, typename T>
inline V load (const T* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename T, typename V>
inline void store (T* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

template <typename To, typename From>
inline To bitsOf (From v) noexcept
{
    static_assert (sizeof (To) == sizeof (From));
    To t;
    std::memcpy (&t, &v, sizeof t);
    return t;
}

inline VF vmax (VF a, VF b) noexcept { return a > b ? a : b; }
inline VF vmin (VF a, VF b) noexcept { return a < b ? a : b; }
inline VD vabs (VD a) noexcept { return a < 0.0 ? -a : a; }

#if defined(__FMA__)
inline float madd (float a, float b, float c) noexcept { return std::fma (a, b, c); }
inline VF madd (VF a, VF b, VF c) noexcept { return (VF) _mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c); }
inline VD madd (VD a, VD b, VD c) noexcept { return (VD) _mm256_fmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c); }
#else
inline float madd (float a, float b, float c) noexcept { return a * b + c; }
inline VF madd (VF a, VF b, VF c) noexcept { return a * b + c; }
inline VD madd (VD a, VD b, VD c) noexcept { return a * b + c; }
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
    return VD { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
}

/** e^x for x in [-700, 0]. */
inline VD expOf (VD x) noexcept
{
    using namespace fast::detail;
    const auto& t = tables();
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
inline VD log1pOf (VD q) noexcept
{
    using namespace fast::detail;
    const auto& t = tables();
    const VD z = 1.0 + q;
    const VD lost = q - (z - 1.0);
    const VD shifted = (z - 0.5) * (double) logSteps + roundingMagic;
    const VL i = (bitsOf<VL> (shifted) & mantissaMask) - magicOffset;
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

inline VD tanhOfPositive (VD x) noexcept
{
    const VD e = expOf (-2.0 * x);
    return (1.0 - e) / (1.0 + e);
}

//==============================================================================

void detect (const float* x0, const float* x1, const float* k0, const float* k1, int n,
             float peakDecay, float& envelope, float* inPeak, float* envelopeOut)
{
    float env = envelope;
    if (k0 != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            inPeak[i] = std::max (std::abs (x0[i]), std::abs (x1[i]));
            env = std::max (env * peakDecay, std::max (std::abs (k0[i]), std::abs (k1[i])));
            envelopeOut[i] = env;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float key = std::max (std::abs (x0[i]), std::abs (x1[i]));
            inPeak[i] = key;
            env = std::max (env * peakDecay, key);
            envelopeOut[i] = env;
        }
    }
    envelope = env;
}

// Scratch arrays are padded to whole vectors, so the passes below run over the last vector
// whole; what they write past n is never read.

void targets (const float* envelope, int n, const CurveSettings& curve, float* target)
{
    constexpr float dbPerNeper = 8.68588963806503655f;   // 20 / ln 10
    const float knee = curve.kneeDb, halfKnee = curve.kneeDb / 2.0f;
    for (int i = 0; i < n; i += floatLanes)
    {
        const VF levelDb = dbPerNeper * logOf (vmax (load<VF> (envelope + i), VF {} + 1.0e-6f));
        const VF over = levelDb - curve.thresholdDb;
        const VF absOver = over < 0.0f ? -over : over;
        const VF inKnee = (over + halfKnee) * (over + halfKnee) / (2.0f * knee);
        const VF g = 2.0f * over < -knee ? VF {} : (2.0f * absOver <= knee ? inKnee : over);
        store (target + i, vmin (curve.slope * g, VF {} + 40.0f));
    }
}

template <bool all>
void ballisticsLoop (const float* target, int n, const BallisticsSettings& s, BallisticsState& state,
                     const BallisticsOut& out)
{
    const float a = s.releaseRate;
    // e^(-a q) - 1 with q = 1 / factor, to third order: q (-a + q (a²/2 - q a³/6)).
    const float c2 = a * a * 0.5f, c3 = -a * a * a * (1.0f / 6.0f);
    float gr = state.grDb, average = state.grAverageDb, q = state.inverseFactor;
    double amount = state.amountSmoothed, drive = state.driveSmoothed;

    for (int i = 0; i < n; ++i)
    {
        const float t = target[i];

        // The reduction itself is updated with every product rounded: its recursion remembers
        // rounding for as long as the release lasts, so a fused form would drift from the
        // engine's established output by more than the output's own rounding.
        float attack = t + s.attackCoeff * (gr - t);
        if constexpr (all)
            attack = attack + s.extraAttackStep * (t - attack);

        // The release factor, 1 to 3, and its reciprocal by one Newton step from the last
        // sample's: the average moves little per sample, so one step is exact to float precision.
        const float factor = madd (2.0f, std::min (average * (1.0f / 12.0f), 1.0f), 1.0f);
        q = madd (q, madd (-factor, q, 1.0f), q);
        const float expm1 = madd (q * q, madd (q, c3, c2), -a * q);
        float r = 1.0f + expm1;
        r = factor == 1.0f ? s.releaseAtFactor1 : r;
        r = factor == 3.0f ? s.releaseAtFactor3 : r;
        const float release = t + r * (gr - t);

        gr = t > gr ? attack : release;
        average = gr + s.averageCoeff * (average - gr);

        const double driveTarget = std::min (gr * 0.125f, 1.0f);
        amount += s.smoothCoeff * (s.amountTarget - amount);
        drive += s.smoothCoeff * (driveTarget - drive);

        out.grDb[i] = gr;
        out.amount[i] = amount;
        out.drive[i] = drive;
    }
    state.grDb = gr;
    state.grAverageDb = average;
    state.inverseFactor = q;
    state.amountSmoothed = amount;
    state.driveSmoothed = drive;
}

void ballistics (const float* target, int n, const BallisticsSettings& s, BallisticsState& state, bool all,
                 const BallisticsOut& out)
{
    if (all)
        ballisticsLoop<true> (target, n, s, state, out);
    else
        ballisticsLoop<false> (target, n, s, state, out);
}

void gains (const float* grDb, int n, float* gain, float* presenceDepth)
{
    constexpr float nepersPerDb = 0.115129254649702284f;   // ln 10 / 20
    for (int i = 0; i < n; i += floatLanes)
    {
        const VF gr = load<VF> (grDb + i);
        store (gain + i, expOf (-gr * nepersPerDb));
        store (presenceDepth + i, 0.3f * vmin (gr / 10.0f, VF {} + 1.0f));
    }
}

void shape (const double* amount, const double* drive, int n, const SaturatorShape& out)
{
    for (int i = 0; i < n; i += doubleLanes)
    {
        const VD am = load<VD> (amount + i), dr = load<VD> (drive + i);
        const VD k = (1.0 + 4.0 * am) + 2.0 * am * dr;
        const VD b = 0.1 * am;
        store (out.k + i, k);
        store (out.b + i, b);
        store (out.offset + i, tanhOfPositive (k * b));
        store (out.invK + i, 1.0 / k);
    }
}

void saturate (const float* x, const float* gain, const SaturatorShape& sh, int n, double& xPrev,
               double* v, double* w)
{
    // v[0] is the last sample of the previous block, v[i + 1] this block's sample i.
    v[0] = xPrev;
    for (int i = 0; i < n; ++i)
        v[i + 1] = (double) (gain[i] * x[i]);
    xPrev = v[n];

    for (int i = 0; i < n; i += doubleLanes)
    {
        const VD k = load<VD> (sh.k + i), b = load<VD> (sh.b + i);
        const VD u1 = k * (load<VD> (v + i + 1) + b);
        const VD u0 = k * (load<VD> (v + i) + b);
        const VD d = u1 - u0;
        const VD e1 = expOf (-2.0 * vabs (u1)), e0 = expOf (-2.0 * vabs (u0));
        // ln cosh u1 - ln cosh u0 = (|u1| - |u0|) + ln((1 + e1) / (1 + e0)), e = e^(-2|u|)
        const VD lnCoshDifference = (vabs (u1) - vabs (u0)) + log1pOf ((e1 - e0) / (1.0 + e0));
        VD f = lnCoshDifference / d;

        // Nearly equal inputs: the derivative at the midpoint, tanh, so that silence in stays
        // exact silence out.
        const VL near = vabs (d) <= 1.0e-5;
        if (near[0] | near[1] | near[2] | near[3])
        {
            const VD mid = (u1 + u0) * 0.5;
            const VD t = tanhOfPositive (vabs (mid));
            f = near ? (mid < 0.0 ? -t : t) : f;
        }
        store (w + i, (f - load<VD> (sh.offset + i)) * load<VD> (sh.invK + i));
    }
}

void blockDc (const double* w, int n, double dcCoeff, double& yPrev, double& dcOut, float* y)
{
    double previous = yPrev, out = dcOut;
    for (int i = 0; i < n; ++i)
    {
        out = dcCoeff * out + (w[i] - previous);
        previous = w[i];
        y[i] = (float) out;
    }
    yPrev = previous;
    dcOut = out;
}

void applyGain (const float* x, const float* gain, int n, float* y)
{
    for (int i = 0; i < n; ++i)
        y[i] = gain[i] * x[i];
}

void presenceAndMix (const float* y, const float* x, const float* depth, const float* mix, int n,
                     float coeff, float& lp, float* out)
{
    // lp follows y through a one-pole low pass; in the form lp = coeff lp + (1 - coeff) y the
    // recursion is a single multiply-add.
    const float oneMinus = 1.0f - coeff;
    float state = lp;
    for (int i = 0; i < n; ++i)
    {
        const float yi = y[i];
        state = madd (coeff, state, oneMinus * yi);
        const float z = madd (depth[i], yi - state, yi);
        const float m = mix[i];
        out[i] = madd (z, m, x[i] * (1.0f - m));
    }
    lp = state;
}

float peak (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

const EngineKernels& table() noexcept
{
    static constexpr EngineKernels kernels { PX_KERNEL_NAME, detect, targets, ballistics, gains, shape,
                                             saturate, blockDc, applyGain, presenceAndMix, peak };
    return kernels;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
