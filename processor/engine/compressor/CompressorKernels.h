#pragma once

// The compressor's kernels (compressor/kernels/): the records they take, their table, and the
// formulas and constants they share with the stage.

#include "family/dsp/KernelPath.h"
#include "processor/engine/maths/FastMath.h"
#include "processor/engine/maths/KernelRuns.h"

namespace fet
{
using family::KernelPath;

/** The detector's floor, -120 dB. */
constexpr float levelFloor = 1.0e-6f;

constexpr float maxReductionDb = 40.0f;

constexpr float releaseStretchDb = 12.0f;   // average reduction that triples release

// The release's two formulas are shared by the engine's kernels, which are built once per
// instruction set: always inlined, so that no kernel file emits a copy of its own (built for
// its instruction set) that the linker could pick for every caller.

/** The program-dependent release's factor, 1 to 3, for an average reduction in dB. */
[[gnu::always_inline]] inline float releaseFactor (float averageDb) noexcept
{
    const float share = averageDb / releaseStretchDb;
    return 1.0f + 2.0f * (1.0f < share ? 1.0f : share);
}

/** The release's one-pole coefficient for a release time in samples, lengthened by `factor`:
    at least 112 samples even at 8 kHz and the shortest release, so a small argument. */
[[gnu::always_inline]] inline float releaseCoefficient (float releaseSamples, float factor) noexcept
{
    return fast::expSmall (-1.0f / (releaseSamples * factor));
}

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
    float releaseExpm1 = 0.0f;      // the release term at the oldest average, and its slope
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

/** The compressor's kernels of one path. */
const CompressorKernels& compressorKernels (KernelPath path) noexcept;
} // namespace fet
