#include "EngineKernels.h"

namespace fet
{
namespace kernels
{
// Each kernel file holds nothing but its path's kernels and their table.
namespace avx2Path { const EngineKernels& table() noexcept; }
namespace sse2Path { const EngineKernels& table() noexcept; }

const EngineKernels& avx2Fma() noexcept { return avx2Path::table(); }
const EngineKernels& sse2() noexcept { return sse2Path::table(); }
} // namespace kernels

const EngineKernels& engineKernels (KernelPath path) noexcept
{
    return path == KernelPath::avx2Fma ? kernels::avx2Fma() : kernels::sse2();
}

KernelPath fastestKernelPath() noexcept
{
    // The check includes the operating system's support for the wider registers.
    const bool avx2Fma = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return avx2Fma ? KernelPath::avx2Fma : KernelPath::sse2;
}
} // namespace fet
