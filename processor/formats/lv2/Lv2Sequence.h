#pragma once

// Appending one atom sequence's events to another's, for the LV2 entry layer that runs a long
// host run as several pieces: each piece's events join the host's output at their place in the
// whole run. Plain C on LV2's atom headers, so that it is testable without a plug-in.

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cstdint>
#include <cstring>

namespace pxlv2
{
/** Appends every event of `from` to `to`, with `frameOffset` added to its time, as long as `to`
    stays within `capacity` bytes of body (what the host offered before the run). Returns how
    many events did not fit. A sequence whose type is 0 was never written and holds nothing. */
inline uint32_t appendShiftedEvents (const LV2_Atom_Sequence& from, LV2_Atom_Sequence& to, uint32_t capacity,
                                     int64_t frameOffset) noexcept
{
    if (from.atom.type == 0)
        return 0;
    uint32_t dropped = 0;
    LV2_ATOM_SEQUENCE_FOREACH (&from, event)
    {
        const uint32_t bodySize = event->body.size;
        const uint32_t needed = (uint32_t) lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + bodySize);
        const uint32_t used = (uint32_t) lv2_atom_pad_size (to.atom.size);
        if (used + needed > capacity)
        {
            ++dropped;
            continue;
        }
        auto* end = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<char*> (&to.body) + used);
        std::memcpy (end, event, sizeof (LV2_Atom_Event) + bodySize);
        end->time.frames = event->time.frames + frameOffset;
        to.atom.size = used + needed;
    }
    return dropped;
}
} // namespace pxlv2
