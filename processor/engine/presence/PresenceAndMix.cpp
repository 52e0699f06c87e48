/*
 * Fills a scratch buffer with one mix value per sample, gliding after a change, and hands it to a
 * kernel with the wet and dry channels and the reduction. prepare comes first, as it sets the
 * ramp's length and the filter's pole; configure then sets the target that process moves towards.
 * A reset arms startAtTarget, so the next configure jumps there.
 */
#include "processor/engine/presence/PresenceAndMix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace fet
{
void LinearRamp::reset (int lengthInSamples, float value) noexcept
{
    length = lengthInSamples;
    current = target = value;
    remaining = 0;
    step = 0.0f;
}

void LinearRamp::setTarget (float newTarget) noexcept
{
    const float diff = std::abs (newTarget - target);
    // Compared with the target, not the current value: repeating a setting every block leaves a
    // running ramp alone instead of restarting it.
    const bool same = diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (newTarget), std::abs (target));
    if (same)
        return;

    if (length <= 0)
    {
        current = target = newTarget;
        remaining = 0;
        return;
    }

    target = newTarget;
    remaining = length;
    // Starts from the current value, so a change in mid-ramp bends the glide without a jump.
    step = (target - current) / (float) remaining;
}

PresenceAndMix::PresenceAndMix() noexcept : kernels (&presenceKernels (family::chosenKernelPath())) {}

void PresenceAndMix::useKernels (KernelPath path) noexcept
{
    kernels = &presenceKernels (path);
}

void PresenceAndMix::configure (const Settings& settings) noexcept
{
    const float wet = std::clamp (settings.mixPercent, 0.0f, 100.0f) / 100.0f;
    // A render starts at the mix that is set: a parallel bus's first hit is blended as every
    // later one is. Changes while playing glide.
    if (startAtTarget)
        mix.reset (mix.length, wet);
    else
        mix.setTarget (wet);
    startAtTarget = false;
}

void PresenceAndMix::prepare (double sampleRate) noexcept
{
    constexpr float twoPi = 6.283185307179586f;
    lift.coeff = std::exp (-twoPi * presenceHz / (float) sampleRate);
    // At 48000 Hz this is 0.03 * 48000 = 1440 samples.
    mix.reset ((int) std::floor (mixRampSeconds * sampleRate), 1.0f);
    reset();
}

void PresenceAndMix::reset() noexcept
{
    lift.lp[0] = lift.lp[1] = 0.0f;
    mix.reset (mix.length, 1.0f);
    startAtTarget = true;
}

void PresenceAndMix::process (const Block& block, int n) noexcept
{
    int i = 0;
    for (; i < n && mix.isRamping(); ++i)
        mixScratch[i] = mix.next();
    std::fill (mixScratch + i, mixScratch + n, mix.target);

    kernels->presenceAndMix ({ block.wetAndDry, block.grDb, mixScratch }, n, lift);
}
} // namespace fet
