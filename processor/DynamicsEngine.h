#pragma once

#include "ColourStage.h"
#include "Compressor.h"
#include "EngineKernels.h"
#include "family/dsp/GrHistory.h"

namespace fet
{
/** The compressor, colour, presence and mix as passes over a block: detector, static curve,
    ballistics, gain, saturator, DC blocker, presence lift and mix, history. Each pass runs over
    contiguous scratch arrays, so that everything without a recursion runs several samples at a
    time; blocks longer than the scratch are taken in chunks. */
class DynamicsEngine
{
public:
    /** Samples per pass; the scratch arrays hold this many (plus a vector's padding). */
    static constexpr int chunkSamples = 512;

    DynamicsEngine() noexcept;

    void prepare (double sampleRate) noexcept;

    /** The kernels to run (the fastest the processor has, unless a test asks for another). A
        path the processor cannot run is refused: false, and the kernels stay as they were. */
    bool useKernels (KernelPath path) noexcept;

    /** Block settings from the raw parameter values. */
    void configure (float ratioValue, float attackUs, float releaseMs, float colourPercent, float mixPercent) noexcept;

    /** One block in place. `x1` is null on a mono bus; `k0` and `k1` are the sidechain key
        channels when the sidechain keys this block. */
    void process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                  family::GrHistory& history) noexcept;

    Compressor compressor;
    ColourStage colour;
    PresenceAndMix presence;

private:
    void processChunk (float* x0, float* x1, const float* k0, const float* k1, int n,
                       family::GrHistory& history) noexcept;
    void colourChannels (const float* const* x, int channels, int n) noexcept;
    void fillMix (int n) noexcept;

    const EngineKernels* active;

    static constexpr int padded = chunkSamples + 8;
    struct Scratch
    {
        alignas (32) float inPeak[padded];
        alignas (32) float envelope[padded];
        alignas (32) float target[padded];
        alignas (32) float grDb[padded];
        alignas (32) float gain[padded];
        alignas (32) float depth[padded];
        alignas (32) float mix[padded];
        alignas (32) float y[2][padded];
        alignas (32) double amount[padded];
        alignas (32) double drive[padded];
        alignas (32) double k[padded];
        alignas (32) double b[padded];
        alignas (32) double offset[padded];
        alignas (32) double invK[padded];
        alignas (32) double v[padded + 1];
        alignas (32) double w[2][padded];
    } scratch {};
};
} // namespace fet
