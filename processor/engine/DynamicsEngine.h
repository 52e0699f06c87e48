#pragma once

#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/compressor/Compressor.h"
#include "processor/engine/EngineKernels.h"
#include "processor/engine/presence/PresenceAndMix.h"
#include "family/dsp/GrHistory.h"

namespace fet
{
/** The compressor, colour, presence and mix as a chain of stages, each running its passes over
    a block; blocks longer than a stage takes are cut into chunks. The engine holds only what one
    stage hands the next. */
class DynamicsEngine
{
public:
    static constexpr int chunkSamples = stageBlockSamples;

    /** The block's settings, as the parameters give them. */
    struct Settings
    {
        Compressor::Settings compressor;
        ColourStage::Settings colour;
        PresenceAndMix::Settings presence;
    };

    void prepare (double sampleRate) noexcept;
    /** Every stage back to where a new instance starts, at the rate it was prepared for. */
    void reset() noexcept;

    /** The kernels to run (the path chosen at load, unless a test asks for another). A
        path the processor cannot run is refused: false, and the kernels stay as they were. */
    bool useKernels (KernelPath path) noexcept;

    void configure (const Settings& settings) noexcept;

    /** Before the first block after blocks it sat out (a full bypass): the compressor carries on
        from where it froze; filters that delay the signal start afresh. */
    void resumeAfterFreeze() noexcept { colour.restartFilters(); }

    /** Where the dry input, delayed as the processed signal is, is copied for the delta listen:
        the first `samples` of each block into each channel (nothing while the channels are null). */
    struct DryTap
    {
        float* channel[2];
        int samples;
    };

    /** One block in place. `x1` is null on a mono bus; `k0` and `k1` are the sidechain key
        channels when the sidechain keys this block. */
    void process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                  family::GrHistory& history, const DryTap& dryTap = DryTap {}) noexcept;

    /** The delay of the processed signal, and of the dry one in the mix, in whole samples. */
    int latencySamples() const noexcept { return colour.latencySamples(); }

    Compressor compressor;
    ColourStage colour;
    PresenceAndMix presence;

private:
    void processChunk (float* x0, float* x1, const float* k0, const float* k1, int n,
                       family::GrHistory& history, const DryTap& dryTap) noexcept;

    float (*peak) (const float*, int) = peakKernel (family::chosenKernelPath());

    static constexpr int padded = chunkSamples + kernelPadding;
    struct Handover
    {
        alignas (32) float inPeak[padded];
        alignas (32) float grDb[padded];
        alignas (32) float gain[padded];
        alignas (32) float wet[2][padded];
    } handover {};
};
} // namespace fet
