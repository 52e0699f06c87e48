#pragma once

#include <gtest/gtest.h>

namespace pxtest
{
/** What an audio thread did inside the plug-in's callbacks over a run of guarded blocks. */
struct CallbackCounts
{
    int heap = 0, locks = 0, writes = 0, blocks = 0;
};

/** The same automation played with the editor closed and open: the open editor adds no heap call
    and no write (no message posted to it) to the audio thread, and no lock. The host's side, the
    wrapper's callback lock and the parameters' listener locks take their locks either way; a
    message posted to the editor would add at least one a block. */
inline void expectTheOpenEditorAddsNothing (const CallbackCounts& closed, const CallbackCounts& open)
{
    ASSERT_GT (closed.blocks, 100);
    ASSERT_GT (open.blocks, 100);
    EXPECT_EQ (closed.heap, 0) << "editor closed";
    EXPECT_EQ (closed.writes, 0) << "editor closed";
    EXPECT_EQ (open.heap, 0) << "editor open, " << open.blocks << " blocks";
    EXPECT_EQ (open.writes, 0) << "editor open, " << open.blocks << " blocks";
    EXPECT_LE ((double) open.locks / open.blocks, (double) closed.locks / closed.blocks + 0.1)
        << "locks per block, editor open against closed";
}
} // namespace pxtest
