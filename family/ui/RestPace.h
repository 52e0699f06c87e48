#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>

namespace family
{
/** The pace of a polling timer: its usual interval while what it shows keeps changing, a slower
    one once a second's worth of ticks has changed nothing, and the usual one again from the
    first change. An editor left open on a silent, unautomated track then wakes the host's
    event loop a few times a second instead of thirty; the first change after a rest shows at
    most one slow interval late, and from there at the usual pace. */
class RestPace
{
public:
    constexpr RestPace (int activeIntervalMs, int restIntervalMs) noexcept
        : activeMs (activeIntervalMs), restMs (restIntervalMs), quietTicksBeforeRest (std::max (1, 1000 / activeIntervalMs))
    {
    }

    /** Sets the timer's interval for its next tick, given whether this tick changed anything. */
    void after (juce::Timer& timer, bool changed)
    {
        quietTicks = changed ? 0 : std::min (quietTicks + 1, quietTicksBeforeRest);
        const int ms = quietTicks >= quietTicksBeforeRest ? restMs : activeMs;
        if (timer.getTimerInterval() != ms)
            timer.startTimer (ms);
    }

    bool resting() const noexcept { return quietTicks >= quietTicksBeforeRest; }

private:
    int activeMs, restMs, quietTicksBeforeRest;
    int quietTicks = 0;
};
} // namespace family
