// The inline display as Ardour uses it, in a lilv host in this process: the host finds the
// extension in the description, hands the instance its queue_draw feature and its UI scale, and
// asks for pictures at the mixer strip's and the plug-in window's sizes from its GUI thread while
// its audio thread runs the instance.

#include <gtest/gtest.h>

#include "AudioThreadGuard.h"
#include "EditorAutomationCounts.h"
#include "Lv2InProcessHost.h"
#include "processor/formats/lv2/Lv2InlineDisplayInterface.h"

#include <lv2/ui/ui.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace
{
using namespace pxlv2test;

using Surface = lv2inline::ImageSurface;

/** The instance with Ardour's features: queue_draw counted, and a UI scale among the options. */
struct DisplayHost
{
    explicit DisplayHost (float uiScale = 1.0f) : scale (uiScale)
    {
        auto& urids = base.urids;
        std::copy (std::begin (base.options), std::end (base.options) - 1, options);
        options[4] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_UI__scaleFactor), sizeof (float), urids.map (LV2_ATOM__Float), &scale };
        hosted = std::make_unique<HostedPlugin> (features);
        if (hosted->instance != nullptr)
            display = static_cast<const lv2inline::Interface*> (lilv_instance_get_extension_data (hosted->instance, lv2inline::interfaceUri));
    }

    /** Runs `blocks` blocks of drum-like bursts (`loud`) or silence; the redraws asked for. */
    int play (int blocks, bool loud)
    {
        const int before = redraws.load();
        for (int b = 0; b < blocks; ++b, ++block)
        {
            hosted->prepareBlock (block);
            for (auto* input : hosted->inputs)
                for (int i = 0; i < blockLength; ++i)
                {
                    // A 110 ms beat: a burst whose level falls away, then a short rest.
                    const int inBeat = (block * blockLength + i) % 5280;
                    input[i] = loud ? input[i] * std::exp (-(float) inBeat / 1500.0f) : 0.0f;
                }
            lilv_instance_run (hosted->instance, blockLength);
        }
        return redraws.load() - before;
    }

    Surface render (uint32_t width, uint32_t maxHeight) { return *display->render (hosted->instance->lv2_handle, width, maxHeight); }

    pxlv2::HostFeatures base { blockLength, (float) sampleRate };
    float scale;
    LV2_Options_Option options[6] {};
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    std::atomic<int> redraws { 0 };
    lv2inline::QueueDraw queueDraw { this, [] (void* self) { ++static_cast<DisplayHost*> (self)->redraws; } };
    LV2_Feature queueDrawFeature { lv2inline::queueDrawUri, &queueDraw };
    const LV2_Feature* features[6] { &base.map, &base.unmap, &optionsFeature, &base.bounded, &queueDrawFeature, nullptr };
    std::unique_ptr<HostedPlugin> hosted;
    const lv2inline::Interface* display = nullptr;
    int block = 0;
};

/** A picture's pixels as 32-bit words, row by row, without the stride's padding. */
std::vector<uint32_t> pixelsOf (const Surface& s)
{
    std::vector<uint32_t> pixels ((size_t) (s.width * s.height));
    for (int y = 0; y < s.height; ++y)
        std::memcpy (pixels.data() + (size_t) (y * s.width), s.data + (size_t) y * (size_t) s.stride, (size_t) s.width * 4);
    return pixels;
}

struct Size
{
    uint32_t width, maxHeight;
};
// The mixer strip at its narrowest and at wider strips, at most 112 high at UI scale 1, and the
// generic plug-in window.
constexpr Size sizes[] = { { 56, 60 }, { 60, 60 }, { 100, 112 }, { 200, 112 }, { 300, 300 } };

/** What any picture handed to the host must be: within the size asked, a sane stride, and
    premultiplied (no colour channel above its alpha). */
void expectASanePicture (const Surface& s, Size asked)
{
    ASSERT_NE (s.data, nullptr);
    EXPECT_EQ (s.width, (int) asked.width);
    EXPECT_GT (s.height, 0);
    EXPECT_LE (s.height, (int) asked.maxHeight);
    EXPECT_GE (s.stride, s.width * 4);
    int notPremultiplied = 0;
    for (const uint32_t p : pixelsOf (s))
    {
        const uint32_t a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        notPremultiplied += r > a || g > a || b > a;
    }
    EXPECT_EQ (notPremultiplied, 0);
    const auto pixels = pixelsOf (s);
    EXPECT_GT (std::set<uint32_t> (pixels.begin(), pixels.end()).size(), 2u) << "a picture, not a plain fill";
}
} // namespace

TEST (Lv2InlineDisplay, TheDescriptionOffersItAsArdourLooksForIt)
{
    HostedPlugin hosted;
    LilvNode* interface = lilv_new_uri (hosted.world, lv2inline::interfaceUri);
    EXPECT_TRUE (lilv_plugin_has_extension_data (hosted.plugin, interface));
    lilv_node_free (interface);
    LilvNodes* optional = lilv_plugin_get_optional_features (hosted.plugin);
    for (const char* feature : { lv2inline::queueDrawUri, lv2inline::inGuiUri })
    {
        LilvNode* node = lilv_new_uri (hosted.world, feature);
        EXPECT_TRUE (lilv_nodes_contains (optional, node)) << feature;
        lilv_node_free (node);
    }
    lilv_nodes_free (optional);
}

TEST (Lv2InlineDisplay, PicturesAtEveryAskedSizeShowTheCompressorWorking)
{
    DisplayHost host;
    ASSERT_NE (host.hosted->instance, nullptr);
    ASSERT_NE (host.display, nullptr);
    host.hosted->controls[host.hosted->parameters.at ("inGain")] = 18.0f;
    host.play (200, false);

    std::vector<std::vector<uint32_t>> atRest;
    for (const auto size : sizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.maxHeight));
        const auto s = host.render (size.width, size.maxHeight);
        expectASanePicture (s, size);
        atRest.push_back (pixelsOf (s));
    }

    host.play (400, true);
    for (size_t i = 0; i < std::size (sizes); ++i)
    {
        SCOPED_TRACE (std::to_string (sizes[i].width) + " x " + std::to_string (sizes[i].maxHeight));
        const auto s = host.render (sizes[i].width, sizes[i].maxHeight);
        expectASanePicture (s, sizes[i]);
        const auto working = pixelsOf (s);
        ASSERT_EQ (working.size(), atRest[i].size());
        size_t changed = 0;
        for (size_t p = 0; p < working.size(); ++p)
            changed += working[p] != atRest[i][p];
        // The history's bars and the bar of the reduction now cover a good part of the picture.
        EXPECT_GT (changed, working.size() / 20) << "pixels that changed between rest and compressing";
    }

    // A size of nothing, and one far beyond any window, still give a picture (never null).
    EXPECT_NE (host.display->render (host.hosted->instance->lv2_handle, 0, 0), nullptr);
    const auto huge = host.render (100000, 100000);
    EXPECT_LE (huge.width, 100000);
    EXPECT_GT (huge.width, 0);
}

TEST (Lv2InlineDisplay, TheUiScaleMakesTextAndStrokesLarger)
{
    // The same picture asked at twice the size, at UI scale 1 and 2: at scale 2 it is the scale-1
    // picture's layout at twice its size, so fewer of its pixels match the scale-1 drawing made at
    // that size.
    DisplayHost one (1.0f), two (2.0f);
    ASSERT_NE (one.display, nullptr);
    ASSERT_NE (two.display, nullptr);
    const auto a = pixelsOf (one.render (200, 112)), b = pixelsOf (two.render (200, 112));
    ASSERT_EQ (a.size(), b.size());
    size_t differ = 0;
    for (size_t p = 0; p < a.size(); ++p)
        differ += a[p] != b[p];
    EXPECT_GT (differ, a.size() / 50);
}

TEST (Lv2InlineDisplay, RedrawsAreAskedForWhileTheReductionMovesAndNotOnceItRests)
{
    DisplayHost host;
    ASSERT_NE (host.display, nullptr);
    host.hosted->controls[host.hosted->parameters.at ("inGain")] = 18.0f;
    constexpr int blocksPerSecond = (int) sampleRate / blockLength; // 187
    const int working = host.play (2 * blocksPerSecond, true);
    std::printf ("redraws: %d in 2 s of drums\n", working);
    EXPECT_GE (working, 45);
    EXPECT_LE (working, 62) << "at most about 30 a second";

    // The reduction releases (slowly after heavy work: about 2.5 s here), then rests: after half
    // a second of rest, no redraw at all.
    const int releasing = host.play (6 * blocksPerSecond, false);
    const int resting = host.play (2 * blocksPerSecond, false);
    std::printf ("redraws: %d in the 6 s of release, %d in the next 2 s\n", releasing, resting);
    EXPECT_LE (releasing, 6 * 31);
    EXPECT_EQ (resting, 0);

    // Bypassed while the drums go on: the reduction is still, so the display is too.
    host.hosted->controls[host.hosted->parameters.at ("bypass")] = 1.0f;
    host.play (blocksPerSecond, true);
    EXPECT_EQ (host.play (blocksPerSecond, true), 0) << "redraws while bypassed";
}

TEST (Lv2InlineDisplay, RenderingBesideThePlayingInstanceAddsNothingToTheAudioThread)
{
    // The same drums played without and then with the host's GUI thread rendering in a loop;
    // the callback's own locks (the wrapper's, the parameters') are taken either way.
    if (! pxtest::AudioThreadGuard::countsCHeap())
        GTEST_SKIP() << "the sanitizer owns the C heap here";
    DisplayHost host;
    ASSERT_NE (host.display, nullptr);
    host.hosted->controls[host.hosted->parameters.at ("inGain")] = 18.0f;
    host.play (8, true); // the first blocks settle

    std::atomic<int> renders { 0 };
    // At least 400 blocks, and with the renders beside them, until the GUI thread has rendered
    // a hundred times (however the two threads are scheduled).
    const auto guardedBlocks = [&host, &renders] (int wantedRenders) {
        pxtest::CallbackCounts counts;
        for (; counts.blocks < 400 || (renders.load() < wantedRenders && counts.blocks < 200000); ++counts.blocks)
        {
            const pxtest::AudioThreadGuard guard;
            host.play (1, true);
            counts.heap += guard.allocations();
            counts.locks += guard.locks();
            counts.writes += guard.writes();
        }
        return counts;
    };
    const auto alone = guardedBlocks (0);
    std::atomic<bool> stop { false };
    std::thread gui ([&] {
        for (int i = 0; ! stop.load(); ++i, ++renders)
            host.render (sizes[(size_t) i % std::size (sizes)].width, sizes[(size_t) i % std::size (sizes)].maxHeight);
    });
    const auto beside = guardedBlocks (100);
    stop = true;
    gui.join();
    EXPECT_GE (renders.load(), 100);
    pxtest::expectTheOpenEditorAddsNothing (alone, beside);
}
