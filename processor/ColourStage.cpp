#include "ColourStage.h"
#include "FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fet
{
namespace
{
/** Lanes `first` and `first + 1` of n frames, rounded to single precision, into one or two
    channels (null: that lane nowhere): four frames at a time, turned into four samples of each
    lane. */
template <int first>
void lanesToChannels (const Frame* frames, int n, float* const* out, int channels) noexcept
{
    using V4 = double __attribute__ ((vector_size (32)));
    using V4F = float __attribute__ ((vector_size (16)));
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        V4 f[4];
        std::memcpy (f, frames + i, sizeof f);
        const V4 low = __builtin_shufflevector (f[0], f[1], first, first + 4, first + 1, first + 5);
        const V4 high = __builtin_shufflevector (f[2], f[3], first, first + 4, first + 1, first + 5);
        const V4F lanes[2] = { __builtin_convertvector (__builtin_shufflevector (low, high, 0, 1, 4, 5), V4F),
                               __builtin_convertvector (__builtin_shufflevector (low, high, 2, 3, 6, 7), V4F) };
        for (int ch = 0; ch < channels; ++ch)
            if (out[ch] != nullptr)
                std::memcpy (out[ch] + i, &lanes[ch], sizeof lanes[ch]);
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (out[ch] != nullptr)
                out[ch][i] = (float) frames[i].lane[first + ch];
}
} // namespace

ColourStage::ColourStage() noexcept : kernels (&engineKernels (fastestKernelPath()).colour) {}

void ColourStage::useKernels (const EngineKernels& k) noexcept
{
    kernels = &k.colour;
    oversampler.useKernels (k);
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
    oversampler.prepare (sampleRate);
    reset();
}

void ColourStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        dc.previousIn[ch] = dc.out[ch] = 0.0;
    restartFilters();
    // A render after a stop or a new preparation is the render of a new instance: no reduction
    // yet, so no drive, and the amount taken from the next block's setting.
    smoothed = { 0.0, 0.0 };
    driveTarget = 0.0;
    startAtTarget = true;
}

void ColourStage::restartFilters() noexcept
{
    oversampler.reset();
    xPrev[0] = xPrev[1] = 0.0;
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

    // Wet and dry side by side through the same filters (a mono bus fills both lanes of each).
    auto& s = scratch;
    const int other = run.channels > 1 ? 1 : 0;
    for (int i = 0; i < n; ++i)
        s.base[i] = { { run.out[0][i], run.out[other][i], run.in[0][i], run.in[other][i] } };

    const SmootherSettings smoothing { smoothCoeff, amountTarget };
    if (mode() == Mode::saturating)
    {
        kernels->smooth (block.grDb, n, smoothing, smoothed, s.amount, s.drive);
        kernels->shape (s.amount, s.drive, n, { s.k, s.b, s.offset, s.invK });
        markRuns (n);
    }
    else
    {
        // Out of the saturator the wet signal passes the filters alone.
        kernels->advance (block.grDb, n, smoothing, smoothed);
        std::fill_n (s.saturates, n, false);
    }
    oversampler.saturate ({ s.k, s.b, s.offset, s.invK }, s.saturates, xPrev, s.base, n);

    writeWet (run, n);
    lanesToChannels<2> (s.base, n, block.alignedDry, run.channels);
    driveTarget = std::min (block.grDb[n - 1] * drivePerDb, 1.0f);
}

template <typename RunFunction>
void ColourStage::forEachRun (int n, RunFunction&& run) const noexcept
{
    // Runs of base samples in and out of the saturator: (in or out, first, one past the last).
    for (int i = 0; i < n;)
    {
        const bool on = scratch.saturates[i];
        int end = i + 1;
        while (end < n && scratch.saturates[end] == on)
            ++end;
        run (on, i, end);
        i = end;
    }
}

void ColourStage::markRuns (int n) noexcept
{
    // The saturator is in while the colour amount, set or smoothed, is above its threshold.
    auto& s = scratch;
    const bool setAbove = amountTarget >= activeAbove;
    for (int i = 0; i < n; ++i)
        s.saturates[i] = setAbove || s.amount[i] >= activeAbove;
}

void ColourStage::writeWet (const ChannelRun<const float*, float*>& run, int n) noexcept
{
    // Saturated runs through the DC blocker; the rest as it came through the filters.
    auto& s = scratch;
    forEachRun (n, [&] (bool on, int i, int end) {
        if (on)
        {
            kernels->blockDc ({ s.base[i].lane, { run.out[0] + i, run.out[1] != nullptr ? run.out[1] + i : nullptr }, run.channels },
                              end - i, dc);
        }
        else
        {
            float* const out[2] = { run.out[0] + i, run.out[1] != nullptr ? run.out[1] + i : nullptr };
            lanesToChannels<0> (s.base + i, end - i, out, run.channels);
        }
    });
}
} // namespace fet
