// The engine's kernels for processors with AVX2 and FMA (built with -mavx2 -mfma; only called
// where the processor has both).
#define PX_KERNEL_NAMESPACE avx2Path
#define PX_KERNEL_NAME "AVX2+FMA"
#include "EngineKernelBody.inl"

