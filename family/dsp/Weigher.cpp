#include "Weigher.h"

#include <cmath>
#include <cstddef>

#include "KernelPath.h"
#include "SimdLanes.h"

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace family
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// BS.1770 pre-filter: a high shelf of about +4 dB above 1.7 kHz ...
constexpr double shelfFrequency = 1681.97445;
constexpr double shelfQ = 0.70717524;
constexpr double shelfA = 1.258914095721333; // 10^(3.99984385 / 40)

// ... and the RLB high pass at 38 Hz.
constexpr double highPassFrequency = 38.13547;
constexpr double highPassQ = 0.50032704;

// One transposed direct-form II section, with y substituted into the state updates:
//   y = b0 x + s1,  s1' = (b1 - a1 b0) x + s2 - a1 s1,  s2' = (b2 - a2 b0) x - a2 s1.
// The same states as the textbook form, but the recursion from one s1 to the next is a single
// multiply and add instead of waiting for y first.
struct Folded
{
    explicit Folded (const Weigher::Section& s) noexcept
        : b0 (s.b0), c1 (s.b1 - s.a1 * s.b0), c2 (s.b2 - s.a2 * s.b0), a1 (s.a1), a2 (s.a2),
          inverseB0 (1.0 / b0), u1 (c1 * inverseB0), u2 (c2 * inverseB0) {}
    double b0, c1, c2, a1, a2;
    double inverseB0, u1, u2;   // c1 and c2 of the section scaled to a b0 of 1 (see UnitGain)
};

// Without fused multiply-adds the loops run each section scaled to a b0 of 1: its states and
// output divided by b0, so that y = x + s1 takes no multiply,
//   y' = x + s1',  s1'' = (c1 / b0) x + s2' - a1 s1',  s2'' = (c2 / b0) x - a2 s1'.
// The high pass then takes the scaled shelf output, so its states and output are divided by both
// b0, and the sum of squares is multiplied back by the square of their product. Four multiplies
// a sample fewer, where products are what the core has fewest of, with the chain from one s1 to
// the next as short as before. The states are scaled on the way in and back on the way out, so
// that they stay the textbook form's.
struct UnitGain
{
    UnitGain (const Folded& p, const Folded& q) noexcept
        : shelfIn (p.inverseB0), highPassIn (p.inverseB0 * q.inverseB0), shelfOut (p.b0), highPassOut (p.b0 * q.b0),
          sum (highPassOut * highPassOut) {}

    /** The textbook states (the shelf's s1 and s2, the high pass's) to the scaled ones, and back. */
    template <typename T>
    void scaleIn (T& ps1, T& ps2, T& qs1, T& qs2) const noexcept
    {
        ps1 = ps1 * shelfIn, ps2 = ps2 * shelfIn, qs1 = qs1 * highPassIn, qs2 = qs2 * highPassIn;
    }
    template <typename T>
    void scaleOut (T& ps1, T& ps2, T& qs1, T& qs2) const noexcept
    {
        ps1 = ps1 * shelfOut, ps2 = ps2 * shelfOut, qs1 = qs1 * highPassOut, qs2 = qs2 * highPassOut;
    }

    double shelfIn, highPassIn, shelfOut, highPassOut, sum;
};

inline double runUnitSection (const Folded& f, double& s1, double& s2, double x) noexcept
{
    const double y = x + s1;
    const double next = (f.u1 * x + s2) - f.a1 * s1;
    s2 = f.u2 * x - f.a2 * s1;
    s1 = next;
    return y;
}

/** One channel; `states` holds s1 and s2 of both sections. Returns the sum of squares. */
double monoSquares (const Folded& p, const Folded& q, const float* x, int samples, double* states) noexcept
{
    const UnitGain unit (p, q);
    double ps1 = states[0], ps2 = states[1], qs1 = states[2], qs2 = states[3], sum = 0.0;
    unit.scaleIn (ps1, ps2, qs1, qs2);
    for (int i = 0; i < samples; ++i)
    {
        const double z = runUnitSection (q, qs1, qs2, runUnitSection (p, ps1, ps2, (double) x[i]));
        sum += z * z;
    }
    unit.scaleOut (ps1, ps2, qs1, qs2);
    states[0] = ps1, states[1] = ps2, states[2] = qs1, states[3] = qs2;
    return sum * unit.sum;
}

#if defined(__x86_64__)
// With fused multiply-adds the sections run in a second arrangement of the same states. Each
// sample's s1 update is split in two: the part that waits on s1 (- a1 s1), and the rest, which
// is formed one sample early from the s1 before it and the next input:
//   s1[i+1] = -a1 s1[i] + C[i],   C[i+1] = -a2 s1[i] + c2 x[i] + c1 x[i+1]   (C[i] = c1 x[i] + s2[i]),
// so that each s1 waits on the one before it through a single fused multiply-add. After the
// block's last sample, with the input after it taken as 0, C is s2.
__attribute__ ((target ("fma"))) double monoSquaresFused (const Folded& p, const Folded& q, const float* x, int samples,
                                                          double* states) noexcept
{
    double pS = states[0], qS = states[2], sum = 0.0;
    double in = x[0];
    double y = std::fma (p.b0, in, pS);
    double pC = std::fma (p.c1, in, states[1]), qC = std::fma (q.c1, y, states[3]);
    double yNext = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double inNext = i + 1 < samples ? (double) x[i + 1] : 0.0;
        const double pSNext = std::fma (-p.a1, pS, pC);
        pC = std::fma (-p.a2, pS, std::fma (p.c2, in, p.c1 * inNext));
        yNext = std::fma (p.b0, inNext, pSNext);
        const double z = std::fma (q.b0, y, qS);
        const double qSNext = std::fma (-q.a1, qS, qC);
        qC = std::fma (-q.a2, qS, std::fma (q.c2, y, q.c1 * yNext));
        sum = std::fma (z, z, sum);
        pS = pSNext, qS = qSNext, in = inNext, y = yNext;
    }
    // The high pass's C took the shelf's output after the block, which is not 0: take it back out.
    states[0] = pS, states[1] = pC, states[2] = qS, states[3] = qC - q.c1 * yNext;
    return sum;
}
#endif

using lanes::Double2;

struct FoldedLanes
{
    explicit FoldedLanes (const Folded& f) noexcept
        : b0 (Double2 {} + f.b0), c1 (Double2 {} + f.c1), c2 (Double2 {} + f.c2), a1 (Double2 {} + f.a1), a2 (Double2 {} + f.a2),
          u1 (Double2 {} + f.u1), u2 (Double2 {} + f.u2), folded (f) {}
    Double2 b0, c1, c2, a1, a2, u1, u2;
    Folded folded;
};

inline Double2 runUnitSection (const FoldedLanes& f, Double2& s1, Double2& s2, Double2 x) noexcept
{
    const Double2 y = x + s1;
    const Double2 next = (f.u1 * x + s2) - f.a1 * s1;
    s2 = f.u2 * x - f.a2 * s1;
    s1 = next;
    return y;
}

/** Both channels side by side, one lane each; the states are loaded and stored by the caller.
    Returns the sum of squares of both lanes. */
Double2 stereoSquares (const FoldedLanes& p, const FoldedLanes& q, const float* x0, const float* x1, int samples,
                       Double2* states) noexcept
{
    // The states in locals: the vector type may alias anything, so stores through `states`
    // would be repeated every sample.
    const UnitGain unit (p.folded, q.folded);
    Double2 ps1 = states[0], ps2 = states[1], qs1 = states[2], qs2 = states[3];
    unit.scaleIn (ps1, ps2, qs1, qs2);
    Double2 total {};
    for (int i = 0; i < samples; ++i)
    {
        const Double2 x { (double) x0[i], (double) x1[i] };
        const Double2 z = runUnitSection (q, qs1, qs2, runUnitSection (p, ps1, ps2, x));
        total = total + z * z;
    }
    unit.scaleOut (ps1, ps2, qs1, qs2);
    states[0] = ps1, states[1] = ps2, states[2] = qs1, states[3] = qs2;
    return total * unit.sum;
}

/** Two weighers' stereo loops in one, each lane's arithmetic exactly as stereoSquares runs it:
    the two recursions interleave, so that neither waits on the other's chain. The lanes are the
    first weigher's two channels, then the second's; `states` holds the shelf's s1 and s2, then
    the high pass's, four lanes each, and `sums` receives each lane's sum of squares. */
void stereoSquaresSideBySide (const FoldedLanes (&p)[2], const FoldedLanes (&q)[2], const float* const (&x)[4], int samples,
                              double (&states)[4][4], double (&sums)[4]) noexcept
{
    const UnitGain unit[2] = { { p[0].folded, q[0].folded }, { p[1].folded, q[1].folded } };
    Double2 ps1[2], ps2[2], qs1[2], qs2[2], total[2] {};
    for (int w = 0; w < 2; ++w)
    {
        ps1[w] = lanes::load2 (states[0] + 2 * w), ps2[w] = lanes::load2 (states[1] + 2 * w);
        qs1[w] = lanes::load2 (states[2] + 2 * w), qs2[w] = lanes::load2 (states[3] + 2 * w);
        unit[w].scaleIn (ps1[w], ps2[w], qs1[w], qs2[w]);
    }
    for (int i = 0; i < samples; ++i)
        for (int w = 0; w < 2; ++w)
        {
            const Double2 in { (double) x[2 * w][i], (double) x[2 * w + 1][i] };
            const Double2 z = runUnitSection (q[w], qs1[w], qs2[w], runUnitSection (p[w], ps1[w], ps2[w], in));
            total[w] = total[w] + z * z;
        }
    for (int w = 0; w < 2; ++w)
    {
        unit[w].scaleOut (ps1[w], ps2[w], qs1[w], qs2[w]);
        lanes::store2 (states[0] + 2 * w, ps1[w]), lanes::store2 (states[1] + 2 * w, ps2[w]);
        lanes::store2 (states[2] + 2 * w, qs1[w]), lanes::store2 (states[3] + 2 * w, qs2[w]);
        const Double2 sum = total[w] * unit[w].sum;
        sums[2 * w] = sum[0];
        sums[2 * w + 1] = sum[1];
    }
}

#if defined(__x86_64__)
__attribute__ ((target ("fma"))) Double2 stereoSquaresFused (const FoldedLanes& p, const FoldedLanes& q, const float* x0,
                                                             const float* x1, int samples, Double2* states) noexcept
{
    // As monoSquaresFused, one channel per lane.
    const __m128d zero = _mm_setzero_pd();
    __m128d pS = states[0], qS = states[2], total = zero;
    __m128d in = _mm_cvtps_pd (_mm_setr_ps (x0[0], x1[0], 0.0f, 0.0f));
    __m128d y = _mm_fmadd_pd (p.b0, in, pS);
    __m128d pC = _mm_fmadd_pd (p.c1, in, states[1]), qC = _mm_fmadd_pd (q.c1, y, states[3]);
    __m128d yNext = zero;
    for (int i = 0; i < samples; ++i)
    {
        const __m128d inNext = i + 1 < samples ? _mm_cvtps_pd (_mm_setr_ps (x0[i + 1], x1[i + 1], 0.0f, 0.0f)) : zero;
        const __m128d pSNext = _mm_fnmadd_pd (p.a1, pS, pC);
        pC = _mm_fnmadd_pd (p.a2, pS, _mm_fmadd_pd (p.c2, in, _mm_mul_pd (p.c1, inNext)));
        yNext = _mm_fmadd_pd (p.b0, inNext, pSNext);
        const __m128d z = _mm_fmadd_pd (q.b0, y, qS);
        const __m128d qSNext = _mm_fnmadd_pd (q.a1, qS, qC);
        qC = _mm_fnmadd_pd (q.a2, qS, _mm_fmadd_pd (q.c2, y, _mm_mul_pd (q.c1, yNext)));
        total = _mm_fmadd_pd (z, z, total);
        pS = pSNext, qS = qSNext, in = inNext, y = yNext;
    }
    states[0] = pS, states[1] = pC, states[2] = qS, states[3] = _mm_fnmadd_pd (q.c1, yNext, qC);
    return total;
}

// Four lanes: two channels of one weigher, then two of another; each lane runs exactly the
// arithmetic of stereoSquaresFused's lanes.
struct FoldedQuad
{
    FoldedQuad (const Folded& low, const Folded& high) noexcept
        : b0 { low.b0, low.b0, high.b0, high.b0 }, c1 { low.c1, low.c1, high.c1, high.c1 },
          c2 { low.c2, low.c2, high.c2, high.c2 }, a1 { low.a1, low.a1, high.a1, high.a1 },
          a2 { low.a2, low.a2, high.a2, high.a2 } {}
    double b0[4], c1[4], c2[4], a1[4], a2[4];
};

struct QuadInput
{
    const float* lane[4];
};

/** As stereoSquaresFused over four lanes. `states` holds the shelf's s1 and s2, then the high
    pass's, four lanes each; `sums` receives each lane's sum of squares. */
__attribute__ ((target ("avx,fma"))) void quadSquaresFused (const FoldedQuad& pq, const FoldedQuad& qq, const QuadInput& x,
                                                           int samples, double (*states)[4], double* sums) noexcept
{
    // (No lambdas: they would not take this function's instruction set.)
    const __m256d pb0 = _mm256_loadu_pd (pq.b0), pc1 = _mm256_loadu_pd (pq.c1), pc2 = _mm256_loadu_pd (pq.c2);
    const __m256d pa1 = _mm256_loadu_pd (pq.a1), pa2 = _mm256_loadu_pd (pq.a2);
    const __m256d qb0 = _mm256_loadu_pd (qq.b0), qc1 = _mm256_loadu_pd (qq.c1), qc2 = _mm256_loadu_pd (qq.c2);
    const __m256d qa1 = _mm256_loadu_pd (qq.a1), qa2 = _mm256_loadu_pd (qq.a2);
    const float *x0 = x.lane[0], *x1 = x.lane[1], *x2 = x.lane[2], *x3 = x.lane[3];

    const __m256d zero = _mm256_setzero_pd();
    __m256d pS = _mm256_loadu_pd (states[0]), qS = _mm256_loadu_pd (states[2]), total = zero;
    __m256d in = _mm256_cvtps_pd (_mm_setr_ps (x0[0], x1[0], x2[0], x3[0]));
    __m256d y = _mm256_fmadd_pd (pb0, in, pS);
    __m256d pC = _mm256_fmadd_pd (pc1, in, _mm256_loadu_pd (states[1]));
    __m256d qC = _mm256_fmadd_pd (qc1, y, _mm256_loadu_pd (states[3]));
    __m256d yNext = zero;
    for (int i = 0; i < samples; ++i)
    {
        const __m256d inNext = i + 1 < samples ? _mm256_cvtps_pd (_mm_setr_ps (x0[i + 1], x1[i + 1], x2[i + 1], x3[i + 1])) : zero;
        const __m256d pSNext = _mm256_fnmadd_pd (pa1, pS, pC);
        pC = _mm256_fnmadd_pd (pa2, pS, _mm256_fmadd_pd (pc2, in, _mm256_mul_pd (pc1, inNext)));
        yNext = _mm256_fmadd_pd (pb0, inNext, pSNext);
        const __m256d z = _mm256_fmadd_pd (qb0, y, qS);
        const __m256d qSNext = _mm256_fnmadd_pd (qa1, qS, qC);
        qC = _mm256_fnmadd_pd (qa2, qS, _mm256_fmadd_pd (qc2, y, _mm256_mul_pd (qc1, yNext)));
        total = _mm256_fmadd_pd (z, z, total);
        pS = pSNext, qS = qSNext, in = inNext, y = yNext;
    }
    _mm256_storeu_pd (states[0], pS);
    _mm256_storeu_pd (states[1], pC);
    _mm256_storeu_pd (states[2], qS);
    _mm256_storeu_pd (states[3], _mm256_fnmadd_pd (qc1, yNext, qC));
    _mm256_storeu_pd (sums, total);
}

#endif

/** The fastest form of the two-lane loop this processor has: the same sums to rounding. */
Double2 stereoSquaresHere (const FoldedLanes& p, const FoldedLanes& q, const float* x0, const float* x1, int samples,
                           Double2* states) noexcept
{
#if defined(__x86_64__)
    if (chosenPathIsAvx2())
        return stereoSquaresFused (p, q, x0, x1, samples, states);
#endif
    return stereoSquares (p, q, x0, x1, samples, states);
}

double monoSquaresHere (const Folded& p, const Folded& q, const float* x, int samples, double* states) noexcept
{
#if defined(__x86_64__)
    if (chosenPathIsAvx2())
        return monoSquaresFused (p, q, x, samples, states);
#endif
    return monoSquares (p, q, x, samples, states);
}

/** Where one vector lane's filter memories live: a channel of a weigher's sections. */
struct Lane
{
    Weigher::Section* sections;
    std::size_t channel;
};

/** The lanes' memories side by side, as the loops take them: the shelf's s1 and s2, then the
    high pass's, each a row of one value per lane. */
template <std::size_t lanes>
void gatherStates (const Lane (&from)[lanes], double (&states)[4][lanes]) noexcept
{
    for (std::size_t j = 0; j < lanes; ++j)
        for (std::size_t section = 0; section < 2; ++section)
        {
            states[2 * section][j] = from[j].sections[section].s1[from[j].channel];
            states[2 * section + 1][j] = from[j].sections[section].s2[from[j].channel];
        }
}

template <std::size_t lanes>
void scatterStates (const double (&states)[4][lanes], const Lane (&to)[lanes]) noexcept
{
    for (std::size_t j = 0; j < lanes; ++j)
        for (std::size_t section = 0; section < 2; ++section)
        {
            to[j].sections[section].s1[to[j].channel] = states[2 * section][j];
            to[j].sections[section].s2[to[j].channel] = states[2 * section + 1][j];
        }
}
} // namespace

void Weigher::design (double sampleRate) noexcept
{
    {
        const double w = 2.0 * pi * shelfFrequency / sampleRate;
        const double alpha = std::sin (w) / (2.0 * shelfQ);
        const double cw = std::cos (w), A = shelfA, sqA = std::sqrt (A);
        const double a0 = (A + 1) - (A - 1) * cw + 2 * sqA * alpha;
        auto& s = sections[0];
        s.b0 = A * ((A + 1) + (A - 1) * cw + 2 * sqA * alpha) / a0;
        s.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
        s.b2 = A * ((A + 1) + (A - 1) * cw - 2 * sqA * alpha) / a0;
        s.a1 = 2 * ((A - 1) - (A + 1) * cw) / a0;
        s.a2 = ((A + 1) - (A - 1) * cw - 2 * sqA * alpha) / a0;
    }
    {
        const double w = 2.0 * pi * highPassFrequency / sampleRate;
        const double alpha = std::sin (w) / (2.0 * highPassQ);
        const double cw = std::cos (w);
        const double a0 = 1 + alpha;
        auto& s = sections[1];
        s.b0 = (1 + cw) / 2 / a0;
        s.b1 = -(1 + cw) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * cw / a0;
        s.a2 = (1 - alpha) / a0;
    }
    designedRate = sampleRate;
}

void Weigher::clearState() noexcept
{
    for (auto& s : sections)
        s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0;
}

void Weigher::designFor (double sampleRate) noexcept
{
    if (sampleRate != designedRate)
        design (sampleRate);
}

double Weigher::sumOfSquares (const Channels& channels, int samples) noexcept
{
    if (channels.count <= 0 || samples <= 0)
        return 0.0;

    const Folded shelf (sections[0]), highPass (sections[1]);
    if (channels.count == 2)
    {
        // Both channels side by side, one lane each.
        const FoldedLanes p (shelf), q (highPass);
        Double2 states[4] = { lanes::load2 (sections[0].s1), lanes::load2 (sections[0].s2),
                              lanes::load2 (sections[1].s1), lanes::load2 (sections[1].s2) };
        const Double2 total = stereoSquaresHere (p, q, channels.data[0], channels.data[1], samples, states);
        lanes::store2 (sections[0].s1, states[0]);
        lanes::store2 (sections[0].s2, states[1]);
        lanes::store2 (sections[1].s1, states[2]);
        lanes::store2 (sections[1].s2, states[3]);
        return total[0] + total[1];
    }

    double states[4] = { sections[0].s1[0], sections[0].s2[0], sections[1].s1[0], sections[1].s2[0] };
    const double sum = monoSquaresHere (shelf, highPass, channels.data[0], samples, states);
    sections[0].s1[0] = states[0];
    sections[0].s2[0] = states[1];
    sections[1].s1[0] = states[2];
    sections[1].s2[0] = states[3];
    return sum;
}

void Weigher::sumsOfSquaresSideBySide (Weigher& first, const Channels& firstChannels, Weigher& second,
                                       const Channels& secondChannels, int samples, double& firstSum,
                                       double& secondSum) noexcept
{
    if (samples <= 0)
        return;

    const bool monoPair = firstChannels.count == 1 && secondChannels.count == 1;
    const bool sameDesign = first.designedRate == second.designedRate && first.designedRate > 0.0;
    if (monoPair && sameDesign)
    {
        // One channel each: the two-lane loop, the first weigher's channel in the low lane.
        const Lane lanes[2] = { { first.sections, 0 }, { second.sections, 0 } };
        double rows[4][2];
        gatherStates (lanes, rows);
        Double2 states[4];
        for (int k = 0; k < 4; ++k)
            states[k] = lanes::load2 (rows[k]);
        const FoldedLanes p ((Folded (first.sections[0]))), q ((Folded (first.sections[1])));
        const float* x0 = firstChannels.data[0];
        const float* x1 = secondChannels.data[0];
        const Double2 total = stereoSquaresHere (p, q, x0, x1, samples, states);
        for (int k = 0; k < 4; ++k)
            lanes::store2 (rows[k], states[k]);
        scatterStates (rows, lanes);
        firstSum += total[0];
        secondSum += total[1];
        return;
    }

    if (firstChannels.count == 2 && secondChannels.count == 2)
    {
        // Lanes: the first weigher's two channels, then the second's, run side by side: in one
        // four-lane loop on the AVX2 path, in two interleaved two-lane loops on the baseline.
        const Lane lanes[4] = { { first.sections, 0 }, { first.sections, 1 }, { second.sections, 0 }, { second.sections, 1 } };
        const float* const x[4] = { firstChannels.data[0], firstChannels.data[1], secondChannels.data[0], secondChannels.data[1] };
        double states[4][4], sums[4];
        gatherStates (lanes, states);
#if defined(__x86_64__)
        if (chosenPathIsAvx2())
            quadSquaresFused (FoldedQuad (Folded (first.sections[0]), Folded (second.sections[0])),
                              FoldedQuad (Folded (first.sections[1]), Folded (second.sections[1])), { x[0], x[1], x[2], x[3] },
                              samples, states, sums);
        else
#endif
            stereoSquaresSideBySide ({ FoldedLanes (Folded (first.sections[0])), FoldedLanes (Folded (second.sections[0])) },
                                     { FoldedLanes (Folded (first.sections[1])), FoldedLanes (Folded (second.sections[1])) }, x,
                                     samples, states, sums);
        scatterStates (states, lanes);
        firstSum += sums[0] + sums[1];
        secondSum += sums[2] + sums[3];
        return;
    }

    firstSum += first.sumOfSquares (firstChannels, samples);
    secondSum += second.sumOfSquares (secondChannels, samples);
}

double Weigher::power (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int samples = buffer.getNumSamples();

    if (channels <= 0 || samples <= 0)
        return 0.0;

    designFor (sampleRate);
    Channels view;
    view.count = channels;
    for (int ch = 0; ch < channels; ++ch)
        view.data[ch] = buffer.getReadPointer (ch);
    return sumOfSquares (view, samples) / (double) (samples * channels);
}
} // namespace family
