#pragma once

#include <cstdint>
#include <vector>

// The dynamics engine's vector passes, written once per stage (processor/engine/*/kernels/) and compiled
// once per path: the baseline, with 16-byte vectors (SSE2, which every x86-64 processor has, or
// ASIMD on aarch64), and on x86-64 also AVX2 with FMA. `engineKernels` picks one by what the
// processor offers; the tests run every path the processor has on the same input. Each stage
// calls only its own table (the compressor's, the colour stage's, presence and mix's) with the
// records below.
//
// Each scratch array a kernel takes over a run of n samples it may read and write up to the end
// of the run's last whole vector (8 floats or 4 doubles on AVX2): callers give their arrays that
// much room past n (`kernelPadding`). A host's channels (the detector's input, `applyGain`'s x,
// the dry signal of presence and mix, what `peak` scans) are read and written only up to n.

namespace fet
{
/** The most samples a stage takes in one pass; the engine cuts longer blocks. */
constexpr int stageBlockSamples = 512;

/** Elements past a run that a kernel may read or write: one AVX vector of floats. */
constexpr int kernelPadding = 8;

//==============================================================================
// Compressor

/** The detector's input: the main channels (channel 0 twice on a mono bus), and the sidechain's
    key channels when the sidechain keys the block (else null). */
struct DetectorInput
{
    const float* x0;
    const float* x1;
    const float* k0;
    const float* k1;
};

/** What the detector writes per sample. */
struct DetectorOut
{
    float* inPeak;     // main-input peak, for the history
    float* envelope;   // the linked peak detector's level
};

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
};

/** Samples back from which the ballistics carry the release coefficient forward. */
constexpr int releaseLag = 6;

/** What the ballistics carry from block to block: the reduction and its average, and what the
    release coefficient is carried forward from, so that a block starts where the last one ended
    whatever the block size. `recentAverages` holds the averages after the last `releaseLag`
    samples, newest first, `knownAverages` how many of them are real: when the newest is not the
    average (a new state, or one set from outside) they are taken afresh. */
struct BallisticsState
{
    float grDb = 0.0f;
    float grAverageDb = 0.0f;
    float recentAverages[releaseLag] {};
    int knownAverages = 0;
    float releaseQ = 1.0f;          // reciprocal of the release factor at the oldest average
    float releaseExpm1 = 0.0f;      // the release term there, and its slope
    float releaseSlope = 0.0f;
    float releaseSamples = 0.0f;    // the release time the term was worked out for
};

struct CompressorKernels
{
    /** Main-input peak and the detector's level per sample (sequential). */
    void (*detect) (const DetectorInput& in, int n, float peakDecay, float& envelope, const DetectorOut& out);

    /** Level to gain-reduction target in dB: log and static curve, across the block. */
    void (*targets) (const float* envelope, int n, const CurveSettings& curve, float* target);

    /** Attack and program-dependent release in dB (sequential). */
    void (*ballistics) (const float* target, int n, const BallisticsSettings& settings, BallisticsState& state,
                        float* grDb);

    /** Linear gain from the reduction, across the block. */
    void (*gains) (const float* grDb, int n, float* gain);
};

//==============================================================================
// Colour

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
template <typename In, typename Out>
struct ChannelRun
{
    In in[2];
    Out out[2];
    int channels;
};

/** The wet lanes (0 and 1) of frames of four doubles in, one or two channels out. */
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

//==============================================================================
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
};

//==============================================================================
// Presence and mix

/** The presence lift and mix's inputs: the wet signal, the reduction that sets the lift's
    depth, the mix per sample, and the dry input that the output is written over. */
struct PresenceBlock
{
    ChannelRun<const float*, float*> wetAndDry;
    const float* grDb;
    const float* mix;
};

/** The presence lift's one-pole low pass: its pole and, per channel, its state. */
struct PresenceState
{
    float coeff;
    float lp[2];
};

struct PresenceKernels
{
    /** Presence lift and the dry/wet mix of one or two channels, written over the dry input. */
    void (*presenceAndMix) (const PresenceBlock& block, int n, PresenceState& state);
};

//==============================================================================

/** Largest absolute value of a span. */
using PeakKernel = float (*) (const float* x, int n);

/** One instruction set's kernels. */
struct EngineKernels
{
    const char* name;
    CompressorKernels compressor;
    ColourKernels colour;
    OversamplingKernels oversampling;
    PresenceKernels presence;
    PeakKernel peak;
};

enum class KernelPath
{
    baseline,   // 16-byte vectors: SSE2 on x86-64, ASIMD on aarch64
#if defined(__x86_64__)
    avx2Fma,
#endif
};

/** The kernels of one path. */
const EngineKernels& engineKernels (KernelPath path) noexcept;

/** The fastest path this processor runs. */
KernelPath fastestKernelPath() noexcept;

/** Every path this processor runs, the baseline first (for the tests and benchmarks). */
std::vector<KernelPath> kernelPathsHere();
} // namespace fet
