#pragma once

// The oversampler's kernels (oversampling/kernels/): the records they take and their table.

#include "family/dsp/KernelPath.h"
#include "processor/engine/colour/ColourKernels.h"

namespace fet
{
using family::KernelPath;

// Oversampling: polyphase half-band filters over frames of four lanes (the wet channels and the
// dry channels side by side), each frame four consecutive doubles.

/** A chain of first-order allpass sections (a + z^-1) / (1 + a z^-1): its coefficients and, per
    section and lane, the last input and output. */
struct AllpassChainState
{
    static constexpr int maxSections = 4;

    int sections;
    double a[maxSections];
    alignas (32) double lastIn[maxSections][4];
    alignas (32) double lastOut[maxSections][4];
};

/** One doubling of the rate and its way back: the interpolator's even and odd chains, the
    decimator's, and the decimator's odd output that the next output sample takes. Both pairs
    hold the same coefficients, the even chain A0's and the odd chain A1's. */
struct HalfbandState
{
    AllpassChainState upEven, upOdd, downEven, downOdd;
    alignas (32) double held[4];
};

/** The saturator over a block's oversampled frames: how many frames per base sample (1, 2 or
    4), the curve per base sample, whether the curve is applied (if not, the frames pass as they
    are), and its last input per wet channel, which follows the frames either way. */
struct FrameSaturation
{
    int factor;
    SaturatorShape shape;
    bool curved;
    double* xPrev;
};

struct OversamplingKernels
{
    /** n frames in, 2n out: H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2 after zero-stuffing, times 2. */
    void (*up) (HalfbandState& state, const double* in, int n, double* out);
    /** 2n frames in, n out: H, then every other sample. */
    void (*down) (HalfbandState& state, const double* in, int n, double* out);
    /** Up through two doublings in turn (n frames in, 4n out) and back (4n in, n out), as up
        or down twice (for the designs of three sections per chain, then one, in one loop with
        the second doubling's pairs of samples written out: the same to rounding). `between`
        holds 2n frames. */
    void (*upTwice) (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out, double* between);
    void (*downTwice) (HalfbandState& first, HalfbandState& second, const double* in, int n, double* out, double* between);
    /** The wet lanes (0 and 1) of factor × n frames through the saturator, in place, where
        their base sample is marked. */
    void (*saturate) (const FrameSaturation& pass, double* frames, int n);
    /** n frames in place through upTwice, saturate (four frames per base sample) and downTwice
        in one loop, in single precision, for the designs of three sections per chain, then one;
        null on a path without it. */
    void (*saturateTwice) (HalfbandState& first, HalfbandState& second, const FrameSaturation& pass, double* frames, int n);
    /** The same for the wet lanes alone (the dry lanes' states and frames left as they are), the
        wet lanes the same to the bit; null on a path without it. */
    void (*saturateTwiceWet) (HalfbandState& first, HalfbandState& second, const FrameSaturation& pass, double* frames, int n);
};

/** The oversampler's kernels of one path. */
const OversamplingKernels& oversamplingKernels (KernelPath path) noexcept;
} // namespace fet
