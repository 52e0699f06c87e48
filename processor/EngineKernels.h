#pragma once

#include <cstdint>

// The dynamics engine's passes over a block, written once (EngineKernelBody.inl) and compiled
// twice: for SSE2, which every x86-64 processor has, and for AVX2 with FMA. `engineKernels`
// picks one by what the processor offers; the tests run both on the same input.

namespace fet
{
/** The static curve's block settings. */
struct CurveSettings
{
    float thresholdDb;
    float kneeDb;
    float slope;
};

/** The ballistics' block settings. The release coefficient at a factor f is
    e^(-1 / (releaseSamples f)); at the two ends of the factor's range it is given exactly
    (`releaseAtFactor1` and `releaseAtFactor3`), as the recursion sits there for long stretches. */
struct BallisticsSettings
{
    float attackRemains;     // the part of the distance to the target left after one attack sample
    float averageCoeff;
    float releaseSamples;
    float releaseAtFactor1;
    float releaseAtFactor3;
    double amountTarget;     // colour amount, smoothed alongside
    double smoothCoeff;
};

/** What the ballistics carry from block to block. */
struct BallisticsState
{
    float grDb;
    float grAverageDb;
    double amountSmoothed;
    double driveSmoothed;
};

/** The scratch arrays one pass hands the next. With `amount` null the colour sits out the
    block: the smoothers' states advance, their values are not written. */
struct BallisticsOut
{
    float* grDb;
    double* amount;
    double* drive;
};

/** The saturator's per-sample curve, shared by both channels. */
struct SaturatorShape
{
    double* k;        // drive into the curve
    double* b;        // bias
    double* offset;   // tanh(k b), the bias's static offset
    double* invK;     // 1 / k
};

/** One instruction set's kernels. Each array a kernel takes over a run of n samples it may read
    and write up to the end of the run's last whole vector (8 floats or 4 doubles on AVX2): the
    caller's arrays have that much room past n. */
struct EngineKernels
{
    const char* name;

    /** Main-input peak per sample and the linked peak detector's envelope (sequential). The key
        is the main input, or the sidechain channels k0, k1 when they are given. */
    void (*detect) (const float* x0, const float* x1, const float* k0, const float* k1, int n,
                    float peakDecay, float& envelope, float* inPeak, float* envelopeOut);

    /** Envelope to gain-reduction target in dB: log and static curve, across the block. */
    void (*targets) (const float* envelope, int n, const CurveSettings& curve, float* target);

    /** Attack and program-dependent release in dB, and the colour amount and drive smoothing
        (sequential). */
    void (*ballistics) (const float* target, int n, const BallisticsSettings& settings,
                        BallisticsState& state, const BallisticsOut& out);

    /** Linear gain and presence depth from the reduction, across the block. */
    void (*gains) (const float* grDb, int n, float* gain, float* presenceDepth);

    /** The saturator's curve from the smoothed amount and drive, across the block. */
    void (*shape) (const double* amount, const double* drive, int n, const SaturatorShape& out);

    /** The antiderivative tanh of one channel: gain × x in, the offset-free curve out (before
        the DC blocker). `scratch` holds n + 1 doubles and `w` n, each rounded up to whole
        vectors: the kernel reads and writes to the end of its last vector. */
    void (*saturate) (const float* x, const float* gain, const SaturatorShape& shape, int n,
                      double& xPrev, double* scratch, double* w);

    /** DC blocker of one or two channels (sequential), rounded to single precision. */
    void (*blockDc) (const double* const* w, int channels, int n, double dcCoeff, double* yPrev, double* dcOut,
                     float* const* y);

    /** Presence lift and the dry/wet mix of one or two channels, written over the dry input `x`.
        The wet input is the colour stage's `y`, or gain × x when `y` is null (the saturator sat
        out the block). */
    void (*presenceAndMix) (const float* const* y, const float* gain, float* const* x, int channels,
                            const float* depth, const float* mix, int n, float coeff, float* lp);

    /** Largest absolute value of a span. */
    float (*peak) (const float* x, int n);
};

enum class KernelPath { sse2, avx2Fma };

/** The kernels of one path. */
const EngineKernels& engineKernels (KernelPath path) noexcept;

/** The fastest path this processor runs. */
KernelPath fastestKernelPath() noexcept;

namespace kernels
{
const EngineKernels& sse2() noexcept;
const EngineKernels& avx2Fma() noexcept;
} // namespace kernels
} // namespace fet
