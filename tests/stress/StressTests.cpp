// Threads as a host drives them: an audio thread processes without pause while another thread
// saves and restores state and automates every parameter, and the message thread opens and
// closes the editor. Built with ThreadSanitizer as well; bounded in time.

#include "family/dsp/IoStage.h"
#include "family/ui/GrStrip.h"
#include "processor/FetAudioProcessor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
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

    // The message thread opens and closes the editor and switches the theme, which the saved
    // state carries, while the host thread saves and restores that state.
    const auto end = juce::Time::getMillisecondCounter() + runMilliseconds;
    for (int k = 0; juce::Time::getMillisecondCounter() < end; ++k)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        p.theme.setDark (k % 2 == 0);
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

TEST (Threads, MeterTapHandsEveryBlockOverExactlyOnce)
{
    // The audio thread folds blocks into a tap while a meter empties it as fast as it can: what
    // the meter takes, and what is left at the end, add up to what was fed, with nothing counted
    // twice.
    family::IoStage io;
    io.prepare (48000.0, false);
    constexpr int blockSize = 64, blocksFed = 200000;
    std::atomic<bool> done { false };
    long long samplesTaken = 0;
    double squaresTaken = 0;

    std::thread audio ([&] {
        juce::AudioBuffer<float> b (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, blockSize);
        for (int k = 0; k < blocksFed; ++k)
            io.feedMeter (io.output, b);
        done = true;
    });
    while (! done.load())
    {
        samplesTaken += io.output.samples.exchange (0);
        squaresTaken += io.output.sumSquares[0].exchange (0.0f);
    }
    audio.join();
    samplesTaken += io.output.samples.exchange (0);
    squaresTaken += io.output.sumSquares[0].exchange (0.0f);

    EXPECT_EQ (samplesTaken, (long long) blockSize * blocksFed);
    // Each block adds 64 x 0.25 = 16 exactly; the float sum rounds only while it grows between
    // readings, far below a block's worth.
    EXPECT_LE (std::abs (squaresTaken - 16.0 * blocksFed), 16.0 * blocksFed * 1.0e-4);
}

TEST (Threads, TheStripPictureIsDrawnBesideTheAudioThread)
{
    // A host's GUI thread draws the small gain-reduction picture (its mixer strip's) from the
    // history while the audio thread compresses bursts into it: the picture reads only what the
    // audio thread publishes, so ThreadSanitizer finds nothing to report.
    const juce::ScopedJuceInitialiser_GUI gui;
    FetAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    p.parameters.getParameter ("inGain")->setValueNotifyingHost (p.parameters.getParameter ("inGain")->convertTo0to1 (18.0f));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, pictures { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> b (4, 256);
        juce::MidiBuffer midi;
        b.clear();
        for (int k = 0; ! stop.load(); ++k, ++blocks)
        {
            // A burst every sixteenth block, falling away.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    b.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i) * std::exp (-0.25f * (float) (k % 16)));
            p.processBlock (b, midi);
        }
    });
    family::GrStrip strip;
    const int widths[] = { 56, 100, 200, 300 };
    const auto end = juce::Time::getMillisecondCounter() + runMilliseconds / 2;
    for (int k = 0; juce::Time::getMillisecondCounter() < end; ++k, ++pictures)
    {
        const int w = widths[k / 50 % 4];
        strip.draw (w, family::GrStrip::heightFor (w, 112, 1.0f), 1.0f, k / 100 % 2 == 0, p.history);
    }
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (pictures.load(), 10);
}
