#pragma once

// Presence and mix's kernel and the engine's peak scan (presence/kernels/): the records they
// take, their table, and the constants they share with the stage.

#include "family/dsp/KernelPath.h"
#include "processor/engine/maths/KernelRuns.h"

namespace fet
{
using family::KernelPath;

/** The presence lift's depth at full reduction, and the reduction from which it is full. */
constexpr float presenceMaxDepth = 0.3f;
constexpr float presenceFullDepthDb = 10.0f;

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

/** Largest absolute value of a span. */
using PeakKernel = float (*) (const float* x, int n);

/** Presence and mix's kernels of one path. */
const PresenceKernels& presenceKernels (KernelPath path) noexcept;

/** The peak scan of one path. */
PeakKernel peakKernel (KernelPath path) noexcept;
} // namespace fet
