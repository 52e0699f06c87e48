#include "AudioThreadGuard.h"
#include "EditorAutomationCounts.h"
#include "HostFixture.h"

#include <atomic>
#include <thread>

using Set = juce::AudioChannelSet;

// The whole audio callback as a host makes it: our processor inside the framework's VST3 wrapper,
// which maps the host's buses onto the processor's buffer on every block. Host and plug-in share
// the counter: JUCE's hosting side grows its channel list on its first blocks and then allocates
// nothing, so after a few unguarded blocks every allocation counted is the bundle's. (Both sides
// take locks of their own on every block, the wrapper the processor's uncontended callback lock;
// the processor's own code is proven lock-free by the unit tests.)
TEST (RealtimeThroughTheBundle, TheCallbackNeverAllocates)
{
    const struct { const char* name; Set main, side; } layouts[] = {
        { "stereo, stereo sidechain", Set::stereo(), Set::stereo() },
        { "stereo, no sidechain", Set::stereo(), Set::disabled() },
        { "mono, mono sidechain", Set::mono(), Set::mono() },
    };
    for (const auto& layout : layouts)
        for (int block : { 16, 512 })
        {
            hosttest::Hosted h (48000.0, block);
            ASSERT_TRUE (h.setLayout (layout.main, layout.side)) << layout.name;
            h.prepare();
            juce::AudioBuffer<float> b (h.plugin->getTotalNumInputChannels(), block);
            juce::MidiBuffer midi;
            int allocations = 0, blocks = 0;
            for (const char* bypass : { "off", "on", "off" })
            {
                h.set ("bypass", bypass); // the host's thread, between blocks
                for (int k = 0; k < 40; ++k, ++blocks)
                {
                    for (int ch = 0; ch < b.getNumChannels(); ++ch)
                        for (int i = 0; i < block; ++i)
                            b.setSample (ch, i, 0.8f * (float) std::sin (0.05 * (blocks * block + i) * (1 + ch)));
                    if (blocks < 4)
                    {
                        h.plugin->processBlock (b, midi);
                        continue;
                    }
                    const pxtest::AudioThreadGuard guard;
                    h.plugin->processBlock (b, midi);
                    allocations += guard.allocations();
                }
            }
            EXPECT_EQ (allocations, 0) << layout.name << ", blocks of " << block;
        }
}

TEST (RealtimeThroughTheBundle, AutomationWithTheEditorOpenAddsNothingToTheAudioThread)
{
    // A host playing automation lanes: six parameters change in every block, set on the audio
    // thread just before the block, while the message thread runs the editor's timers. What the
    // audio thread does inside the callback is counted with the editor closed and open: the
    // open editor adds no heap call, no lock and no write (no message posted to it).
    using Counts = pxtest::CallbackCounts;
    const auto play = [] (bool editorOpen) {
        hosttest::Hosted h (48000.0, 256);
        h.prepare();
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (editorOpen)
        {
            editor.reset (h.plugin->createEditorIfNeeded());
            if (editor == nullptr) // the plug-in's own editor lives from here on, its timers running
                return Counts { -1, -1, -1, 0 };
        }
        const char* ids[] = { "attack", "release", "colour", "mix", "inGain", "outGain" };
        std::vector<juce::AudioProcessorParameter*> automated;
        for (const char* id : ids)
            automated.push_back (&h.param (id));

        std::atomic<bool> stop { false };
        Counts counts;
        std::thread audio ([&] {
            juce::AudioBuffer<float> b (2, 256);
            juce::MidiBuffer midi;
            for (int block = 0; ! stop.load(); ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        b.setSample (ch, i, 0.5f * (float) std::sin (0.03 * (block * 256 + i) * (1 + ch)));
                // Ramps, as a lane's points between blocks: a new value for each parameter.
                for (size_t p = 0; p < automated.size(); ++p)
                    automated[p]->setValue (0.5f + 0.4f * (float) std::sin (0.05 * block + (double) p));
                if (block < 8)
                {
                    h.plugin->processBlock (b, midi); // the hosting side grows its lists first
                    continue;
                }
                const pxtest::AudioThreadGuard guard;
                h.plugin->processBlock (b, midi);
                counts.heap += guard.allocations();
                counts.locks += guard.locks();
                counts.writes += guard.writes();
                ++counts.blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
        // The message thread runs: timers tick, the editor polls, whatever was posted arrives.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
        stop = true;
        audio.join();
        if (editor != nullptr)
            h.plugin->editorBeingDeleted (editor.get());
        return counts;
    };

    // The hosting side, the wrapper's callback lock and the parameters' listener locks take about
    // fifteen locks a block either way.
    pxtest::expectTheOpenEditorAddsNothing (play (false), play (true));
}
