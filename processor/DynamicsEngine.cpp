#include "DynamicsEngine.h"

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

bool DynamicsEngine::useKernels (KernelPath path) noexcept
{
    if (path == KernelPath::avx2Fma && fastestKernelPath() != KernelPath::avx2Fma)
        return false;
    active = &engineKernels (path);
    return true;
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
    kern.detect (x0, x1 != nullptr ? x1 : x0, k0, k1, n, c.peakDecay, c.envelope, s.inPeak, s.envelope);
    kern.targets (s.envelope, n, { mode.thresholdDb, c.kneeDb, c.slope }, s.target);

    // Ballistics, with the colour's amount and drive smoothing alongside.
    const float releaseSamples = rate * c.releaseSeconds;
    // All mode's extra step takes a further part of what the attack leaves.
    const float attackRemains = c.all ? c.attackCoeff * (1.0f - mode.extraAttackStep) : c.attackCoeff;
    const BallisticsSettings settings { attackRemains, c.averageCoeff,
                                        releaseSamples, releaseCoefficient (releaseSamples, 1.0f), releaseCoefficient (releaseSamples, 3.0f),
                                        c.colourAmount, colour.smoothCoeff };
    // The smoothed amount only moves towards its target, so with both below the saturator's
    // threshold the saturator sits out the whole block.
    const bool colourOut = c.colourAmount < ColourStage::activeAbove && colour.amountSmoothed < ColourStage::activeAbove;
    BallisticsState state { c.grDb, c.grAverageDb, colour.amountSmoothed, colour.driveSmoothed };
    kern.ballistics (s.target, n, settings, state, { s.grDb, colourOut ? nullptr : s.amount, s.drive });
    c.grDb = state.grDb;
    c.grAverageDb = state.grAverageDb;
    colour.amountTarget = c.colourAmount;
    colour.biasFactor = ColourStage::bias;
    colour.driveTarget = std::min (c.grDb * ColourStage::drivePerDb, 1.0f);
    colour.amountSmoothed = state.amountSmoothed;
    colour.driveSmoothed = state.driveSmoothed;

    kern.gains (s.grDb, n, s.gain, s.depth);
    fillMix (n);

    // Colour, then presence and mix.
    const int channels = x1 != nullptr ? 2 : 1;
    float* const x[2] = { x0, x1 };
    const float* const y[2] = { s.y[0], s.y[1] };
    if (colourOut)
    {
        // The wet signal is gain × x, formed where the presence lift reads it.
        for (int ch = 0; ch < channels; ++ch)
            colour.xPrev[ch] = (double) (s.gain[n - 1] * x[ch][n - 1]);
        kern.presenceAndMix (nullptr, s.gain, x, channels, s.depth, s.mix, n, presence.presenceCoeff, presence.lp);
    }
    else
    {
        colourChannels (x, channels, n);
        kern.presenceAndMix (y, s.gain, x, channels, s.depth, s.mix, n, presence.presenceCoeff, presence.lp);
    }
    history.addBlock (s.inPeak, x0, x1, s.grDb, n, kern.peak);
}

void DynamicsEngine::colourChannels (const float* const* x, int channels, int n) noexcept
{
    const auto& kern = *active;
    auto& s = scratch;

    kern.shape (s.amount, s.drive, n, { s.k, s.b, s.offset, s.invK });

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
            for (int ch = 0; ch < channels; ++ch)
                kern.saturate (x[ch] + i, s.gain + i, { s.k + i, s.b + i, s.offset + i, s.invK + i }, length,
                               colour.xPrev[ch], s.v, s.w[ch]);
            const double* const w[2] = { s.w[0], s.w[1] };
            float* const y[2] = { s.y[0] + i, s.y[1] + i };
            kern.blockDc (w, channels, length, colour.dcCoeff, colour.yPrev, colour.dcOut, y);
        }
        else
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                for (int j = i; j < end; ++j)
                    s.y[ch][j] = s.gain[j] * x[ch][j];
                colour.xPrev[ch] = (double) s.y[ch][end - 1];
            }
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
