// What the strictest plug-in validators do to a plug-in, done through the built bundle: every
// case must end with finite output (and, under the sanitizers, no memory error).

#include "HostFixture.h"
#include "Worst.h"

#include <time.h>

#include <limits>
#include <utility>
#include <vector>

using Set = juce::AudioChannelSet;

namespace
{
struct Counts
{
    int nonFinite = 0, subnormal = 0;
};

void count (const juce::AudioBuffer<float>& b, int channels, Counts& c)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (ch, i);
            c.nonFinite += ! std::isfinite (v);
            c.subnormal += std::fpclassify (v) == FP_SUBNORMAL;
        }
}

/** Music-like program: two tones and noise under a slow swell. */
float program (int i, int ch)
{
    static juce::Random random (3);
    const float swell = 0.3f + 0.7f * (float) std::abs (std::sin (i * 1.0e-4));
    return swell * (0.5f * (float) std::sin (i * 0.021 * (1 + ch)) + 0.2f * (random.nextFloat() - 0.5f));
}

/** One block of `samples` through the plug-in, main input and (if enabled) sidechain. */
void process (hosttest::Hosted& h, int samples, Counts& c, int& position)
{
    const int main = h.plugin->getChannelCountOfBus (true, 0);
    const int side = h.plugin->getBusCount (true) > 1 ? h.plugin->getChannelCountOfBus (true, 1) : 0;
    juce::AudioBuffer<float> b (std::max (main + side, h.plugin->getTotalNumOutputChannels()), samples);
    for (int ch = 0; ch < main + side; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, program (position + i, ch));
    juce::MidiBuffer midi;
    h.plugin->processBlock (b, midi);
    count (b, main, c);
    position += samples;
}
} // namespace

TEST (HostileHost, AutomationOfEveryParameterAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (int block : { 32, 64, 128, 256, 512, 1024 })
        {
            hosttest::Hosted h (rate, block);
            h.setLayout (Set::stereo(), Set::stereo());
            h.prepare();
            juce::Random random ((juce::int64) rate + block);
            Counts c;
            int position = 0;
            for (int k = 0; k < (int) (rate * 0.25) / block; ++k)
            {
                for (auto* p : h.plugin->getParameters())
                    if (random.nextInt (8) == 0)
                        pxhost::setParameter (*p, random.nextFloat());
                process (h, block, c, position);
            }
            EXPECT_EQ (c.nonFinite, 0) << rate << " Hz, " << block;
            EXPECT_EQ (c.subnormal, 0) << rate << " Hz, " << block;
        }
}

TEST (HostileHost, OddBlocksRatesPreparesAndLayouts)
{
    const struct { const char* name; double rate; int prepared; std::vector<int> blocks; } cases[] = {
        { "single samples", 48000.0, 512, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { "odd sizes", 44100.0, 512, { 7, 333, 511, 1, 129, 97 } },
        { "8 kHz", 8000.0, 256, { 256, 100, 256 } },
        { "384 kHz", 384000.0, 4096, { 4096, 4096, 333 } },
    };
    for (const auto& c : cases)
    {
        hosttest::Hosted h (c.rate, c.prepared);
        h.setLayout (Set::stereo(), Set::stereo());
        h.set ("inGain", "18");
        h.prepare();
        Counts counts;
        int position = 0;
        for (int n : c.blocks)
            process (h, n, counts, position);
        EXPECT_EQ (counts.nonFinite, 0) << c.name;
    }
}

TEST (HostileHost, BlocksLargerThanPreparedComeOutAsIfSplit)
{
    // Prepared for 512, then blocks of up to 65536: the output is the same as that of a host
    // keeping to 512-sample blocks, bit for bit.
    hosttest::Hosted whole, split;
    for (auto* h : { &whole, &split })
    {
        h->setLayout (Set::stereo(), Set::stereo());
        h->set ("inGain", "12");
        h->set ("colour", "80");
        h->prepare();
    }
    const auto fill = [] (juce::AudioBuffer<float>& b, int start) {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, program (start + i, ch));
    };
    juce::MidiBuffer midi;
    int start = 0;
    for (int n : { 513, 4096, 65536, 1000, 1, 7777 })
    {
        juce::AudioBuffer<float> big (4, n), pieces (4, n);
        fill (big, start);
        pieces.makeCopyOf (big);
        whole.plugin->processBlock (big, midi);
        for (int at = 0; at < n; at += 512)
        {
            juce::AudioBuffer<float> piece (pieces.getArrayOfWritePointers(), 4, at, std::min (512, n - at));
            split.plugin->processBlock (piece, midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (big.getSample (ch, i), pieces.getSample (ch, i)) << "block " << n << ", sample " << i;
        start += n;
    }
}

TEST (HostileHost, BlocksLongerThanTheDryRingKeepBypassAndGainMatch)
{
    // An offline render in one block of 200,000 samples (over four seconds), prepared for it.
    // Loud for two seconds, then 14 dB quieter, so that gain match must weigh every sample of the
    // input, not only the last ones. Bypassed, it is the input; compressing, it is what blocks
    // of 512 give. Gain match works its correction out once a block, so a long block is compared
    // with a host playing blocks as long as the pieces the plug-in cuts it into.
    constexpr int length = 200000;
    const auto signal = [] (int i, int ch) {
        return (i < 96000 ? 0.9f : 0.18f) * (float) std::sin (2 * hosttest::pi * 220.0 * i / 48000.0 + ch);
    };
    const struct { const char* name; std::vector<std::pair<const char*, const char*>> settings; int otherBlock; float bound; } cases[] = {
        { "bypassed", { { "bypass", "on" } }, 512, 0.0f },
        { "compressing", { { "inGain", "12" }, { "colour", "60" } }, 512, 1.0e-4f },
        { "gain match", { { "inGain", "12" }, { "gainMatch", "on" } }, 32768, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        hosttest::Hosted whole (48000.0, length), blocks (48000.0, c.otherBlock);
        for (auto* h : { &whole, &blocks })
        {
            for (const auto& [id, value] : c.settings)
                h->set (id, value);
            h->prepare();
        }
        juce::AudioBuffer<float> big (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                big.setSample (ch, i, signal (i, ch));
        juce::MidiBuffer midi;
        whole.plugin->processBlock (big, midi);
        std::vector<float> expected[2];
        blocks.run ((double) length / 48000.0, signal, [&] (const juce::AudioBuffer<float>& b, int) {
            for (int ch = 0; ch < 2; ++ch)
                expected[ch].insert (expected[ch].end(), b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
        });
        ASSERT_GE (expected[0].size(), (size_t) length);

        // A block's correction depends on the block's own length: the last, shorter piece of the
        // long block is left out of the comparison with long blocks.
        const int compared = length / c.otherBlock * c.otherBlock;
        double worst = 0, fromInput = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < compared; ++i)
            {
                worst = pxtest::worse (worst, std::abs (big.getSample (ch, i) - expected[ch][(size_t) i]));
                // Bypassed, the input a latency later; before it, what the ring held: silence.
                const int from = i - whole.plugin->getLatencySamples();
                fromInput = pxtest::worse (fromInput, std::abs (big.getSample (ch, i) - (from < 0 ? 0.0f : signal (from, ch))));
            }
        EXPECT_LE (worst, c.bound) << "against blocks of " << c.otherBlock;
        if (c.name == std::string ("bypassed"))
            EXPECT_EQ (fromInput, 0.0) << "bypassed: the input, a latency later";
    }
}

TEST (HostileHost, PreparesAndLayoutsChangeBetweenBlocks)
{
    hosttest::Hosted h;
    Counts c;
    int position = 0;
    const struct { Set main, side; double rate; int block; } steps[] = {
        { Set::stereo(), Set::disabled(), 48000.0, 512 },
        { Set::mono(), Set::stereo(), 96000.0, 128 },    // sidechain appears
        { Set::stereo(), Set::mono(), 44100.0, 1024 },   // changes width
        { Set::stereo(), Set::disabled(), 22050.0, 33 }, // vanishes
        { Set::mono(), Set::mono(), 192000.0, 4096 },
    };
    for (const auto& s : steps)
    {
        h.plugin->releaseResources();
        ASSERT_TRUE (h.setLayout (s.main, s.side));
        h.rate = s.rate;
        h.block = s.block;
        h.prepare();
        for (int k = 0; k < 20; ++k)
            process (h, s.block, c, position);
        // A new rate or size between any two blocks, without a layout change.
        h.plugin->prepareToPlay (s.rate * 2, s.block / 2 + 1);
        process (h, s.block / 2 + 1, c, position);
    }
    EXPECT_EQ (c.nonFinite, 0);
}

TEST (HostileHost, StateRestoredAndEditorOpenedWhileAudioRuns)
{
    hosttest::Hosted h;
    h.setLayout (Set::stereo(), Set::stereo());
    h.prepare();

    hosttest::Hosted other;
    other.set ("ratio", "All");
    other.set ("colour", "100");
    const auto state = pxhost::componentState (*other.plugin);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    std::thread audio ([&] {
        Counts c;
        int position = 0;
        while (! stop.load())
            process (h, 256, c, position);
        nonFinite = c.nonFinite;
    });

    for (int k = 0; k < 20; ++k)
    {
        pxhost::setComponentState (*h.plugin, state);
        std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr); // no early return: the audio thread is stopped below
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (editor != nullptr)
            h.plugin->editorBeingDeleted (editor.get());
    }
    stop = true;
    audio.join();
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (h.text ("ratio"), "All");
}

TEST (EditorThroughTheBundle, OpensAtTheRememberedScale)
{
    // HOME is this run's own scratch folder; the preference file there says 1.5.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Quillmere/Plugins.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"scale\" val=\"1.5\"/>\n</PROPERTIES>\n");

    hosttest::Hosted h;
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (editor->getWidth(), 1242);
    EXPECT_EQ (editor->getHeight(), 897);
    h.plugin->editorBeingDeleted (editor.get());
    editor.reset();
    file.deleteFile();
}

TEST (HostileHost, NotANumberFromTheHostChangesNothingAndTheEditorRests)
{
    // A VST3 host sends NaN for every parameter, then plays: the instance plays as one that never
    // got it, and its editor, opened afterwards, leaves the message thread idle.
    const auto render = [] (bool poisoned) {
        hosttest::Hosted h;
        h.set ("attack", "300");
        h.set ("inGain", "6");
        if (poisoned)
            for (auto& [id, p] : h.params)
                pxhost::setParameter (*p, std::numeric_limits<float>::quiet_NaN());
        h.prepare();
        std::vector<float> out;
        h.run (0.5, [] (int i, int ch) { return 0.5f * (float) std::sin (0.03 * i * (1 + ch)); },
               [&] (const juce::AudioBuffer<float>& b, int) {
                   for (int ch = 0; ch < 2; ++ch)
                       out.insert (out.end(), b.getReadPointer (ch), b.getReadPointer (ch) + b.getNumSamples());
               });
        double busy = 0.0;
        if (poisoned)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (h.plugin->createEditorIfNeeded());
            EXPECT_NE (editor, nullptr);
            timespec start {}, end {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
            busy = ((double) (end.tv_sec - start.tv_sec) + 1e-9 * (double) (end.tv_nsec - start.tv_nsec)) / 0.6;
            if (editor != nullptr)
                h.plugin->editorBeingDeleted (editor.get());
        }
        return std::make_pair (out, busy);
    };
    const auto [clean, unused] = render (false);
    const auto [poisoned, editorLoad] = render (true);
    ASSERT_EQ (clean.size(), poisoned.size());
    size_t differing = 0;
    for (size_t i = 0; i < clean.size(); ++i)
        differing += ! (clean[i] == poisoned[i]);
    EXPECT_EQ (differing, 0u);
    EXPECT_LT (editorLoad, 0.5) << "the message thread's share of a core with the editor open";
}
