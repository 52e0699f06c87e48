/*
 * Checks that events of one LV2 atom sequence are appended to another with their times shifted,
 * and that events over a size limit are dropped and counted. Each case fills a host and a piece
 * sequence through add(), hands both to appendShiftedEvents and reads the host back through
 * events(). Both helpers rely on atom.size holding the body bytes in use.
 */
#include "processor/formats/lv2/Lv2Sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
/** A sequence in a buffer of `bytes`, written with events of one float each at the given times. */
struct Sequence
{
    // Words of 8 bytes keep the atoms aligned, and the extra one holds the atom header: 256 gives
    // 33 words, or 264 bytes.
    explicit Sequence (uint32_t bytes) : storage (bytes / 8 + 1)
    {
        seq().atom.type = 1;
        seq().atom.size = sizeof (LV2_Atom_Sequence_Body);
    }

    LV2_Atom_Sequence& seq() { return *reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }

    // Nothing here checks the room left, so the caller must size the buffer. From 8, atom.size
    // goes to 32, then 56.
    void add (int64_t frames, float value)
    {
        struct { LV2_Atom_Event event; float body; } e {};
        e.event.time.frames = frames;
        e.event.body = { sizeof (float), 2 };
        e.body = value;
        auto* end = reinterpret_cast<char*> (&seq().body) + lv2_atom_pad_size (seq().atom.size);
        std::memcpy (end, &e, sizeof e);
        seq().atom.size = lv2_atom_pad_size (seq().atom.size) + lv2_atom_pad_size (sizeof e);
    }

    std::vector<std::pair<int64_t, float>> events()
    {
        std::vector<std::pair<int64_t, float>> out;
        LV2_ATOM_SEQUENCE_FOREACH (&seq(), ev)
            out.emplace_back (ev->time.frames, *reinterpret_cast<const float*> (ev + 1));
        return out;
    }

    std::vector<uint64_t> storage;
};
} // namespace

TEST (Lv2Pieces, ALaterPiecesEventsJoinTheHostsOutputAtTheirPlaceInTheRun)
{
    // Each event takes 24 bytes of body (16 of header, a float padded to 8); the sequence's own
    // body header 8.
    const struct { const char* name; uint32_t capacity; bool written; std::vector<std::pair<int64_t, float>> expected; uint32_t dropped; } cases[] = {
        { "room for all", 256, true, { { 0, 1.0f }, { 4096, 2.0f }, { 4100, 3.0f } }, 0 },
        { "room for one more", 8 + 24 + 24, true, { { 0, 1.0f }, { 4096, 2.0f } }, 1 },
        { "full already", 8 + 24, true, { { 0, 1.0f } }, 2 },
        { "the piece wrote nothing", 256, false, { { 0, 1.0f } }, 0 },
    };
    for (const auto& c : cases)
    {
        Sequence host (256), piece (256);
        host.add (0, 1.0f);
        piece.add (0, 2.0f);
        piece.add (4, 3.0f);
        // Both events stay in the buffer; only the type says that nothing was written, so none may
        // count as dropped.
        if (! c.written)
            piece.seq().atom.type = 0;
        // The host starts at 32 bytes. A capacity of 56 takes the event moved from 0 to 4096, but
        // the one at 4100 would need 80.
        EXPECT_EQ (pxlv2::appendShiftedEvents (piece.seq(), host.seq(), c.capacity, 4096), c.dropped) << c.name;
        EXPECT_EQ (host.events(), c.expected) << c.name;
        EXPECT_LE (host.seq().atom.size, std::max (c.capacity, 8u + 24u)) << c.name;
    }
}
