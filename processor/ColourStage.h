#pragma once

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

/** The saturator whose drive follows the gain reduction, with its DC blocker (double precision). */
struct ColourStage
{
    static constexpr double smoothSeconds = 0.03;
    static constexpr double dcBlockerHz = 8.0;
    static constexpr double bias = 0.1;
    static constexpr double activeAbove = 1.0e-4;
    static constexpr float drivePerDb = 0.125f;   // full drive from 8 dB of reduction

    void prepare (double newSampleRate) noexcept;

    double sampleRate = 48000.0;
    double smoothCoeff = 0.001;
    double dcCoeff = 0.999;
    double amountTarget = 0.0;
    double amountSmoothed = 0.0;
    double biasFactor = 0.0;
    double driveTarget = 0.0;
    double driveSmoothed = 0.0;
    double xPrev[2] {};
    double yPrev[2] {};
    double dcOut[2] {};
};

/** The small high-frequency lift that grows with the gain reduction, and the dry/wet ramp. */
struct PresenceAndMix
{
    static constexpr float presenceHz = 3000.0f;
    static constexpr float maxDepth = 0.3f;
    static constexpr float fullDepthDb = 10.0f;
    static constexpr double mixRampSeconds = 0.03;

    void prepare (double sampleRate) noexcept;

    float presenceCoeff = 0.5f;
    float lp[2] {};
    LinearRamp mix;
};
} // namespace fet
