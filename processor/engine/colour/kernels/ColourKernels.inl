// The colour stage's kernels at the base rate: the gain applied, the smoothed amount and drive,
// the curve's shape, the saturator without oversampling and the DC blocker.
// Compiled once per instruction set (ColourKernelsBaseline.cpp, ColourKernelsAvx2.cpp).

#include "processor/engine/maths/SaturatorCurve.inl"
#include "processor/engine/colour/ColourKernels.h"

#include <algorithm>
#include <cmath>

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
/** The drive's target for a gain reduction: full drive from 8 dB. */
inline double driveTargetOf (float grDb) noexcept
{
    return minOf (grDb * drivePerDb, 1.0f);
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
        const Narrow scaled = load<Narrow> (grDb + i) * drivePerDb;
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
            b[j] = saturatorBias * am;
            store (out.k + i + 4 * j, k[j]);
            store (out.b + i + 4 * j, b[j]);
            store (out.invK + i + 4 * j, 1.0 / k[j]);
        }
        // The product and tanh the curve takes for a silent input, in the same single precision,
        // so that silence comes out as exact silence: four floats at a time where a vector holds
        // four (eight would be built lane by lane through memory), the same arithmetic per lane.
#if PX_VECTOR_BYTES == 32
        const V8F offset = tanhOf (narrow (k[0], k[1]) * narrow (b[0], b[1]));
        store (out.offset + i, widen (offset, 0));
        store (out.offset + i + 4, widen (offset, 1));
#else
        for (int j = 0; j < 2; ++j)
        {
            const V4F product = __builtin_convertvector (k[j], V4F) * __builtin_convertvector (b[j], V4F);
            store (out.offset + i + 4 * j, __builtin_convertvector (tanhOf (product), V4));
        }
#endif
    }
}

void saturate (const double* wet, const SaturatorShape& sh, int n, double& xPrev, double* v, double* w)
{
    const auto& tables = fast::detail::tables();

    // v[0] is the last sample of the previous block, v[i + 1] this block's sample i.
    v[0] = xPrev;
    for (int i = 0; i < n; ++i)
        v[i + 1] = wet[i];
    xPrev = v[n];

#if PX_VECTOR_BYTES == 16
    // Four samples at a time where a vector holds four floats (eight would be built lane by lane
    // through memory): the same arithmetic per lane as the eight below.
    const VI lanes { 0, 1, 2, 3 };
    for (int i = 0; i < n; i += 4)
    {
        const auto four = [i] (const double* a) { return __builtin_convertvector (load<V4> (a + i), V4F); };
        const auto in = curveInputs (four (v + 1), four (v), four (sh.k), four (sh.b), lanes < n - i);
        V4 f = __builtin_convertvector (seriesQuotient (in.mid, in.apart), V4);
        if (in.far)
        {
            const V4 k = load<V4> (sh.k + i), b = load<V4> (sh.b + i);
            f = withFarLanes (f, k * (load<V4> (v + i + 1) + b), k * (load<V4> (v + i) + b), countedLanes (n - i, 0), tables);
        }
        store (w + i, (f - load<V4> (sh.offset + i)) * load<V4> (sh.invK + i));
    }
#else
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
#endif
}

/** Four samples' wet lanes, one vector per channel, from four frames. */
inline void wetOfFourFrames (const double* f, V4 (&w)[2]) noexcept
{
    const V4 f0 = load<V4> (f), f1 = load<V4> (f + 4), f2 = load<V4> (f + 8), f3 = load<V4> (f + 12);
    const V4 low = __builtin_shufflevector (f0, f1, 0, 4, 1, 5), high = __builtin_shufflevector (f2, f3, 0, 4, 1, 5);
    w[0] = __builtin_shufflevector (low, high, 0, 1, 4, 5);
    w[1] = __builtin_shufflevector (low, high, 2, 3, 6, 7);
}

/** The differences of four samples from the ones before them (`before`: the sample before the
    first, then the first three), as a running sum in which each has decayed by its distance. */
inline V4 decayedDifferences (V4 w, V4 before, double coeff, double coeff2) noexcept
{
    V4 sum = w - __builtin_shufflevector (before, w, 3, 4, 5, 6);
    sum = madd (shiftUp<1> (sum), V4 {} + coeff, sum);
    return madd (shiftUp<2> (sum), V4 {} + coeff2, sum);
}

template <int channels>
void blockDcLoop (const FrameRun& run, int n, DcBlockerState& state)
{
    // out_i = c out_(i-1) + (w_i - w_(i-1)), four samples at a time: a running sum in which each
    // earlier difference has decayed by its distance, then the output carried in from the four
    // before (the recursion waits on one multiply-add per four samples instead of per sample).
    // On SSE2, where four doubles take two registers, the output carried on is the fourth lane's
    // own arithmetic done on its own (the same bits): the recursion then waits on a scalar
    // multiply and add alone, not on taking a lane out of the upper register and spreading it
    // back. With four doubles in one register (AVX2), and on ASIMD, which takes a lane out
    // cheaply, that costs more operations than the wait it saves.
    const double coeff = state.coeff;
    const V4 powers = powersOf<V4> (coeff);
    double previous[2] = { state.previousIn[0], state.previousIn[1] }, out[2] = { state.out[0], state.out[1] };
    int i = 0;
#if PX_VECTOR_BYTES == 32
    // Eight samples a step where four doubles fit one register: the second four take the output
    // carried in from before the first four directly (times their powers times the fourth
    // power), and the first four's last running sum times their powers, so that the recursion
    // waits on one multiply-add per eight samples instead of two. (Its double-precision rounding
    // differs from four at a time, far below what the single-precision output keeps.)
    const V4 powersAfter = powers * powers[3];
    for (; i + 8 <= n; i += 8)
    {
        V4 w[2][2];
        wetOfFourFrames (run.frames + 4 * i, w[0]);
        wetOfFourFrames (run.frames + 4 * i + 16, w[1]);
        for (int ch = 0; ch < channels; ++ch)
        {
            const V4 sum[2] = { decayedDifferences (w[0][ch], splat<V4> (previous[ch]), coeff, powers[1]),
                                decayedDifferences (w[1][ch], w[0][ch], coeff, powers[1]) };
            const V4 carried = splat<V4> (out[ch]);
            const V4 y0 = madd (powers, carried, sum[0]);
            const V4 y1 = madd (powersAfter, carried, madd (powers, broadcastLast (sum[0]), sum[1]));
            out[ch] = y1[3];
            previous[ch] = w[1][ch][3];
            store (run.out[ch] + i, __builtin_convertvector (y0, V4F));
            store (run.out[ch] + i + 4, __builtin_convertvector (y1, V4F));
        }
    }
#endif
    for (; i + 4 <= n; i += 4)
    {
        V4 w[2];
        wetOfFourFrames (run.frames + 4 * i, w);
        for (int ch = 0; ch < channels; ++ch)
        {
            const V4 sum = decayedDifferences (w[ch], splat<V4> (previous[ch]), coeff, powers[1]);
            const V4 y = madd (powers, splat<V4> (out[ch]), sum);
#if PX_VECTOR_BYTES == 16 && defined(__SSE2__)
            out[ch] = madd (powers[3], out[ch], sum[3]);   // y[3]
#else
            out[ch] = y[3];
#endif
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
} // namespace

const ColourKernels& colourKernels() noexcept
{
    static constexpr ColourKernels kernels { applyGain, smooth, advance, shape, saturate, blockDc };
    return kernels;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
