#pragma once

#include "Worst.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace pxtest
{
/** What a bypass switched at `at` did to one channel `out`, against the untouched input `dry`:
    the largest step between neighbouring samples from a little before the switch to well after
    it, and the first sample from which the output stays the input exactly (when switching on)
    or stays away from it (switching off). A hard switch jumps by the whole difference between
    the processed and the dry signal, many times the step of a low tone; a linear cross-fade
    adds that difference spread over its length, a few per cent of the tone's own step, which
    `clickFree` allows. */
struct BypassFade
{
    double largestStep = 0.0;     // over the switch, from 100 samples before to 2000 after
    double signalsOwnStep = 0.0;  // of the input and of the output away from the switch
    size_t settledAt = 0;         // from here on out == dry (on) or out != dry (off)

    bool clickFree() const { return largestStep <= 1.1 * signalsOwnStep; }
};

inline BypassFade measureBypassFade (const std::vector<float>& out, const std::vector<float>& dry, size_t at, bool switchedOn)
{
    BypassFade f;
    const size_t from = at > 100 ? at - 100 : 1, to = std::min (out.size(), at + 2000);
    for (size_t i = from; i < to; ++i)
        f.largestStep = worse (f.largestStep, std::abs ((double) out[i] - out[i - 1]));
    for (size_t i = 1; i < out.size(); ++i)
    {
        f.signalsOwnStep = worse (f.signalsOwnStep, std::abs ((double) dry[i] - dry[i - 1]));
        if (i + 100 < at || i > at + 2000)
            f.signalsOwnStep = worse (f.signalsOwnStep, std::abs ((double) out[i] - out[i - 1]));
    }
    f.settledAt = to;
    for (size_t i = to; i-- > at;)
        if ((out[i] == dry[i]) != switchedOn)
            break;
        else
            f.settledAt = i;
    return f;
}
} // namespace pxtest
