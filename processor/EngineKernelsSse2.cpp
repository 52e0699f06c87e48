// The engine's kernels for every x86-64 processor.
#define PX_KERNEL_NAMESPACE sse2Path
#define PX_KERNEL_NAME "SSE2"
#include "EngineKernelBody.inl"

