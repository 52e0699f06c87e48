#include "ColourStage.h"
#include "FastMath.h"

#include <cmath>
#include <cfloat>
#include <algorithm>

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
    step = (target - current) / (float) remaining;
}

void ColourStage::prepare (double newSampleRate) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    sampleRate = newSampleRate;
    smoothCoeff = 1.0 - std::exp (-1.0 / (smoothSeconds * sampleRate));
    dcCoeff = std::exp (-2.0 * pi * dcBlockerHz / sampleRate);
    for (int ch = 0; ch < 2; ++ch)
        xPrev[ch] = yPrev[ch] = dcOut[ch] = 0.0;
    // The smoothers start where a new instance's do, so that a render after a stop or a new
    // preparation is the render of a new instance.
    amountTarget = amountSmoothed = 0.0;
    driveTarget = driveSmoothed = 0.0;
    fast::detail::tables(); // built here, never on the audio thread
}

void PresenceAndMix::prepare (double sampleRate) noexcept
{
    constexpr float twoPi = 6.283185307179586f;
    presenceCoeff = std::exp (-twoPi * presenceHz / (float) sampleRate);
    lp[0] = lp[1] = 0.0f;
    mix.reset ((int) std::floor (mixRampSeconds * sampleRate), 1.0f);
}
} // namespace fet
