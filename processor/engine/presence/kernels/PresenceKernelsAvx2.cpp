// The AVX2+FMA path (built with -mavx2 -mfma, x86-64 only; called only where the processor has both).
#define PX_KERNEL_NAMESPACE avx2Path
#include "processor/engine/presence/kernels/PresenceKernels.inl"
