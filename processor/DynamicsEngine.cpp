#include "DynamicsEngine.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace fet
{
DynamicsEngine::DynamicsEngine() noexcept : active (&engineKernels (fastestKernelPath())) {}

void DynamicsEngine::prepare (double sampleRate) noexcept
{
    compressor.prepare (sampleRate);
    colour.prepare (sampleRate);
    presence.prepare (sampleRate);
}

void DynamicsEngine::useKernels (KernelPath path) noexcept
{
    active = &engineKernels (path);
}

void DynamicsEngine::configure (float ratioValue, float attackUs, float releaseMs, float colourPercent, float mixPercent) noexcept
{
    compressor.configure (ratioValue, attackUs, releaseMs, colourPercent);
    presence.mix.setTarget (std::clamp (mixPercent, 0.0f, 100.0f) / 100.0f);
}

void DynamicsEngine::process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                              family::GrHistory& history) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        const int n = std::min (chunkSamples, numSamples - start);
        processChunk (x0 + start, x1 != nullptr ? x1 + start : nullptr,
                      k0 != nullptr ? k0 + start : nullptr, k1 != nullptr ? k1 + start : nullptr, n, history);
    }
    if (numSamples > 0)
        history.lastGr = compressor.grDb;
}

void DynamicsEngine::processChunk (float* x0, float* x1, const float* k0, const float* k1, int n,
                                   family::GrHistory& history) noexcept
{
    const auto& kern = *active;
    auto& c = compressor;
    auto& s = scratch;
    const auto& mode = modeConstants (c.all);
    const float rate = (float) c.sampleRate;

    // Detector and static curve.
    const float peakDecay = std::exp (-1.0f / (Compressor::peakFallSeconds * rate));
    kern.detect (x0, x1 != nullptr ? x1 : x0, k0, k1, n, peakDecay, c.envelope, s.inPeak, s.envelope);
    kern.targets (s.envelope, n, { mode.thresholdDb, c.kneeDb, c.slope }, s.target);

    // Ballistics, with the colour's amount and drive smoothing alongside.
    const float releaseSamples = rate * c.releaseSeconds;
    const auto releaseAt = [releaseSamples] (float factor) { return fast::expSmall (-1.0f / (releaseSamples * factor)); };
    const BallisticsSettings settings { c.attackCoeff, c.all ? mode.extraAttackStep : 0.0f, std::exp (-1.0f / rate),
                                        1.0f / releaseSamples, releaseAt (1.0f), releaseAt (3.0f),
                                        c.colourAmount, colour.smoothCoeff };
    const float factor = 1.0f + 2.0f * std::min (c.grAverageDb / Compressor::releaseStretchDb, 1.0f);
    BallisticsState state { c.grDb, c.grAverageDb, 1.0f / factor, colour.amountSmoothed, colour.driveSmoothed };
    kern.ballistics (s.target, n, settings, state, c.all, { s.grDb, s.amount, s.drive });
    c.grDb = state.grDb;
    c.grAverageDb = state.grAverageDb;
    colour.amountTarget = c.colourAmount;
    colour.biasFactor = ColourStage::bias;
    colour.driveTarget = std::min (c.grDb * 0.125f, 1.0f);
    colour.amountSmoothed = state.amountSmoothed;
    colour.driveSmoothed = state.driveSmoothed;

    kern.gains (s.grDb, n, s.gain, s.depth);
    fillMix (n);

    // Colour, presence and mix, a channel at a time.
    const bool colourOn = c.colourAmount >= ColourStage::activeAbove || s.amount[0] >= ColourStage::activeAbove
                          || s.amount[n - 1] >= ColourStage::activeAbove;
    if (colourOn)
        kern.shape (s.amount, s.drive, n, { s.k, s.b, s.offset, s.invK });
    float* channels[2] = { x0, x1 };
    for (int ch = 0; ch < (x1 != nullptr ? 2 : 1); ++ch)
    {
        colourChannel (channels[ch], ch, n, colourOn);
        kern.presenceAndMix (s.y, channels[ch], s.depth, s.mix, n, presence.presenceCoeff, presence.lp[ch], channels[ch]);
    }
    history.addBlock (s.inPeak, x0, x1, s.grDb, n, kern.peak);
}

void DynamicsEngine::colourChannel (const float* x, int ch, int n, bool colourOn) noexcept
{
    const auto& kern = *active;
    auto& s = scratch;
    if (! colourOn)
    {
        kern.applyGain (x, s.gain, n, s.y);
        colour.xPrev[ch] = (double) s.y[n - 1];
        return;
    }

    // The saturator is in while the colour amount, set or smoothed, is above its threshold: runs
    // of samples in and out of it.
    const double target = compressor.colourAmount;
    const auto saturates = [&] (int i) {
        return target >= ColourStage::activeAbove || s.amount[i] >= ColourStage::activeAbove;
    };
    for (int i = 0; i < n;)
    {
        const bool on = saturates (i);
        int end = i + 1;
        while (end < n && saturates (end) == on)
            ++end;
        const int length = end - i;
        if (on)
        {
            kern.saturate (x + i, s.gain + i, { s.k + i, s.b + i, s.offset + i, s.invK + i }, length,
                           colour.xPrev[ch], s.v, s.w);
            kern.blockDc (s.w, length, colour.dcCoeff, colour.yPrev[ch], colour.dcOut[ch], s.y + i);
        }
        else
        {
            kern.applyGain (x + i, s.gain + i, length, s.y + i);
            colour.xPrev[ch] = (double) s.y[end - 1];
        }
        i = end;
    }
}

void DynamicsEngine::fillMix (int n) noexcept
{
    auto& mix = presence.mix;
    int i = 0;
    for (; i < n && mix.isRamping(); ++i)
        scratch.mix[i] = mix.next();
    std::fill (scratch.mix + i, scratch.mix + n, mix.target);
}
} // namespace fet
