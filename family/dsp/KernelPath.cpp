#include "family/dsp/KernelPath.h"

#include <cstdlib>
#include <cstring>

namespace family
{
namespace
{
/** Decided while the library loads, before any stage exists. Zero, the baseline, until then:
    a stage made by another library's load-time code would run the path every processor has. */
const KernelPath chosen = kernelPathFor (std::getenv ("PX_KERNELS"), fastestKernelPath());
} // namespace

KernelPath chosenKernelPath() noexcept
{
    return chosen;
}

KernelPath kernelPathFor (const char* requested, KernelPath fastest) noexcept
{
    if (requested != nullptr && std::strcmp (requested, "baseline") == 0)
        return KernelPath::baseline;
    // "avx2" is the fastest path wherever the processor has it; anything else, too.
    return fastest;
}

KernelPath fastestKernelPath() noexcept
{
#if defined(__x86_64__)
    // The check includes the operating system's support for the wider registers. The processor
    // model is read first here: at load, the runtime's own start-up may not have run yet.
    __builtin_cpu_init();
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

const char* instructionSetOf (KernelPath path) noexcept
{
#if defined(__x86_64__)
    return path == KernelPath::avx2Fma ? "AVX2+FMA" : "SSE2";
#else
    (void) path;
    return "ASIMD";
#endif
}
} // namespace family
