#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/maths/FastMath.h"
#include "family/dsp/SimdLanes.h"

#include <algorithm>
#include <cmath>

namespace fet
{
namespace
{
// Sixteen-byte vectors, which every path's processor has: a frame's pair of lanes is one Double2.
using family::lanes::Double2;
using family::lanes::Float4;
using family::lanes::load2;
using family::lanes::load4;
using family::lanes::narrow2;
using family::lanes::store2;
using family::lanes::store4;
using family::lanes::widenHigh;
using family::lanes::widenLow;

/** Lanes `first` and `first + 1` of n frames, rounded to single precision, into one or two
    channels (null: that lane nowhere): each frame's pair of lanes as one vector, four frames'
    pairs turned into four samples of each lane. */
template <int first>
void lanesToChannels (const Frame* frames, int n, float* const* out, int channels) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const auto pair = [&] (int k) { return load2 (frames[i + k].lane + first); };
        const Float4 early = narrow2 (pair (0), pair (1));   // l0 r0 l1 r1
        const Float4 late = narrow2 (pair (2), pair (3));    // l2 r2 l3 r3
        const Float4 lanes[2] = { __builtin_shufflevector (early, late, 0, 2, 4, 6), __builtin_shufflevector (early, late, 1, 3, 5, 7) };
        for (int ch = 0; ch < channels; ++ch)
            if (out[ch] != nullptr)
                store4 (out[ch] + i, lanes[ch]);
    }
    for (; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (out[ch] != nullptr)
                out[ch][i] = (float) frames[i].lane[first + ch];
}

/** n frames of the wet channels (lanes 0 and 1) and the dry ones (2 and 3; or the wet ones
    alone, `pairs` 1), exactly in double precision: four samples of each channel at a time,
    turned into four frames' pairs of lanes. */
void channelsToFrames (const float* const (&in)[4], int n, Frame* frames, int pairs) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        for (int pair = 0; pair < pairs; ++pair)
        {
            const Float4 l = load4 (in[2 * pair] + i), r = load4 (in[2 * pair + 1] + i);
            const Float4 early = __builtin_shufflevector (l, r, 0, 4, 1, 5), late = __builtin_shufflevector (l, r, 2, 6, 3, 7);
            store2 (frames[i].lane + 2 * pair, widenLow (early));
            store2 (frames[i + 1].lane + 2 * pair, widenHigh (early));
            store2 (frames[i + 2].lane + 2 * pair, widenLow (late));
            store2 (frames[i + 3].lane + 2 * pair, widenHigh (late));
        }
    }
    for (; i < n; ++i)
        for (int lane = 0; lane < 2 * pairs; ++lane)
            frames[i].lane[lane] = in[lane][i];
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
    dryFollows = true;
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
    if (route != Path::delayed && block.dryWanted && ! dryFollows)
        startDryLanes();
    const bool stereo = run.channels > 1;
    const int other = stereo ? 1 : 0;
    // Between fades only the lanes' last samples can be asked for: by a run-up, or by the delay
    // when a fade out begins.
    const int kept = route == Path::filtered ? std::max ({ runUpSamples, dryRunUpSamples, latencySamples() }) : n;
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
    dryFollows = true;
}

void ColourStage::startDryLanes() noexcept
{
    static_assert (dryRunUpSamples <= LaneDelay::longestPast && dryRunUpSamples <= stageBlockSamples);
    // The dry lanes' filters stood still while the wet lanes ran alone: run from silence over
    // the lanes' recent past, they hold what they would have held had they never stopped.
    delay.newest (dryRunUpSamples, scratch.base);
    oversampler.startDryLanes (scratch.base, dryRunUpSamples);
    dryFollows = true;
}

void ColourStage::filter (const Block& block, int n) noexcept
{
    // Wet and dry side by side through the same filters (a mono bus fills both lanes of each).
    const auto& run = block.dryToWet;
    auto& s = scratch;
    const int other = run.channels > 1 ? 1 : 0;
    // Where nothing takes the dry lanes and the path has the kernel, the wet lanes run alone.
    const bool wetOnly = ! block.dryWanted && oversampler.runsWetAlone();
    channelsToFrames ({ run.out[0], run.out[other], run.in[0], run.in[other] }, n, s.base, wetOnly ? 1 : 2);

    // The saturator runs whenever the filters do, however little the colour: were it to drop out
    // on its own, the half sample its curve's averaging delays by at the high rate would step.
    kernels->smooth (block.grDb, n, { smoothCoeff, amountTarget }, smoothed, s.amount, s.drive);
    kernels->shape (s.amount, s.drive, n, { s.k, s.b, s.offset, s.invK });
    const SaturatorShape shape { s.k, s.b, s.offset, s.invK };
    if (wetOnly)
        oversampler.saturateWet (shape, xPrev, s.base, n);
    else
        oversampler.saturate (shape, xPrev, s.base, n);
    dryFollows = ! wetOnly;

    writeWet (run, n);
    if (! wetOnly)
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
