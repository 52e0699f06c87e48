#include "ColourStage.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>

namespace fet
{
ColourStage::ColourStage() noexcept : kernels (&engineKernels (fastestKernelPath()).colour) {}

void ColourStage::useKernels (const EngineKernels& k) noexcept
{
    kernels = &k.colour;
}

void ColourStage::configure (const Settings& settings) noexcept
{
    amountTarget = std::clamp (settings.colourPercent, 0.0f, 100.0f) / 100.0f;
    // The first block after a reset starts where the knob is: a render begins with the colour
    // that is set, not with a glide up from none.
    if (startAtTarget)
        smoothed.amount = amountTarget;
    startAtTarget = false;
}

void ColourStage::prepare (double sampleRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    smoothCoeff = 1.0 - std::exp (-1.0 / (smoothSeconds * sampleRate));
    dc.coeff = std::exp (-2.0 * pi * dcBlockerHz / sampleRate);
    fast::detail::tables(); // built here, never on the audio thread
    reset();
}

void ColourStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        xPrev[ch] = dc.previousIn[ch] = dc.out[ch] = 0.0;
    // A render after a stop or a new preparation is the render of a new instance: no reduction
    // yet, so no drive, and the amount taken from the next block's setting.
    smoothed = { 0.0, 0.0 };
    driveTarget = 0.0;
    startAtTarget = true;
}

ColourStage::Mode ColourStage::mode() const noexcept
{
    const bool out = amountTarget < activeAbove && smoothed.amount < activeAbove;
    return out ? Mode::bypassed : Mode::saturating;
}

void ColourStage::process (const Block& block, int n) noexcept
{
    if (n <= 0)
        return;
    const auto& run = block.dryToWet;
    for (int ch = 0; ch < run.channels; ++ch)
        kernels->applyGain (run.in[ch], block.gain, n, run.out[ch]);

    const SmootherSettings smoothing { smoothCoeff, amountTarget };
    if (mode() == Mode::bypassed)
    {
        kernels->advance (block.grDb, n, smoothing, smoothed);
        for (int ch = 0; ch < run.channels; ++ch)
            xPrev[ch] = (double) run.out[ch][n - 1];
    }
    else
    {
        kernels->smooth (block.grDb, n, smoothing, smoothed, scratch.amount, scratch.drive);
        kernels->shape (scratch.amount, scratch.drive, n, { scratch.k, scratch.b, scratch.offset, scratch.invK });
        saturateRuns (block, n);
    }
    driveTarget = std::min (block.grDb[n - 1] * drivePerDb, 1.0f);
}

void ColourStage::saturateRuns (const Block& block, int n) noexcept
{
    // The saturator is in while the colour amount, set or smoothed, is above its threshold: runs
    // of samples in and out of it. Out of it the wet signal stays gain × x.
    const auto& run = block.dryToWet;
    auto& s = scratch;
    const auto saturates = [&] (int i) { return amountTarget >= activeAbove || s.amount[i] >= activeAbove; };
    for (int i = 0; i < n;)
    {
        const bool on = saturates (i);
        // With the amount set above the threshold the whole block is one run.
        int end = amountTarget >= activeAbove ? n : i + 1;
        while (end < n && saturates (end) == on)
            ++end;
        const int length = end - i;
        if (on)
        {
            for (int ch = 0; ch < run.channels; ++ch)
                kernels->saturate (run.out[ch] + i, { s.k + i, s.b + i, s.offset + i, s.invK + i }, length, xPrev[ch],
                                   s.v, s.w[ch]);
            kernels->blockDc ({ { s.w[0], s.w[1] }, { run.out[0] + i, run.out[1] != nullptr ? run.out[1] + i : nullptr }, run.channels },
                              length, dc);
        }
        else
        {
            for (int ch = 0; ch < run.channels; ++ch)
                xPrev[ch] = (double) run.out[ch][end - 1];
        }
        i = end;
    }
}
} // namespace fet
