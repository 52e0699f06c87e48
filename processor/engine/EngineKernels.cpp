#include "processor/engine/EngineKernels.h"

namespace fet
{
namespace kernels
{
// Each stage's kernel files define its table once per path (processor/engine/*/kernels/).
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

const EngineKernels& engineKernels (KernelPath path) noexcept
{
    // Made at the first stage's construction (on the message thread, never in a callback).
#if defined(__x86_64__)
    static const EngineKernels baseline = kernels::baselinePathTable ("SSE2");
    static const EngineKernels avx2 = kernels::avx2PathTable ("AVX2+FMA");
    return path == KernelPath::avx2Fma ? avx2 : baseline;
#else
    static const EngineKernels baseline = kernels::baselinePathTable ("ASIMD");
    (void) path;
    return baseline;
#endif
}

KernelPath fastestKernelPath() noexcept
{
#if defined(__x86_64__)
    // The check includes the operating system's support for the wider registers.
    const bool avx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return avx2Fma ? KernelPath::avx2Fma : KernelPath::baseline;
#else
    return KernelPath::baseline;
#endif
}

std::vector<KernelPath> kernelPathsHere()
{
    std::vector<KernelPath> paths { KernelPath::baseline };
    if (fastestKernelPath() != KernelPath::baseline)
        paths.push_back (fastestKernelPath());
    return paths;
}
} // namespace fet
