#include "AudioThreadGuard.h"
#include "HostFixture.h"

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
