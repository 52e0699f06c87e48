#pragma once

#include "processor/engine/compressor/CompressorKernels.h"

#include <algorithm>

namespace fet
{
/** Slope (1 - 1/ratio) of the ratio button at `index`, clamped to the five buttons 4, 8, 12,
    20 and All. */
float slopeOf (int index) noexcept;

/** Index of the "All" button; every index from here up runs in All mode. */
constexpr int allIndex = 4;

/** The constants that set normal mode apart from All mode. */
struct ModeConstants
{
    float thresholdDb;
    float kneeDb;
    float attackTimeFactor;
    float extraAttackStep;
    float releaseTimeFactor;
};

const ModeConstants& modeConstants (bool all) noexcept;

/** Static curve: the gain reduction in dB asked for by a key `over` dB above the threshold. */
inline float gainReductionTarget (float over, float kneeDb, float slope) noexcept
{
    float g;
    if (2.0f * over < -kneeDb)
        g = 0.0f;
    else if (2.0f * (over < 0.0f ? -over : over) <= kneeDb)
        g = (over + kneeDb / 2.0f) * (over + kneeDb / 2.0f) / (2.0f * kneeDb);
    else
        g = over;
    const float target = slope * g;
    return target < maxReductionDb ? target : maxReductionDb;
}

/** The compressor: a stereo-linked peak detector, a soft-knee gain computer and decibel-domain
    ballistics with a program-dependent release, as passes over a block of at most
    `stageBlockSamples`. Its state is public for the gain-match response and the tests to read. */
class Compressor
{
public:
    static constexpr float minAttackUs = 10.0f, maxAttackUs = 800.0f;
    static constexpr float minReleaseMs = 20.0f, maxReleaseMs = 1500.0f;
    static constexpr float peakFallSeconds = 0.0015f;

    /** The block's settings, as the parameters give them. */
    struct Settings
    {
        float ratioValue;
        float attackUs;
        float releaseMs;
    };

    /** What the compressor hands on, per sample. */
    struct Out
    {
        float* inPeak;   // main-input peak, for the history
        float* grDb;     // gain reduction in dB
        float* gain;     // the linear gain for both channels
    };

    Compressor() noexcept;

    void useKernels (KernelPath path) noexcept;
    void configure (const Settings& settings) noexcept;
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;

    /** Detector, static curve, ballistics and gain over n samples (at most `stageBlockSamples`). */
    void process (const DetectorInput& in, int n, const Out& out) noexcept;

    double sampleRate = 48000.0;
    float peakDecay = 0.98621f;     // the detector's fall per sample, 1.5 ms
    float averageCoeff = 0.99998f;  // the one-second average's pole
    bool all = false;
    float slope = 0.75f;
    float kneeDb = 4.0f;
    float attackCoeff = 0.5f;
    float releaseSeconds = 0.2f;
    float envelope = 0.0f;
    float grDb = 0.0f;
    float grAverageDb = 0.0f;

private:
    void updateBallistics() noexcept;

    const CompressorKernels* kernels;
    BallisticsSettings ballistics {};
    BallisticsState carried;   // grDb and grAverageDb are copied in and out around each pass

    struct Scratch
    {
        alignas (32) float envelope[stageBlockSamples + kernelPadding];
        alignas (32) float target[stageBlockSamples + kernelPadding];
    } scratch {};
};
} // namespace fet
