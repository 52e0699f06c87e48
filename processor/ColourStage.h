#pragma once

#include "EngineKernels.h"

namespace fet
{
/** The saturator whose drive follows the gain reduction, with its DC blocker, in double
    precision: turns the compressor's gain × x into the wet signal. Its state is public for the
    tests to read. */
class ColourStage
{
public:
    static constexpr double smoothSeconds = 0.03;
    static constexpr double dcBlockerHz = 8.0;
    static constexpr double bias = 0.1;
    static constexpr double activeAbove = 1.0e-4;
    static constexpr float drivePerDb = 0.125f;   // full drive from 8 dB of reduction

    /** The block's setting, as the parameter gives it. */
    struct Settings
    {
        float colourPercent;
    };

    /** One block: the compressor's reduction and gain, the dry channels in, the wet out. */
    struct Block
    {
        const float* grDb;
        const float* gain;
        ChannelRun<const float*, float*> dryToWet;
    };

    /** Whether the saturator runs in a block: it sits out while both the set and the smoothed
        amount are below `activeAbove`. The smoothed amount only moves towards the set one, so
        then it sits out the whole block. */
    enum class Mode { bypassed, saturating };

    ColourStage() noexcept;

    void useKernels (const EngineKernels& kernels) noexcept;
    /** The block's setting; the first after a reset or in a new instance also sets the smoothed
        amount, so that nothing glides in from a value nobody set. */
    void configure (const Settings& settings) noexcept;
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    Mode mode() const noexcept;

    /** The wet signal of n samples (at most `stageBlockSamples`). */
    void process (const Block& block, int n) noexcept;

    double smoothCoeff = 0.001;
    double amountTarget = 0.0;
    double driveTarget = 0.0;      // from the last sample's reduction
    SmoothedColour smoothed {};
    double xPrev[2] {};            // the saturator's last input per channel
    DcBlockerState dc { 0.999, {}, {} };

private:
    bool startAtTarget = true;

    void saturateRuns (const Block& block, int n) noexcept;

    const ColourKernels* kernels;

    struct Scratch
    {
        alignas (32) double amount[stageBlockSamples + kernelPadding];
        alignas (32) double drive[stageBlockSamples + kernelPadding];
        alignas (32) double k[stageBlockSamples + kernelPadding];
        alignas (32) double b[stageBlockSamples + kernelPadding];
        alignas (32) double offset[stageBlockSamples + kernelPadding];
        alignas (32) double invK[stageBlockSamples + kernelPadding];
        alignas (32) double v[stageBlockSamples + kernelPadding + 1];
        alignas (32) double w[2][stageBlockSamples + kernelPadding];
    } scratch {};
};
} // namespace fet
