#pragma once

// The dynamics engine's vector passes, written once per stage (the kernels/ folder beside each
// stage) and compiled once per path: the baseline, with 16-byte vectors (SSE2, which every
// x86-64 processor has, or ASIMD on aarch64), and on x86-64 also AVX2 with FMA. Each stage
// takes only its own table, for the path chosen at load (family/dsp/KernelPath.h); the tests
// and benchmarks take every path the processor has, as one record.

#include "processor/engine/colour/ColourKernels.h"
#include "processor/engine/compressor/CompressorKernels.h"
#include "processor/engine/oversampling/OversamplingKernels.h"
#include "processor/engine/presence/PresenceKernels.h"

namespace fet
{
using family::chosenKernelPath;
using family::fastestKernelPath;
using family::kernelPathsHere;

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

/** The kernels of one path. */
const EngineKernels& engineKernels (KernelPath path) noexcept;
} // namespace fet
