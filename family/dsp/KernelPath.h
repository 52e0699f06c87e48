#pragma once

#include <vector>

// Which vector path every stage runs: the engine's kernels, the meters' true peak and peak scan,
// and the loudness weighting. It is chosen once, when the library loads, and every stage asks
// here rather than looking at the processor itself.
//
// The environment variable PX_KERNELS names a path ("baseline" or "avx2") for benchmarks and
// tests to run both on one machine; unset, unknown, or naming a path this processor lacks, it
// is the fastest the processor has.

namespace family
{
enum class KernelPath
{
    baseline,   // 16-byte vectors: SSE2 on x86-64, ASIMD on aarch64
#if defined(__x86_64__)
    avx2Fma,    // AVX2 with fused multiply-adds
#endif
};

/** The path every stage takes, as chosen at load. A plain read: no lock, no first-call guard,
    so the audio thread may ask. */
KernelPath chosenKernelPath() noexcept;

/** The path a value of PX_KERNELS asks for on a processor whose fastest path is `fastest`
    (null: unset). */
KernelPath kernelPathFor (const char* requested, KernelPath fastest) noexcept;

/** The fastest path this processor runs. */
KernelPath fastestKernelPath() noexcept;

/** Every path this processor runs, the baseline first (for the tests and benchmarks). */
std::vector<KernelPath> kernelPathsHere();

/** The instruction set a path runs on this architecture: "SSE2", "ASIMD" or "AVX2+FMA". */
const char* instructionSetOf (KernelPath path) noexcept;

/** Whether the chosen path has AVX2 and FMA: the stages outside the engine, whose wider loops are
    compiled for AVX (and fused multiply-adds), take them only then. */
inline bool chosenPathIsAvx2() noexcept
{
#if defined(__x86_64__)
    return chosenKernelPath() == KernelPath::avx2Fma;
#else
    return false;
#endif
}
} // namespace family
