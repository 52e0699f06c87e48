/*
 * Gathers the stages' kernel tables into one record per instruction set and hands out the whole
 * record or one stage's part of it. A macro generates, for each path, the declarations of the
 * tables and a function that copies them into a record. Every accessor goes through
 * engineKernels(), so the fallback to the baseline is decided in one place and no two stages can
 * resolve the same path differently.
 */
#include "processor/engine/EngineKernels.h"

namespace fet
{
namespace kernels
{
// Each stage's kernel files define its table once per path (the kernels/ folder beside it).
#define PX_DECLARE_PATH(path)                                      \
    namespace path                                                 \
    {                                                              \
        const CompressorKernels& compressorKernels() noexcept;     \
        const ColourKernels& colourKernels() noexcept;             \
        const OversamplingKernels& oversamplingKernels() noexcept; \
        const PresenceKernels& presenceKernels() noexcept;         \
        PeakKernel peakKernel() noexcept;                          \
    }                                                              \
    inline EngineKernels path##Table (const char* name) noexcept   \
    {                                                              \
        return { name,                                             \
                 path::compressorKernels(),                        \
                 path::colourKernels(),                            \
                 path::oversamplingKernels(),                      \
                 path::presenceKernels(),                          \
                 path::peakKernel() };                             \
    }
PX_DECLARE_PATH (baselinePath)
#if defined(__x86_64__)
PX_DECLARE_PATH (avx2Path)
#endif
#undef PX_DECLARE_PATH
} // namespace kernels

// The first call builds each record this architecture has, whichever path it asks for; later calls
// only choose. The records are function-local statics, so a stage may keep a pointer into one for
// its whole life.
const EngineKernels& engineKernels (KernelPath path) noexcept
{
    // Made at the first stage's construction (on the message thread, never in a callback).
    static const EngineKernels baseline = kernels::baselinePathTable (family::instructionSetOf (KernelPath::baseline));
#if defined(__x86_64__)
    static const EngineKernels avx2 = kernels::avx2PathTable (family::instructionSetOf (KernelPath::avx2Fma));
    // A wider path only where the processor has it.
    if (path == KernelPath::avx2Fma && fastestKernelPath() == KernelPath::avx2Fma)
        return avx2;
#endif
    (void) path;
    // Also reached when avx2Fma is asked for on a processor whose fastest path is not that one:
    // the caller gets baseline kernels, not an error.
    return baseline;
}

const CompressorKernels& compressorKernels (KernelPath path) noexcept { return engineKernels (path).compressor; }
const ColourKernels& colourKernels (KernelPath path) noexcept { return engineKernels (path).colour; }
const OversamplingKernels& oversamplingKernels (KernelPath path) noexcept { return engineKernels (path).oversampling; }
const PresenceKernels& presenceKernels (KernelPath path) noexcept { return engineKernels (path).presence; }
PeakKernel peakKernel (KernelPath path) noexcept { return engineKernels (path).peak; }
} // namespace fet
