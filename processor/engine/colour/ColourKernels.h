#pragma once

// The colour stage's kernels at the base rate (colour/kernels/): the records they take, their
// table, and the constants they share with the stage.

#include "family/dsp/KernelPath.h"
#include "processor/engine/maths/KernelRuns.h"

namespace fet
{
using family::KernelPath;

/** The saturator's bias: tanh(k (x + b)) leans to one side, for the even harmonics. */
constexpr double saturatorBias = 0.1;

/** The drive per dB of gain reduction: full drive from 8 dB. */
constexpr float drivePerDb = 0.125f;

/** The colour's amount and drive smoothers: their step and the amount's target. The drive's
    target follows the gain reduction sample by sample. */
struct SmootherSettings
{
    double smoothCoeff;
    double amountTarget;
};

/** The smoothers' values, carried from block to block. */
struct SmoothedColour
{
    double amount;
    double drive;
};

/** The saturator's per-sample curve, shared by both channels. */
struct SaturatorShape
{
    double* k;        // drive into the curve
    double* b;        // bias
    double* offset;   // tanh(k b), the bias's static offset
    double* invK;     // 1 / k
};

/** The DC blocker's pole and, per channel, its last input and output. */
struct DcBlockerState
{
    double coeff;
    double previousIn[2];
    double out[2];
};

/** One or two channels of a run. */

struct FrameRun
{
    const double* frames;
    float* out[2];
    int channels;
};

struct ColourKernels
{
    /** The wet signal before colour, gain × x (the one place it is formed). `x` is a host's
        channel: read only up to n. */
    void (*applyGain) (const float* x, const float* gain, int n, float* wet);

    /** The smoothed amount and drive per sample (sequential). */
    void (*smooth) (const float* grDb, int n, const SmootherSettings& settings, SmoothedColour& state,
                    double* amount, double* drive);

    /** The smoothers' states after n samples, without the values in between: for a block the
        saturator sits out. */
    void (*advance) (const float* grDb, int n, const SmootherSettings& settings, SmoothedColour& state);

    /** The saturator's curve from the smoothed amount and drive, across the block. */
    void (*shape) (const double* amount, const double* drive, int n, const SaturatorShape& out);

    /** The antiderivative tanh of one channel's wet signal, sample after sample: the
        offset-free curve out (before the DC blocker), the same curve as the oversampled frames
        take. Works eight samples at a time: `scratch` holds n + 9 doubles, and the shape and
        `w` are padded to the next multiple of eight. */
    void (*saturate) (const double* wet, const SaturatorShape& shape, int n, double& xPrev, double* scratch, double* w);

    /** DC blocker of one or two channels (sequential), rounded to single precision. */
    void (*blockDc) (const FrameRun& run, int n, DcBlockerState& state);
};

/** The colour stage's kernels of one path. */
const ColourKernels& colourKernels (KernelPath path) noexcept;
} // namespace fet
