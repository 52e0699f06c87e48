#include "processor/engine/colour/LaneDelay.h"

#include <algorithm>
#include <cstring>

namespace fet
{
namespace
{
/** A run of `count` samples of a ring of `size` that starts at `from` (any whole number, taken
    round the ring) as at most two contiguous parts: copy (where in the ring, where in the run,
    how many). */
template <typename Copy>
void inTwoParts (int from, int count, int size, Copy&& copy) noexcept
{
    const int start = from & (size - 1);
    const int first = std::min (count, size - start);
    copy (start, 0, first);
    if (first < count)   // most runs lie in one part: no call for an empty second
        copy (0, first, count - first);
}
} // namespace

void LaneDelay::setDelay (int samples) noexcept
{
    delay = std::clamp (samples, 0, longestPast);
    reset();
}

void LaneDelay::reset() noexcept
{
    std::memset (past, 0, sizeof past);
    end = 0;
}

void LaneDelay::push (const float* const (&in)[lanes], int n, int kept) noexcept
{
    const int skipped = n - std::clamp (kept, 0, n);
    for (int lane = 0; lane < lanes; ++lane)
        inTwoParts (end + skipped, n - skipped, capacity, [&] (int at, int offset, int count) {
            std::memcpy (past[lane] + at, in[lane] + skipped + offset, sizeof (float) * (size_t) count);
        });
    end = (end + n) & mask;
}

void LaneDelay::read (const Lanes& out, int n) const noexcept
{
    for (int lane = 0; lane < lanes; ++lane)
        if (out.lane[lane] != nullptr)
            inTwoParts (end - n - delay, n, capacity, [&] (int at, int offset, int count) {
                std::memcpy (out.lane[lane] + offset, past[lane] + at, sizeof (float) * (size_t) count);
            });
}

void LaneDelay::newest (int count, Frame* frames) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const int at = (end - count + i) & mask;
        frames[i] = { { past[0][at], past[1][at], past[2][at], past[3][at] } };
    }
}
} // namespace fet
