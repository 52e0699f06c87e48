// What the open editor costs the process that hosts it, on a window under the X display (run
// under Xvfb): per 33 ms frame of the demo's drum loop, the panel's, meters' and strip's ticks and
// the window's repaint of whatever they asked for, as JUCE's own window does it (software
// renderer, shared-memory blit); and the time from creating the editor to its first full paint.
// Both at scale 1 and 2. CPU time of the whole process; the audio is made with the clock paused.

#include "common/DrumLoop.h"
#include "editor/FetAudioProcessorEditor.h"
#include "family/ui/ScalingEditor.h"
#include "processor/FetAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <optional>

namespace
{
constexpr int blockSamples = 528; // three blocks make one 33 ms frame at 48 kHz
constexpr int stripEvery = 4;     // the strip ticks every 125 ms, one frame in four

/** The plug-in with eight seconds of the drum loop behind it, so that every history column
    holds something, and the loop playing on from there. */
struct Playing
{
    Playing()
    {
        processor.prepareToPlay (48000.0, blockSamples);
        auto* inGain = processor.parameters.getParameter ("inGain");
        inGain->setValueNotifyingHost (inGain->convertTo0to1 (4.0f));
        while (position < 48000 * 8)
            play (blockSamples);
    }

    void play (int samples)
    {
        for (int done = 0; done < samples; done += blockSamples)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSamples; ++i)
                    block.setSample (ch, i, loop.getSample (ch, (position + i) % loop.getNumSamples()));
            position += blockSamples;
            processor.processBlock (block, midi);
        }
    }

    juce::AudioBuffer<float> loop = drumloop::demoLoop (48000.0);
    juce::AudioBuffer<float> block { 2, blockSamples };
    juce::MidiBuffer midi;
    int position = 0;
    FetAudioProcessor processor;
};

/** The editor in a window of its own at the given scale. */
struct Window
{
    Window (FetAudioProcessor& p, float scale) : processor (p), editor (p.createEditorIfNeeded())
    {
        // Without a window manager some of the window's properties are refused; a host's own
        // error handler lets that pass, as this one does.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        editor->setSize (juce::roundToInt (828 * scale), juce::roundToInt (598 * scale));
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~Window()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    /** Paints what was asked for, now. */
    void paint() const
    {
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    /** Lets the display's answers in (the window paints again only once the last picture has
        reached the display). */
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

    family::ScalingEditor& shell() const { return dynamic_cast<family::ScalingEditor&> (*editor); }
    FetAudioProcessorEditor& panel() const { return dynamic_cast<FetAudioProcessorEditor&> (*shell().content); }

    FetAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void editorFrame (benchmark::State& state, float scale)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Playing playing;
    Window window (playing.processor, scale);
    window.editor->repaint();
    window.paint();
    Window::settle();
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        playing.play (3 * blockSamples);
        state.ResumeTiming();
        window.panel().tick();
        window.shell().inMeter->tick();
        window.shell().outMeter->tick();
        if (++frame % stripEvery == 0)
            window.shell().strip->tick();
        window.paint();
        Window::settle();
    }
}

void editorOpenToFirstPaint (benchmark::State& state, float scale)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Playing playing;
    for (auto _ : state)
    {
        std::optional<Window> window;
        window.emplace (playing.processor, scale);
        window->editor->repaint();
        window->paint();
        state.PauseTiming();
        Window::settle();
        window.reset();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK_CAPTURE (editorFrame, scale 1, 1.0f)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (editorFrame, scale 2, 2.0f)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE (editorOpenToFirstPaint, scale 1, 1.0f)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (editorOpenToFirstPaint, scale 2, 2.0f)->Unit (benchmark::kMillisecond)->UseRealTime();
