// The baseline path: 16-byte vectors, SSE2 on x86-64 and ASIMD on aarch64.
#define PX_KERNEL_NAMESPACE baselinePath
#include "processor/engine/colour/kernels/ColourKernels.inl"
