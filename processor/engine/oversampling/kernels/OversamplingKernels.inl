// The colour's oversampling kernels: the half-band doublings up and down and the saturator on
// the oversampled frames, each on its own in double precision, and all of them in one loop in
// single precision (eight lanes on the AVX2 path, four on the baseline). Compiled once per
// instruction set (OversamplingKernelsBaseline.cpp, OversamplingKernelsAvx2.cpp).

#include "processor/engine/maths/SaturatorCurve.inl"
#include "processor/engine/oversampling/OversamplingKernels.h"

#include <algorithm>
#include <type_traits>

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
//==============================================================================
// Oversampling

/** A vector of chain states: one chain's four lanes in four doubles or four floats, or two
    chains' side by side in eight floats (the first chain's in the low four). */
template <typename V>
constexpr int chainsIn = std::is_same_v<V, V8F> ? 2 : 1;

template <typename V>
using Chains = AllpassChainState* const (&)[chainsIn<V>];

// The helpers below take the chains as a pointer to their first: a parameter whose array bound
// depends on a template argument mangles into a name that binutils' and LLVM's demanglers give
// up on, and the check of the kernel objects' symbols could no longer place them in their path.

/** One row of the chains' state (a section's last input or output, four lanes each). */
template <typename V, typename Row>
inline V rowOf (AllpassChainState* const* s, Row row) noexcept
{
    if constexpr (std::is_same_v<V, V4>)
        return load<V4> (row (*s[0]));
    else if constexpr (std::is_same_v<V, V4F>)
        return __builtin_convertvector (load<V4> (row (*s[0])), V4F);
    else
        return join (__builtin_convertvector (load<V4> (row (*s[0])), V4F), __builtin_convertvector (load<V4> (row (*s[1])), V4F));
}

template <typename V, typename Row>
inline void storeRow (AllpassChainState* const* s, Row row, V v) noexcept
{
    if constexpr (std::is_same_v<V, V4>)
        store (row (*s[0]), v);
    else if constexpr (std::is_same_v<V, V4F>)
        store (row (*s[0]), __builtin_convertvector (v, V4));
    else
    {
        store (row (*s[0]), __builtin_convertvector (lowHalf (v), V4));
        store (row (*s[1]), __builtin_convertvector (highHalf (v), V4));
    }
}

/** Section k's coefficient in each chain's lanes. */
template <typename V>
inline V coefficientOf (AllpassChainState* const* s, int k) noexcept
{
    if constexpr (std::is_same_v<V, V4>)
        return V4 {} + s[0]->a[k];
    else if constexpr (std::is_same_v<V, V4F>)
        return V4F {} + (float) s[0]->a[k];
    else
        return V8F { (float) s[0]->a[k], (float) s[0]->a[k], (float) s[0]->a[k], (float) s[0]->a[k],
                     (float) s[1]->a[k], (float) s[1]->a[k], (float) s[1]->a[k], (float) s[1]->a[k] };
}

/** The wet lanes (0 and 1) of both chains of a doubling side by side in four lanes: the even
    chain's left and right, then the odd chain's. The dry lanes' states are neither read nor
    written. */
struct WetLanes
{
    AllpassChainState *even, *odd;

    V4F row (double (AllpassChainState::*rows)[AllpassChainState::maxSections][4], int k) const noexcept
    {
        const double* e = (even->*rows)[k];
        const double* o = (odd->*rows)[k];
        return V4F { (float) e[0], (float) e[1], (float) o[0], (float) o[1] };
    }

    void store (double (AllpassChainState::*rows)[AllpassChainState::maxSections][4], int k, V4F v) const noexcept
    {
        double* e = (even->*rows)[k];
        double* o = (odd->*rows)[k];
        e[0] = v[0];
        e[1] = v[1];
        o[0] = v[2];
        o[1] = v[3];
    }

    V4F coefficient (int k) const noexcept
    {
        const float a = (float) even->a[k], b = (float) odd->a[k];
        return V4F { a, a, b, b };
    }
};

/** A chain of allpass sections (or two side by side, or the wet lanes of two side by side) with
    its state in registers for the length of a run. A section's last input is the last output of
    the one before it, so the chain keeps its last input and each section's last output. In the
    AVX2 path's eight lanes each section is (a x + x1) - a y1, two fused multiply-adds of which
    only the second waits on the section's last output y1: the recursion from sample to sample is
    one multiply-add instead of a difference and a multiply-add. Elsewhere it is
    a (x - y1) + x1: without fused operations the other form takes a multiply more, which the
    16-byte cores pay for more than they gain. */
template <typename V, int sections>
struct Chain
{
    V a[(std::size_t) sections], last[(std::size_t) sections + 1];

    explicit Chain (Chains<V> s) noexcept
    {
        last[0] = rowOf<V> (s, [] (AllpassChainState& c) { return c.lastIn[0]; });
        for (int k = 0; k < sections; ++k)
        {
            a[k] = coefficientOf<V> (s, k);
            last[k + 1] = rowOf<V> (s, [k] (AllpassChainState& c) { return c.lastOut[k]; });
        }
    }

    void save (Chains<V> s) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            storeRow<V> (s, [k] (AllpassChainState& c) { return c.lastIn[k]; }, last[k]);
            storeRow<V> (s, [k] (AllpassChainState& c) { return c.lastOut[k]; }, last[k + 1]);
        }
    }

    /** The same on the wet lanes of two chains (four floats). */
    explicit Chain (const WetLanes& s) noexcept
    {
        static_assert (std::is_same_v<V, V4F>);
        last[0] = s.row (&AllpassChainState::lastIn, 0);
        for (int k = 0; k < sections; ++k)
        {
            a[k] = s.coefficient (k);
            last[k + 1] = s.row (&AllpassChainState::lastOut, k);
        }
    }

    void save (const WetLanes& s) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            s.store (&AllpassChainState::lastIn, k, last[k]);
            s.store (&AllpassChainState::lastOut, k, last[k + 1]);
        }
    }

    V run (V x) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            const V y = std::is_same_v<V, V8F> ? madd (-a[k], last[k + 1], madd (a[k], x, last[k]))
                                               : madd (a[k], x - last[k + 1], last[k]);
            last[k] = x;
            x = y;
        }
        last[sections] = x;
        return x;
    }
};

/** A chain of one section (or two side by side, or their wet lanes) fed two samples p and q at a
    time (the second doubling's, which runs twice per base sample). The second output is written
    out so that it waits on the chain's last output y1 through one multiply-add:
    y_q = a q + (1 - a^2) p - a x1 + a^2 y1, where x1 is the last input. */
template <typename V>
struct PairedSection
{
    V a, minusA, aa, oneMinusAa, lastIn, lastOut;

    explicit PairedSection (Chains<V> s) noexcept
        : a (coefficientOf<V> (s, 0)), minusA (-a), aa (a * a), oneMinusAa (1 - aa),
          lastIn (rowOf<V> (s, [] (AllpassChainState& c) { return c.lastIn[0]; })),
          lastOut (rowOf<V> (s, [] (AllpassChainState& c) { return c.lastOut[0]; }))
    {
    }

    void save (Chains<V> s) const noexcept
    {
        storeRow<V> (s, [] (AllpassChainState& c) { return c.lastIn[0]; }, lastIn);
        storeRow<V> (s, [] (AllpassChainState& c) { return c.lastOut[0]; }, lastOut);
    }

    /** The same on the wet lanes of two chains (four floats). */
    explicit PairedSection (const WetLanes& s) noexcept
        : a (s.coefficient (0)), minusA (-a), aa (a * a), oneMinusAa (1 - aa),
          lastIn (s.row (&AllpassChainState::lastIn, 0)), lastOut (s.row (&AllpassChainState::lastOut, 0))
    {
        static_assert (std::is_same_v<V, V4F>);
    }

    void save (const WetLanes& s) const noexcept
    {
        s.store (&AllpassChainState::lastIn, 0, lastIn);
        s.store (&AllpassChainState::lastOut, 0, lastOut);
    }

    void run (V p, V q, V& yp, V& yq) noexcept
    {
        yp = madd (minusA, lastOut, madd (a, p, lastIn));
        yq = madd (aa, lastOut, madd (a, q, madd (oneMinusAa, p, minusA * lastIn)));
        lastIn = q;
        lastOut = yq;
    }
};

template <int sections>
void upLoop (HalfbandState& s, const double* in, int n, double* out)
{
    Chain<V4, sections> even ({ &s.upEven }), odd ({ &s.upOdd });
    for (int i = 0; i < n; ++i)
    {
        const V4 x = load<V4> (in + 4 * i);
        store (out + 8 * i, even.run (x));
        store (out + 8 * i + 4, odd.run (x));
    }
    even.save ({ &s.upEven });
    odd.save ({ &s.upOdd });
}

template <int sections>
void downLoop (HalfbandState& s, const double* in, int n, double* out)
{
    Chain<V4, sections> even ({ &s.downEven }), odd ({ &s.downOdd });
    V4 held = load<V4> (s.held);
    for (int i = 0; i < n; ++i)
    {
        const V4 e = even.run (load<V4> (in + 8 * i));
        store (out + 4 * i, 0.5 * (e + held));
        held = odd.run (load<V4> (in + 8 * i + 4));
    }
    even.save ({ &s.downEven });
    odd.save ({ &s.downOdd });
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
    Chain<V4, firstSections> even ({ &first.upEven }), odd ({ &first.upOdd });
    PairedSection<V4> even2 ({ &second.upEven }), odd2 ({ &second.upOdd });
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
    even.save ({ &first.upEven });
    odd.save ({ &first.upOdd });
    even2.save ({ &second.upEven });
    odd2.save ({ &second.upOdd });
}

template <int firstSections>
void downTwiceLoop (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out)
{
    Chain<V4, firstSections> even ({ &first.downEven }), odd ({ &first.downOdd });
    PairedSection<V4> even2 ({ &second.downEven }), odd2 ({ &second.downOdd });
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
    even.save ({ &first.downEven });
    odd.save ({ &first.downOdd });
    even2.save ({ &second.downEven });
    odd2.save ({ &second.downOdd });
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
#if defined(__AVX2__)
    return _mm256_testz_si256 ((__m256i) v, (__m256i) v) != 0;
#else
    const VL4 b = bitsOf<VL4> (v);
    return ((b[0] | b[1]) | (b[2] | b[3])) == 0;
#endif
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
            curved[c] = pass.curved && ! allZero (any);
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

//==============================================================================
// Both doublings and the saturator in one loop, in single precision: on the AVX2 path a
// doubling's even and odd chains side by side in eight lanes; on the baseline path, whose
// vectors hold four floats, each chain in its own four (a frame's lanes), so that nothing is
// built lane by lane through memory.

#if PX_VECTOR_BYTES == 32

/** Eight quotients from the series, with the pairs of curve inputs that lie far apart taken from
    the difference of ln cosh values in double precision instead: the wet values `x`, each one's
    predecessor, and the shape of base sample i. */
inline V8F withFarPairs (V8F series, V8F x, V8F previous, const SaturatorShape& shape, int i, const Tables& tables) noexcept
{
    const double k = shape.k[i], b = shape.b[i];
    V4 half[2];
    for (int h = 0; h < 2; ++h)
        half[h] = withFarLanes (widen (series, h), k * (widen (x, h) + b), k * (widen (previous, h) + b), countedLanes (4, 0), tables);
    return narrow (half[0], half[1]);
}

/** Up through both doublings, the wet lanes through the curve, and down again, in single
    precision: the same as upTwice, saturate and downTwice in turn, to the rounding of single
    precision, for the designs of three sections per chain, then one. A doubling's even and odd
    chains run side by side in eight lanes, so that what the first gives per base sample is a pair
    of frames at twice the rate, and the second's outputs the frames at four times in pairs.
    A stretch of base samples at a time, in six loops: the first doubling up; the second up, with
    the curve's inputs; their midpoints' tanh and then the series, in which no sample waits on
    another, so that many are under way at once (apart, each one's chain of dependent steps is
    short enough for more); the curve's outputs into the frames and the second doubling down; and
    the first down. The first doubling's three sections take a sample through three recursions in
    a row: in a loop of their own the processor has the next samples' sections under way while one
    sample's wait, where alongside the second doubling and the curve it ran out of room to look
    ahead. Each loop's filter states stay in registers. */
void saturateTwice (HalfbandState& first, HalfbandState& second, const FrameSaturation& pass, double* frames, int n)
{
    constexpr int stretch = 32;
    Chain<V8F, 3> up1 ({ &first.upEven, &first.upOdd }), down1 ({ &first.downEven, &first.downOdd });
    PairedSection<V8F> up2 ({ &second.upEven, &second.upOdd }), down2 ({ &second.downEven, &second.downOdd });
    const auto inBothHalves = [] (const double* lanes) {
        const V4F h = __builtin_convertvector (load<V4> (lanes), V4F);
        return join (h, h);
    };
    // The decimators' odd outputs wait in the high halves for the next sample; the curve's last
    // inputs (left and right) in lanes 6 and 7.
    V8F held1 = inBothHalves (first.held), held2 = inBothHalves (second.held);
    V8F wetBefore { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, (float) pass.xPrev[0], (float) pass.xPrev[1] };
    const auto& tables = fast::detail::tables();
    const VI8 allLanes = VI8 {} == VI8 {};
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min (stretch, n - start);
        V8F over[2 * stretch];   // per base sample, the frames at four times the rate: 0 and 1, 2 and 3
        V8F points[stretch], apart[stretch];
        bool curved[stretch], far[stretch];
        V8F twices[stretch];   // per base sample, the pair of frames at twice the rate: up, then down
        for (int c = 0; c < count; ++c)
        {
            const V4F x = __builtin_convertvector (load<V4> (frames + 4 * (start + c)), V4F);
            twices[c] = up1.run (join (x, x));
        }
        // The wet lanes of frames 0, 2, 1 and 3 (left and right each) at four times the rate, and
        // each one's predecessor: frames 3 (the last sample's), 1, 0 and 2.
        const auto wetLanes = [] (V8F p, V8F q) { return __builtin_shufflevector (p, q, 0, 1, 8, 9, 4, 5, 12, 13); };
        const auto previousLanes = [] (V8F lastWet, V8F wet) {
            return __builtin_shufflevector (lastWet, wet, 6, 7, 12, 13, 8, 9, 10, 11);
        };
        const V8F wetAtStart = wetBefore;
        for (int c = 0; c < count; ++c)
        {
            const int i = start + c;
            const V8F twice = twices[c];
            V8F p, q;
            up2.run (join (lowHalf (twice), lowHalf (twice)), join (highHalf (twice), highHalf (twice)), p, q);
            over[2 * c] = p;
            over[2 * c + 1] = q;
            const V8F wet = wetLanes (p, q), before = previousLanes (wetBefore, wet);
            wetBefore = wet;
            // Exact silence comes out of the curve as exact silence (its offset is taken off),
            // which the frames already hold: a host playing silence costs no curve.
            curved[c] = pass.curved && ! allZero (bitsOf<V4> (bitsOf<VL4> (wet) | bitsOf<VL4> (before)));
            if (! curved[c])
                continue;
            const auto in = curveInputs (wet, before, splat<V8F> ((float) pass.shape.k[i]), splat<V8F> ((float) pass.shape.b[i]), allLanes);
            points[c] = in.mid;
            apart[c] = in.apart;
            far[c] = in.far;
        }
        for (int c = 0; c < count; ++c)
            if (curved[c])
                points[c] = tanhOf (points[c]);
        for (int c = 0; c < count; ++c)
        {
            if (! curved[c])
                continue;
            const int i = start + c;
            const V8F series = seriesAround (points[c], apart[c]);
            const bool rare = __builtin_expect (far[c], false);   // out of the loop's way
            V8F quotient = series;
            if (rare)
            {
                // The curve's inputs taken again from the frames: kept for every sample they
                // would cost the common path two stores.
                const V8F wet = wetLanes (over[2 * c], over[2 * c + 1]);
                const V8F lastWet = c > 0 ? wetLanes (over[2 * c - 2], over[2 * c - 1]) : wetAtStart;
                quotient = withFarPairs (series, wet, previousLanes (lastWet, wet), pass.shape, i, tables);
            }
            points[c] = (quotient - (float) pass.shape.offset[i]) * (float) pass.shape.invK[i];
        }
        for (int c = 0; c < count; ++c)
        {
            V8F p = over[2 * c], q = over[2 * c + 1];
            if (curved[c])
            {
                p = __builtin_shufflevector (points[c], p, 0, 1, 10, 11, 4, 5, 14, 15);
                q = __builtin_shufflevector (points[c], q, 2, 3, 10, 11, 6, 7, 14, 15);
            }
            // The second doubling's decimator: its even chain's outputs for frames 0 and 2 and
            // its odd chain's for 1 and 3, in the low and high halves of the pair.
            V8F yp, yq;
            down2.run (p, q, yp, yq);
            const V8F halves = join (lowHalf (yp), lowHalf (yq)) + join (highHalf (held2), highHalf (yp));
            held2 = yq;
            twices[c] = 0.5f * halves;
        }
        for (int c = 0; c < count; ++c)
        {
            const int i = start + c;
            const V8F once = down1.run (twices[c]);
            const V8F out = once + join (highHalf (held1), lowHalf (held1));
            held1 = once;
            store (frames + 4 * i, 0.5 * widen (out, 0));
        }
    }
    up1.save ({ &first.upEven, &first.upOdd });
    down1.save ({ &first.downEven, &first.downOdd });
    up2.save ({ &second.upEven, &second.upOdd });
    down2.save ({ &second.downEven, &second.downOdd });
    store (first.held, widen (held1, 1));
    store (second.held, widen (held2, 1));
    pass.xPrev[0] = wetBefore[6];
    pass.xPrev[1] = wetBefore[7];
}
#else

/** The far lanes of four quotients from the series, taken from the difference of ln cosh values
    in double precision, as withFarPairs does for eight. */
inline V4F withFarQuads (V4F series, V4F x, V4F previous, const SaturatorShape& shape, int i, const Tables& tables) noexcept
{
    const double k = shape.k[i], b = shape.b[i];
    const V4 wide = withFarLanes (__builtin_convertvector (series, V4), k * (__builtin_convertvector (x, V4) + b),
                                  k * (__builtin_convertvector (previous, V4) + b), countedLanes (4, 0), tables);
    return __builtin_convertvector (wide, V4F);
}

/** Whether every bit of four floats is zero (a negative zero is not). */
inline bool allZero (V4F v) noexcept
{
    const VI b = bitsOf<VI> (v);
 #if defined(__SSE2__)
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 ((__m128i) b, _mm_setzero_si128())) == 0xffff;
 #elif defined(__aarch64__)
    return vmaxvq_u32 ((uint32x4_t) b) == 0;
 #else
    return ((b[0] | b[1]) | (b[2] | b[3])) == 0;
 #endif
}

/** The wet values at four times the rate of frames 0 and 1 (`a`) and of 2 and 3 (`b`), left and
    right each, and each one's predecessor: the frame before it (for frame 0, frame 3 of the
    sample before, the high half of `lastB`). */
struct WetPairs
{
    V4F a, b, beforeA, beforeB;

    WetPairs (V4F lastB, V4F wetA, V4F wetB) noexcept
        : a (wetA), b (wetB), beforeA (__builtin_shufflevector (lastB, wetA, 2, 3, 4, 5)),
          beforeB (__builtin_shufflevector (wetA, wetB, 2, 3, 4, 5))
    {
    }

    /** Exact silence comes out of the curve as exact silence (its offset is taken off), which
        the frames already hold: a host playing silence costs no curve. */
    bool silent() const noexcept { return allZero (bitsOf<V4F> (bitsOf<VI> (a) | bitsOf<VI> (b) | bitsOf<VI> (beforeA))); }
};

/** Sample i's curve inputs of both pairs as curveInputs gives them: their midpoints into mid[0]
    and mid[1], their differences into apart[0] and apart[1]; whether any pair lies farther apart
    than the series reaches. Frames 1 to 3 are each other's predecessors, so the second pair's
    earlier inputs are the first's later ones. */
inline bool curveInputsOfPairs (const WetPairs& w, const SaturatorShape& shape, int i, V4F* mid, V4F* apart) noexcept
{
    const V4F k = splat<V4F> ((float) shape.k[i]), b = splat<V4F> ((float) shape.b[i]);
    const V4F uA = k * (w.a + b), uB = k * (w.b + b);
    const V4F uBeforeA = k * (w.beforeA + b), uBeforeB = __builtin_shufflevector (uA, uB, 2, 3, 4, 5);
    const V4F dA = uA - uBeforeA, dB = uB - uBeforeB;
    mid[0] = (uA + uBeforeA) * 0.5f;
    mid[1] = (uB + uBeforeB) * 0.5f;
    apart[0] = dA;
    apart[1] = dB;
    return anyOf (fartherThanSeries (dA) | fartherThanSeries (dB));
}

/** Both pairs' midpoints through tanh, in place. Each loop takes a sample's two vectors side by
    side: two chains under way at once even where the processor looks only a little way ahead
    (the ARM cores of the boards). */
inline void tanhOfPairs (V4F* points) noexcept
{
    points[0] = tanhOf (points[0]);
    points[1] = tanhOf (points[1]);
}

/** Sample i's curve outputs of both pairs, in place of their midpoints' tanh in `points`: the
    series, where `far` the lanes far apart from the difference of ln cosh values instead (the
    curve's inputs taken again from `wets()`, the sample's WetPairs: kept for every sample they
    would cost the common path four stores), and the offset taken off. */
template <typename Wets>
inline void curveOutputsOfPairs (V4F* points, const V4F* apart, bool far, const SaturatorShape& shape, int i,
                                 const Tables& tables, Wets&& wets) noexcept
{
    const float offset = (float) shape.offset[i], invK = (float) shape.invK[i];
    V4F series[2] = { seriesAround (points[0], apart[0]), seriesAround (points[1], apart[1]) };
    if (__builtin_expect (far, false))   // out of the loop's way
    {
        const WetPairs w = wets();
        series[0] = withFarQuads (series[0], w.a, w.beforeA, shape, i, tables);
        series[1] = withFarQuads (series[1], w.b, w.beforeB, shape, i, tables);
    }
    points[0] = (series[0] - offset) * invK;
    points[1] = (series[1] - offset) * invK;
}

/** The same as the AVX2 path's saturateTwice, in four lanes: each chain runs on a frame's four
    lanes (the wet channels, then the dry), and the second doubling's single sections take their
    two samples per base sample as pairs. The curve's inputs are the wet lanes of frames 0 and 1,
    then 2 and 3, at four times the rate. A stretch of base samples at a time, in seven loops, so
    that each keeps only its own filters' states in the sixteen registers a 16-byte path has, and
    no loop's chain of dependent steps is so long that few samples can be under way at once: the
    first doubling up; the second up; the curve's inputs; their midpoints' tanh; the series; the
    curve's outputs into the frames and the second doubling down; the first down. */
void saturateTwice (HalfbandState& first, HalfbandState& second, const FrameSaturation& pass, double* frames, int n)
{
    constexpr int stretch = 32;
    // The decimators' odd outputs wait for the next sample; the curve's last inputs (left and
    // right) wait in lanes 2 and 3.
    V4F held1 = __builtin_convertvector (load<V4> (first.held), V4F);
    V4F held2 = __builtin_convertvector (load<V4> (second.held), V4F);
    V4F wetBefore { 0.0f, 0.0f, (float) pass.xPrev[0], (float) pass.xPrev[1] };
    const auto& tables = fast::detail::tables();
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min (stretch, n - start);
        V4F twice[2 * stretch];  // per base sample, the two frames at twice the rate
        V4F over[4 * stretch];   // and the four at four times
        V4F points[2 * stretch], apart[2 * stretch];
        bool curved[stretch], far[stretch];
        {
            Chain<V4F, 3> even ({ &first.upEven }), odd ({ &first.upOdd });
            for (int c = 0; c < count; ++c)
            {
                const V4F x = __builtin_convertvector (load<V4> (frames + 4 * (start + c)), V4F);
                twice[2 * c] = even.run (x);
                twice[2 * c + 1] = odd.run (x);
            }
            even.save ({ &first.upEven });
            odd.save ({ &first.upOdd });
        }
        {
            PairedSection<V4F> even ({ &second.upEven }), odd ({ &second.upOdd });
            for (int c = 0; c < count; ++c)
            {
                V4F* f = over + 4 * c;
                even.run (twice[2 * c], twice[2 * c + 1], f[0], f[2]);
                odd.run (twice[2 * c], twice[2 * c + 1], f[1], f[3]);
            }
            even.save ({ &second.upEven });
            odd.save ({ &second.upOdd });
        }
        // The wet lanes of frames 0 and 1, and of 2 and 3, at four times the rate.
        const auto wetLanes = [&over] (int c, int pair) {
            const V4F* f = over + 4 * c + 2 * pair;
            return __builtin_shufflevector (f[0], f[1], 0, 1, 4, 5);
        };
        const V4F wetAtStart = wetBefore;
        for (int c = 0; c < count; ++c)
        {
            const WetPairs w (wetBefore, wetLanes (c, 0), wetLanes (c, 1));
            wetBefore = w.b;
            curved[c] = pass.curved && ! w.silent();
            if (curved[c])
                far[c] = curveInputsOfPairs (w, pass.shape, start + c, points + 2 * c, apart + 2 * c);
        }
        for (int c = 0; c < count; ++c)
            if (curved[c])
                tanhOfPairs (points + 2 * c);
        for (int c = 0; c < count; ++c)
            if (curved[c])
                curveOutputsOfPairs (points + 2 * c, apart + 2 * c, far[c], pass.shape, start + c, tables, [&] {
                    return WetPairs (c > 0 ? wetLanes (c - 1, 1) : wetAtStart, wetLanes (c, 0), wetLanes (c, 1));
                });
        {
            // The second doubling's decimator: its even chain on frames 0 and 2, its odd chain on
            // 1 and 3; what the first doubling's decimator takes goes back into `twice`.
            PairedSection<V4F> even ({ &second.downEven }), odd ({ &second.downOdd });
            for (int c = 0; c < count; ++c)
            {
                // In registers: the frames with the curve's outputs are not read again.
                V4F f[4] = { over[4 * c], over[4 * c + 1], over[4 * c + 2], over[4 * c + 3] };
                if (curved[c])
                {
                    const V4F a = points[2 * c], b = points[2 * c + 1];
                    f[0] = __builtin_shufflevector (a, f[0], 0, 1, 6, 7);
                    f[1] = __builtin_shufflevector (a, f[1], 2, 3, 6, 7);
                    f[2] = __builtin_shufflevector (b, f[2], 0, 1, 6, 7);
                    f[3] = __builtin_shufflevector (b, f[3], 2, 3, 6, 7);
                }
                V4F y0, y1, y2, y3;
                even.run (f[0], f[2], y0, y2);
                odd.run (f[1], f[3], y1, y3);
                twice[2 * c] = 0.5f * (y0 + held2);
                twice[2 * c + 1] = 0.5f * (y2 + y1);
                held2 = y3;
            }
            even.save ({ &second.downEven });
            odd.save ({ &second.downOdd });
        }
        {
            Chain<V4F, 3> even ({ &first.downEven }), odd ({ &first.downOdd });
            for (int c = 0; c < count; ++c)
            {
                const V4F out = even.run (twice[2 * c]) + held1;
                held1 = odd.run (twice[2 * c + 1]);
                store (frames + 4 * (start + c), 0.5 * __builtin_convertvector (out, V4));
            }
            even.save ({ &first.downEven });
            odd.save ({ &first.downOdd });
        }
    }
    store (first.held, __builtin_convertvector (held1, V4));
    store (second.held, __builtin_convertvector (held2, V4));
    pass.xPrev[0] = wetBefore[2];
    pass.xPrev[1] = wetBefore[3];
}

/** `first` and then `second` for each of `count` samples, where `second` takes what `first`
    gave for the same sample: two recursions, each waiting on itself from sample to sample. On
    x86-64 in one loop, where the core overlaps them (the oversampler's pass 17.1 -> 16.1 ns a
    frame on SSE2); on aarch64 in two, where llvm-mca puts the one loop slower on the Cortex-A72
    (244 against 235 cycles a base sample) and no faster on the Neoverse N1. The arithmetic is
    the same either way. */
template <typename First, typename Second>
inline void eachThenEach (int count, First&& first, Second&& second) noexcept
{
#if defined(__aarch64__)
    for (int c = 0; c < count; ++c)
        first (c);
    for (int c = 0; c < count; ++c)
        second (c);
#else
    for (int c = 0; c < count; ++c)
    {
        first (c);
        second (c);
    }
#endif
}

/** saturateTwice for the wet lanes alone, while nothing wants the dry ones: each doubling's even
    and odd chains side by side in four lanes (the wet channels of each), as the AVX2 path runs
    them in eight, so that each filter step takes one vector instead of two. Every lane's
    arithmetic is saturateTwice's, so the wet lanes come out the same to the bit; the dry lanes'
    filter states and the frames' dry lanes are left as they are. */
void saturateTwiceWet (HalfbandState& first, HalfbandState& second, const FrameSaturation& pass, double* frames, int n)
{
    constexpr int stretch = 32;
    const WetLanes up1Lanes { &first.upEven, &first.upOdd }, down1Lanes { &first.downEven, &first.downOdd };
    const WetLanes up2Lanes { &second.upEven, &second.upOdd }, down2Lanes { &second.downEven, &second.downOdd };
    // The decimators' odd outputs wait in lanes 2 and 3 for the next sample; the curve's last
    // inputs (left and right) in lanes 2 and 3 too.
    V4F held1 { 0.0f, 0.0f, (float) first.held[0], (float) first.held[1] };
    V4F held2 { 0.0f, 0.0f, (float) second.held[0], (float) second.held[1] };
    V4F wetBefore { 0.0f, 0.0f, (float) pass.xPrev[0], (float) pass.xPrev[1] };
    const auto& tables = fast::detail::tables();
    for (int start = 0; start < n; start += stretch)
    {
        const int count = std::min (stretch, n - start);
        V4F twice[stretch];       // per base sample, the two frames at twice the rate: up, then down
        V4F over[2 * stretch];    // and the four at four times, frames 0 and 1, then 2 and 3
        V4F points[2 * stretch], apart[2 * stretch];
        bool curved[stretch], far[stretch];
        {
            Chain<V4F, 3> up1 (up1Lanes);
            PairedSection<V4F> up2 (up2Lanes);
            eachThenEach (
                count,
                [&] (int c) {
                    const double* frame = frames + 4 * (start + c);
                    const float l = (float) frame[0], r = (float) frame[1];
                    twice[c] = up1.run (V4F { l, r, l, r });
                },
                [&] (int c) {
                    const V4F t = twice[c];
                    up2.run (__builtin_shufflevector (t, t, 0, 1, 0, 1), __builtin_shufflevector (t, t, 2, 3, 2, 3), over[2 * c], over[2 * c + 1]);
                });
            up1.save (up1Lanes);
            up2.save (up2Lanes);
        }
        const V4F wetAtStart = wetBefore;
        for (int c = 0; c < count; ++c)
        {
            const WetPairs w (wetBefore, over[2 * c], over[2 * c + 1]);
            wetBefore = w.b;
            curved[c] = pass.curved && ! w.silent();
            if (curved[c])
                far[c] = curveInputsOfPairs (w, pass.shape, start + c, points + 2 * c, apart + 2 * c);
        }
        for (int c = 0; c < count; ++c)
            if (curved[c])
                tanhOfPairs (points + 2 * c);
        for (int c = 0; c < count; ++c)
            if (curved[c])
                curveOutputsOfPairs (points + 2 * c, apart + 2 * c, far[c], pass.shape, start + c, tables, [&] {
                    return WetPairs (c > 0 ? over[2 * c - 1] : wetAtStart, over[2 * c], over[2 * c + 1]);
                });
        {
            // The second doubling's decimator: the even chain on frames 0 and 2, the odd on 1
            // and 3, side by side; what the first doubling's decimator takes goes into `twice`.
            PairedSection<V4F> down2 (down2Lanes);
            Chain<V4F, 3> down1 (down1Lanes);
            eachThenEach (
                count,
                [&] (int c) {
                    const V4F* wet = curved[c] ? points + 2 * c : over + 2 * c;
                    V4F yp, yq;
                    down2.run (wet[0], wet[1], yp, yq);
                    twice[c] = 0.5f * (__builtin_shufflevector (yp, yq, 0, 1, 4, 5) + __builtin_shufflevector (held2, yp, 2, 3, 6, 7));
                    held2 = yq;
                },
                [&] (int c) {
                    const V4F once = down1.run (twice[c]);
                    const V4F out = once + __builtin_shufflevector (held1, held1, 2, 3, 2, 3);
                    held1 = once;
                    double* frame = frames + 4 * (start + c);
                    frame[0] = 0.5 * (double) out[0];
                    frame[1] = 0.5 * (double) out[1];
                });
            down2.save (down2Lanes);
            down1.save (down1Lanes);
        }
    }
    first.held[0] = held1[2];
    first.held[1] = held1[3];
    second.held[0] = held2[2];
    second.held[1] = held2[3];
    pass.xPrev[0] = wetBefore[2];
    pass.xPrev[1] = wetBefore[3];
}
#endif
} // namespace

const OversamplingKernels& oversamplingKernels() noexcept
{
#if PX_VECTOR_BYTES == 32
    static constexpr OversamplingKernels kernels { up, down, upTwice, downTwice, saturateFrames, saturateTwice, nullptr };
#else
    static constexpr OversamplingKernels kernels { up, down, upTwice, downTwice, saturateFrames, saturateTwice, saturateTwiceWet };
#endif
    return kernels;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
