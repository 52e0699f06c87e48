// The engine's kernels for every x86-64 processor.
#define PX_KERNEL_NAMESPACE sse2Path
#define PX_KERNEL_NAME "SSE2"
#include "EngineKernelBody.inl"

namespace fet::kernels
{
const EngineKernels& sse2() noexcept { return sse2Path::table(); }
} // namespace fet::kernels
