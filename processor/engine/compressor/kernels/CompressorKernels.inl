// The compressor's kernels: the peak detector, the static curve, the ballistics and the gains.
// Compiled once per instruction set (CompressorKernelsBaseline.cpp, CompressorKernelsAvx2.cpp).

#include "processor/engine/maths/VectorMath.inl"
#include "processor/engine/compressor/CompressorKernels.h"

#include <algorithm>
#include <cmath>

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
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
    // The settings in locals: a store to `target` could otherwise be a store to them.
    const float threshold = curve.thresholdDb, slope = curve.slope;
    for (int i = 0; i < n; i += floatLanes)
    {
        const VF levelDb = dbPerNeper * logOf (vmax (load<VF> (envelope + i), VF {} + levelFloor));
        const VF over = levelDb - threshold;
        // Below the knee 0, in it (over + knee/2)^2 / (2 knee), above it `over`, as minima and
        // maxima rather than choices: the clamped square is 0 below the knee and, for the modes'
        // knees of 4 and 2 dB, exactly knee/2 above it, and knee/2 + (over - knee/2) is `over`
        // to the bit (both steps are exact), so the choices' results come out unchanged.
        const VF intoKnee = vmin (vmax (over + halfKnee, VF {}), VF {} + knee);
        const VF g = intoKnee * intoKnee * perTwoKnees + vmax (over - halfKnee, VF {});
        store (target + i, vmin (slope * g, VF {} + maxReductionDb));
    }
}

/** The release coefficient's exponent term e^(-a/f) - 1 at the factor f that an average gives,
    and its derivative with respect to the average (0 where the factor is held at 3). The
    reciprocal of the factor is a division of its own each sample rather than a refinement of the
    last one: a refinement would carry a chain of multiplies from sample to sample, longer than
    the recursion's own, while the division waits only on an average long known. */
struct ReleaseTerm
{
    float expm1;
    float slope;
};

inline ReleaseTerm releaseTerm (float average, float a, float c2, float c3, float slopeScale) noexcept
{
    const float m = average * (1.0f / releaseStretchDb);
    const float share = minOf (m, 1.0f);
    const float factor = (share + share) + 1.0f;   // 2 share + 1, the doubling exact as a sum
    const float q = 1.0f / factor;
    const float q2 = q * q;
    const float expm1 = madd (q2, madd (q, c3, c2), -a * q);
    // d/d(average) of e^(-a/f) with f = 1 + 2 average / stretch: e^(-a/f) a / f² × 2 / stretch.
    const float slope = m < 1.0f ? madd (expm1, slopeScale * q2, slopeScale * q2) : 0.0f;
    return { expm1, slope };
}

// 1 + x rounds to exactly 1 in single precision for x below half an ulp of 1, 2^-24.
constexpr float factorOneAbove = 5.9604645e-8f;
constexpr float factorExcessPerDb = 2.0f / releaseStretchDb;

/** The smallest average a whose factor's excess, a × factorExcessPerDb in single precision,
    reaches factorOneAbove: the product only grows with a, so "a < this" decides exactly what
    comparing the product decides, without the multiply. (It lies among the floats spaced
    2^-45 apart, those from 2^-22 to 2^-21.) */
constexpr float averageWhereFactorLeavesOne() noexcept
{
    constexpr float spacing = 1.0f / (1 << 22) / (1 << 23);
    float a = factorOneAbove / factorExcessPerDb;
    while (a * factorExcessPerDb >= factorOneAbove)
        a -= spacing;
    while (a * factorExcessPerDb < factorOneAbove)
        a += spacing;
    return a;
}
constexpr float factorOneBelowAverage = averageWhereFactorLeavesOne();
static_assert (factorOneBelowAverage >= 1.0f / (1 << 22) && factorOneBelowAverage < 2.0f / (1 << 22));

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
    ReleaseTerm base { state.releaseExpm1, state.releaseSlope };
    if (direct > 0 || state.releaseSamples != s.releaseSamples)
        base = releaseTerm (averages[lag], a, c2, c3, slopeScale);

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
        r = a3 < factorOneBelowAverage ? s.releaseAtFactor1 : r;
        const float release = t + r * d;

        gr = t > gr ? attack : release;
        base = releaseTerm (averages[lag - 1], a, c2, c3, slopeScale);   // for the next sample
        shiftIn (gr + s.averageCoeff * (averages[1] - gr));
        grDb[i] = gr;
    }
    state.grDb = gr;
    state.grAverageDb = averages[1];
    for (int k = 1; k <= lag; ++k)
        state.recentAverages[k - 1] = averages[k];
    state.knownAverages = known;
    state.releaseExpm1 = base.expm1;
    state.releaseSlope = base.slope;
    state.releaseSamples = s.releaseSamples;
}

void gains (const float* grDb, int n, float* gain)
{
    constexpr float nepersPerDb = 0.115129254649702284f;   // ln 10 / 20
    for (int i = 0; i < n; i += floatLanes)
        store (gain + i, expOf (-load<VF> (grDb + i) * nepersPerDb));
}
} // namespace

const CompressorKernels& compressorKernels() noexcept
{
    static constexpr CompressorKernels kernels { detect, targets, ballistics, gains };
    return kernels;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
