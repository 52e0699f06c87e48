#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/maths/FastMath.h"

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

ColourStage::ColourStage() noexcept : kernels (&colourKernels (family::chosenKernelPath())) {}

void ColourStage::useKernels (KernelPath path) noexcept
{
    kernels = &colourKernels (path);
    oversampler.useKernels (path);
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
    delay.setDelay (oversampler.latencySamples());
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
    delay.reset();
    route = Path::undecided;
    fadeDone = 0;
}

ColourStage::Mode ColourStage::mode() const noexcept
{
    const bool out = amountTarget < activeAbove && smoothed.amount < activeAbove;
    return out ? Mode::bypassed : Mode::saturating;
}

LaneDelay::Lanes ColourStage::outputLanes (const Block& block) noexcept
{
    // Wet and aligned dry, left and right; a mono bus has no right.
    const auto& run = block.dryToWet;
    const bool stereo = run.channels > 1;
    return { { run.out[0], stereo ? run.out[1] : nullptr, block.alignedDry[0], stereo ? block.alignedDry[1] : nullptr } };
}

float ColourStage::filteredShare (Path fade, int done) noexcept
{
    const float t = std::min (1.0f, (float) done / (float) pathFadeSamples);
    return fade == Path::fadingIn ? t : 1.0f - t;
}

void ColourStage::process (const Block& block, int n) noexcept
{
    if (n <= 0)
        return;
    const auto& run = block.dryToWet;
    for (int ch = 0; ch < run.channels; ++ch)
        kernels->applyGain (run.in[ch], block.gain, n, run.out[ch]);

    // Chosen before the block joins the lanes' past: a run-up takes the samples before it.
    choosePath (mode() == Mode::saturating);
    const bool stereo = run.channels > 1;
    const int other = stereo ? 1 : 0;
    // Between fades only the lanes' last samples can be asked for: by a run-up, or by the delay
    // when a fade out begins.
    const int kept = route == Path::filtered ? std::max (runUpSamples, latencySamples()) : n;
    delay.push ({ run.out[0], run.out[other], run.in[0], run.in[other] }, n, kept);

    if (route == Path::delayed)
    {
        kernels->advance (block.grDb, n, { smoothCoeff, amountTarget }, smoothed);
        delay.read (outputLanes (block), n);
    }
    else
    {
        filter (block, n);
        if (route == Path::fadingIn || route == Path::fadingOut)
            fadeBetweenPaths (block, n);
    }
    driveTarget = std::min (block.grDb[n - 1] * drivePerDb, 1.0f);
}

void ColourStage::choosePath (bool filtersWanted) noexcept
{
    switch (route)
    {
        case Path::undecided:
            route = filtersWanted ? Path::filtered : Path::delayed;
            break;
        case Path::delayed:
            if (filtersWanted)
            {
                runFiltersUp();
                route = Path::fadingIn;
                fadeDone = 0;
            }
            break;
        case Path::filtered:
            if (! filtersWanted)
            {
                route = Path::fadingOut;
                fadeDone = 0;
            }
            break;
        case Path::fadingIn:
        case Path::fadingOut:
            // Turned back half way: the fade reverses from where it stands.
            if (filtersWanted != (route == Path::fadingIn))
            {
                route = filtersWanted ? Path::fadingIn : Path::fadingOut;
                fadeDone = pathFadeSamples - fadeDone;
            }
            break;
    }
}

void ColourStage::runFiltersUp() noexcept
{
    // The filters sat idle while the lanes took the delay: they start from silence and run over
    // the lanes' recent past, so that what they hold when the fade begins is the signal's.
    auto& s = scratch;
    oversampler.reset();
    xPrev[0] = xPrev[1] = 0.0;
    // The DC blocker starts afresh too, as if the signal began here: what it held is long gone.
    for (int ch = 0; ch < 2; ++ch)
        dc.previousIn[ch] = dc.out[ch] = 0.0;
    delay.newest (runUpSamples, s.base);
    oversampler.pass (xPrev, s.base, runUpSamples);
}

void ColourStage::filter (const Block& block, int n) noexcept
{
    // Wet and dry side by side through the same filters (a mono bus fills both lanes of each).
    const auto& run = block.dryToWet;
    auto& s = scratch;
    const int other = run.channels > 1 ? 1 : 0;
    for (int i = 0; i < n; ++i)
        s.base[i] = { { run.out[0][i], run.out[other][i], run.in[0][i], run.in[other][i] } };

    // The saturator runs whenever the filters do, however little the colour: were it to drop out
    // on its own, the half sample its curve's averaging delays by at the high rate would step.
    kernels->smooth (block.grDb, n, { smoothCoeff, amountTarget }, smoothed, s.amount, s.drive);
    kernels->shape (s.amount, s.drive, n, { s.k, s.b, s.offset, s.invK });
    oversampler.saturate ({ s.k, s.b, s.offset, s.invK }, xPrev, s.base, n);

    writeWet (run, n);
    lanesToChannels<2> (s.base, n, block.alignedDry, run.channels);
}

void ColourStage::fadeBetweenPaths (const Block& block, int n) noexcept
{
    auto& s = scratch;
    const auto outs = outputLanes (block);
    delay.read ({ { s.delayed[0], s.delayed[1], s.delayed[2], s.delayed[3] } }, n);
    for (int lane = 0; lane < LaneDelay::lanes; ++lane)
    {
        if (outs.lane[lane] == nullptr)
            continue;
        for (int i = 0; i < n; ++i)
        {
            const float share = filteredShare (route, fadeDone + i + 1), d = s.delayed[lane][i];
            outs.lane[lane][i] = d + share * (outs.lane[lane][i] - d);
        }
    }
    fadeDone += n;
    if (fadeDone >= pathFadeSamples)
        route = route == Path::fadingIn ? Path::filtered : Path::delayed;
}

void ColourStage::writeWet (const ChannelRun<const float*, float*>& run, int n) noexcept
{
    // Through the DC blocker whenever the filters run, the saturator in or not: it is faded in
    // and out with them, so that its phase near DC never changes from one sample to the next.
    kernels->blockDc ({ scratch.base[0].lane, { run.out[0], run.channels > 1 ? run.out[1] : nullptr }, run.channels }, n, dc);
}
} // namespace fet
