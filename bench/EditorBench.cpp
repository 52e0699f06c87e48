// Cost of one editor frame: the panel's tick with a full history and the gain-reduction view's
// paint, both meters' ticks and paints (what repaints every 33 ms), rendered into images by the
// software renderer at scale 1 and 2.

#include "editor/FetAudioProcessorEditor.h"
#include "family/ui/ScalingEditor.h"
#include "processor/FetAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void editorFrame (benchmark::State& state, float scale)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FetAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto* inGain = processor.parameters.getParameter ("inGain");
    inGain->setValueNotifyingHost (inGain->convertTo0to1 (12.0f));

    // Eight seconds of audio so that every history column holds something.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < 48000 * 8 / 512; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.7f * (float) std::sin ((k * 512 + i) * 0.02) * (float) (0.5 + 0.5 * std::sin ((k * 512 + i) * 1.0e-4)));
        processor.processBlock (block, midi);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& shell = dynamic_cast<family::ScalingEditor&> (*editor);
    auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*shell.content);
    shell.setSize (juce::roundToInt (828 * scale), juce::roundToInt (598 * scale));

    for (auto _ : state)
    {
        panel.tick();
        shell.inMeter->tick();
        shell.outMeter->tick();
        for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.grView, shell.inMeter.get(), shell.outMeter.get() })
        {
            auto image = c->createComponentSnapshot (c->getLocalBounds(), false, scale);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }
    }

    processor.editorBeingDeleted (editor.get());
}
} // namespace

BENCHMARK_CAPTURE (editorFrame, scale 1, 1.0f)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (editorFrame, scale 2, 2.0f)->Unit (benchmark::kMillisecond);
