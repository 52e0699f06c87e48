#pragma once

#include "processor/engine/presence/PresenceKernels.h"

namespace fet
{
/** A linear ramp of single-precision values that restarts a full-length ramp on every new target. */
struct LinearRamp
{
    void reset (int lengthInSamples, float value) noexcept;
    void setTarget (float newTarget) noexcept;

    float next() noexcept
    {
        if (remaining <= 0)
            return target;
        // The last step lands exactly on the target.
        current = --remaining > 0 ? current + step : target;
        return current;
    }

    bool isRamping() const noexcept { return remaining > 0; }

    float current = 1.0f, target = 1.0f, step = 0.0f;
    int remaining = 0, length = 0;
};

/** The small high-frequency lift that grows with the gain reduction, and the dry/wet mix. */
class PresenceAndMix
{
public:
    static constexpr float presenceHz = 3000.0f;
    static constexpr double mixRampSeconds = 0.03;

    /** The block's setting, as the parameter gives it. */
    struct Settings
    {
        float mixPercent;
    };

    /** One block: the reduction that sets the lift's depth, the wet signal in, and the dry
        channels that the mixed output is written over. */
    struct Block
    {
        const float* grDb;
        ChannelRun<const float*, float*> wetAndDry;
    };

    PresenceAndMix() noexcept;

    void useKernels (KernelPath path) noexcept;
    /** The block's setting; the first after a reset or in a new instance jumps to it. */
    void configure (const Settings& settings) noexcept;
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** n samples (at most `stageBlockSamples`). */
    void process (const Block& block, int n) noexcept;

    /** Whether the next block's mix takes anything of the dry channels: not while the mix stands
        at all wet, when the output is the wet signal to the bit whatever finite values they hold. */
    bool mixesDry() const noexcept { return mix.isRamping() || mix.target != 1.0f; }

    PresenceState lift { 0.5f, {} };
    LinearRamp mix;

private:
    const PresenceKernels* kernels;
    bool startAtTarget = true;
    alignas (32) float mixScratch[stageBlockSamples + kernelPadding] {};
};
} // namespace fet
