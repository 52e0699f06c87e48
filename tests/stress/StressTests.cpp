// Threads as a host drives them: an audio thread processes without pause while another thread
// saves and restores state and automates every parameter, and the message thread opens and
// closes the editor. Built with ThreadSanitizer as well; bounded in time.

#include "processor/FetAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace
{
constexpr int runMilliseconds = 3000;
} // namespace

TEST (Threads, AudioStateAutomationAndEditorTogether)
{
    FetAudioProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, restores { 0 };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> b (4, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (! stop.load())
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 256; ++i)
                    b.setSample (ch, i, random.nextFloat() * 1.6f - 0.8f);
            p.processBlock (b, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (b.getSample (ch, i)))
                        nonFinite = true;
            ++blocks;
        }
    });

    std::thread host ([&] {
        juce::Random random (2);
        const auto& params = p.getParameters();
        while (! stop.load())
        {
            for (auto* param : params)
                param->setValueNotifyingHost (random.nextFloat());
            juce::MemoryBlock state;
            p.getStateInformation (state);
            p.setStateInformation (state.getData(), (int) state.getSize());
            ++restores;
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + runMilliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (restores.load(), 10);
    EXPECT_FALSE (nonFinite.load());
}
