// The LV2 bundle as a Linux host runs it, in this process: lilv instantiates the plug-in, the
// host's audio thread runs it with new values on its parameter ports in every block, and the
// host's UI thread drives the plug-in's own editor through the idle interface, inside an X window
// of its own. What the audio thread does inside run() is counted with the editor closed and open,
// and what the editor writes to the host's ports is recorded.

#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) it would trip over

#include "AudioThreadGuard.h"
#include "EditorAutomationCounts.h"
#include "Lv2InProcessHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{
using namespace pxlv2test;
using Counts = pxtest::CallbackCounts;

/** Plays with the editor closed or open; `editorWrites` gets what the editor wrote to the host's
    ports while the host's automation played. */
Counts play (bool editorOpen, PortWrites* editorWrites = nullptr)
{
    HostedPlugin hosted;
    if (hosted.instance == nullptr)
        return { -1, -1, -1, 0 };
    auto* const instance = hosted.instance;
    auto& controls = hosted.controls;

    Counts counts;
    {
        std::unique_ptr<OpenEditor> editor;
        if (editorOpen)
        {
            editor = std::make_unique<OpenEditor> (hosted.plugin, instance, hosted.host);
            if (! editor->isOpen())
                counts.heap = counts.locks = counts.writes = -1;
            else
                editor->open (hosted.parameterValues());
        }

        const char* automated[] = { "attack", "release", "colour", "mix", "inGain", "outGain" };
        std::atomic<bool> stop { false };
        std::thread audioThread ([&] {
            for (int block = 0; ! stop.load(); ++block)
            {
                // Ramps, as automation lanes: a new value of each parameter in every block.
                for (size_t a = 0; a < std::size (automated); ++a)
                {
                    const auto found = hosted.parameters.find (automated[a]);
                    if (found == hosted.parameters.end())
                        continue;
                    const auto& range = hosted.ranges[found->second];
                    controls[found->second] = range.minimum + (range.maximum - range.minimum)
                                                                  * (0.5f + 0.3f * (float) std::sin (0.05 * block + (double) a));
                }
                hosted.prepareBlock (block);
                if (block < 8)
                {
                    lilv_instance_run (instance, blockLength); // the first blocks settle
                    continue;
                }
                const pxtest::AudioThreadGuard guard;
                lilv_instance_run (instance, blockLength);
                counts.heap += guard.allocations();
                counts.locks += guard.locks();
                counts.writes += guard.writes();
                ++counts.blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
        if (editor != nullptr && editor->isOpen())
            editor->runFor (std::chrono::milliseconds (1500));
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        stop = true;
        audioThread.join();
        if (editor != nullptr && editorWrites != nullptr)
            *editorWrites = editor->written;
    }
    return counts;
}
} // namespace

TEST (Lv2Realtime, AutomationWithTheEditorOpenAddsNothingToTheAudioThread)
{
    if (! pxtest::AudioThreadGuard::countsCHeap())
        GTEST_SKIP() << "the sanitizer owns the C heap here";
    useScratchHome();
    PortWrites editorWrites;
    const auto closed = play (false), open = play (true, &editorWrites);
    ASSERT_GE (open.heap, 0) << "the plug-in's editor did not open";
    pxtest::expectTheOpenEditorAddsNothing (closed, open);
    // The editor wrote nothing back of what the host's automation set on the audio thread.
    EXPECT_EQ (editorWrites, PortWrites {});
    std::printf ("per block, editor closed: %.2f locks; open: %.2f locks\n", (double) closed.locks / closed.blocks,
                 (double) open.locks / open.blocks);
}

TEST (Lv2Editor, BringsTheHostsPortsToAStateRestoredOverThem)
{
    // A state that release 1.2.9 saved, before the parameters were ports (in its Ardour session
    // fixture): restored while the host's ports hold their defaults, as a host that kept no port
    // values for it leaves them. The plug-in plays the state; the ports do not undo it. When the
    // editor opens, it brings each port that differs to the plug-in's value.
    useScratchHome();
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    const auto statePath = std::filesystem::path (PX_FIXTURES_DIR) / "ardour-1.2.9-lv2/plugins/265/state1/state.ttl";
    LilvState* state = lilv_state_new_from_file (hosted.world, &hosted.host.mapData, nullptr, statePath.c_str());
    ASSERT_NE (state, nullptr);
    lilv_state_restore (state, hosted.instance, nullptr, nullptr, 0, hosted.host.features);
    lilv_state_free (state);
    for (int block = 0; block < 4; ++block)
    {
        hosted.prepareBlock (block);
        lilv_instance_run (hosted.instance, blockLength);
    }

    OpenEditor editor (hosted.plugin, hosted.instance, hosted.host);
    ASSERT_TRUE (editor.isOpen());
    editor.open (hosted.parameterValues());
    std::map<std::string, float> written;
    for (const auto& [port, value] : editor.written)
        for (const auto& [symbol, index] : hosted.parameters)
            if (index == port)
                written[symbol] = value;
    // The values the fixture's session saved (tests/formats/ardour-workflows.lua, step 3); Gain
    // Match, Bypass and Delta were left at their defaults there, as the ports hold them.
    const std::map<std::string, float> saved { { "attack", 300 }, { "release", 700 }, { "ratio", 2 }, { "colour", 10 },
                                               { "mix", 60 },     { "inGain", 3 },    { "outGain", -5 }, { "scFilter", 400 },
                                               { "scListen", 1 } };
    EXPECT_EQ (editor.written.size(), saved.size());
    for (const auto& [symbol, value] : saved)
        EXPECT_TRUE (written.count (symbol) == 1 && std::abs (written[symbol] - value) <= 0.01f) << symbol;
}

TEST (Lv2Editor, AClickInTheEditorReachesTheHostsPortWithATouch)
{
    // A real click (xdotool) on the editor in the host's window, which sits at the display's top
    // left: the ratio's "8" button.
    useScratchHome();
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    OpenEditor editor (hosted.plugin, hosted.instance, hosted.host);
    ASSERT_TRUE (editor.isOpen());
    editor.open (hosted.parameterValues());
    EXPECT_TRUE (editor.written.empty()) << "the host's ports and the plug-in agree at the start";

    constexpr int eightX = 170, eightY = 412;   // in the editor, at 100 %
    pxformats::run ("xdotool mousemove " + std::to_string (eightX) + " " + std::to_string (eightY) + " click 1 mousemove 1 1");
    editor.runFor (std::chrono::milliseconds (600));

    // The host's Ratio port gets the choice's index, inside the host's touch of it.
    const uint32_t ratioPort = hosted.parameters.at ("ratio");
    const PortWrites clicked { { ratioPort, 1.0f } };
    EXPECT_EQ (editor.written, clicked);
    const std::vector<std::pair<uint32_t, bool>> touched { { ratioPort, true }, { ratioPort, false } };
    EXPECT_EQ (editor.touches, touched);
}
