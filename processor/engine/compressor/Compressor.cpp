/*
 * Turns the detector's input into a peak, a gain reduction in dB and a linear gain per sample, in
 * four kernel passes that each feed the next. The envelope and the two reduction values carry over
 * from block to block. The attack coefficient is worked out only in configure(), from the sample
 * rate, so configure() has to follow prepare().
 */
#include "processor/engine/compressor/Compressor.h"

#include <algorithm>
#include <cmath>

namespace fet
{
namespace
{
// 12:1 is stored as 0.9167 rather than 11/12, and All behaves as 40:1.
constexpr float slopes[5] = { 0.75f, 0.875f, 0.9167f, 0.95f, 0.975f };

// Factors of 1 and an extra step of 0 leave the set times as they are; All mode turns a 200 ms
// release into 140 ms.
constexpr ModeConstants normalMode { -18.0f, 4.0f, 1.0f, 0.0f, 1.0f };
constexpr ModeConstants allMode { -22.0f, 2.0f, 1.4f, 0.3f, 0.7f };
} // namespace

float slopeOf (int index) noexcept
{
    return slopes[std::clamp (index, 0, 4)];
}

const ModeConstants& modeConstants (bool all) noexcept
{
    return all ? allMode : normalMode;
}

Compressor::Compressor() noexcept : kernels (&compressorKernels (family::chosenKernelPath()))
{
    updateBallistics();
}

void Compressor::useKernels (KernelPath path) noexcept
{
    kernels = &compressorKernels (path);
}

void Compressor::configure (const Settings& settings) noexcept
{
    // The ratio value is a button index, not a ratio: 2.6 rounds to 3, which gives the slope 0.95.
    const int index = (int) std::lround (settings.ratioValue);
    all = index >= allIndex;
    slope = slopeOf (index);
    const auto& mode = modeConstants (all);
    kneeDb = mode.kneeDb;

    const float attack = std::clamp (settings.attackUs, minAttackUs, maxAttackUs);
    // The product is the attack in samples: 800 µs at 48 kHz in normal mode is 38.4, a coefficient
    // of about 0.974.
    attackCoeff = std::exp (-1.0f / (attack * mode.attackTimeFactor * 1.0e-6f * (float) sampleRate));
    releaseSeconds = std::clamp (settings.releaseMs, minReleaseMs, maxReleaseMs) * 0.001f * mode.releaseTimeFactor;
    updateBallistics();
}

void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Per-rate constants, in single precision as the engine uses them: worked out here once,
    // not for every block.
    const float rate = (float) sampleRate;
    peakDecay = std::exp (-1.0f / (peakFallSeconds * rate));
    averageCoeff = std::exp (-1.0f / rate);
    updateBallistics();
    reset();
}

void Compressor::reset() noexcept
{
    envelope = 0.0f;
    grDb = 0.0f;
    grAverageDb = 0.0f;
    carried = {};
}

void Compressor::updateBallistics() noexcept
{
    const float releaseSamples = (float) sampleRate * releaseSeconds;
    // All mode's extra step takes a further part of what the attack leaves.
    const float extraStep = modeConstants (all).extraAttackStep;
    // With an extra step of 0.3, an attack coefficient of 0.5 becomes 0.35.
    ballistics = { all ? attackCoeff * (1.0f - extraStep) : attackCoeff, averageCoeff, releaseSamples,
                   releaseCoefficient (releaseSamples, 1.0f), releaseCoefficient (releaseSamples, 3.0f) };
}

void Compressor::process (const DetectorInput& in, int n, const Out& out) noexcept
{
    kernels->detect (in, n, peakDecay, envelope, { out.inPeak, scratch.envelope });
    const auto& mode = modeConstants (all);
    kernels->targets (scratch.envelope, n, { mode.thresholdDb, kneeDb, slope }, scratch.target);
    // The public members are the lasting state; the record is refilled from them, so a value set
    // between blocks takes effect.
    carried.grDb = grDb;
    carried.grAverageDb = grAverageDb;
    kernels->ballistics (scratch.target, n, ballistics, carried, out.grDb);
    grDb = carried.grDb;
    grAverageDb = carried.grAverageDb;
    kernels->gains (out.grDb, n, out.gain);
}
} // namespace fet
