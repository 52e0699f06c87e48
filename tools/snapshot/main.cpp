// snapshot: opens the plug-in's editor in process, optionally sets parameters, theme and scale,
// feeds the demo's drum loop (a full display of history, then audio while its timers run), and
// writes what the user sees as a PNG.
// Usage: snapshot OUT.png [--theme light|dark] [--scale S] [--set ID=VALUE]... [--ms N]
// Preference files are read and written in a scratch folder, never the user's own.

#include "common/DrumLoop.h"
#include "processor/FetAudioProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr double historySeconds = 8.2; // the display shows the last eight
} // namespace

int main (int argc, char* argv[])
{
    const auto home = juce::File::createTempFile ("px-snapshot-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String out, theme = "light";
    double scale = 1.0;
    int ms = 400;
    juce::StringArray sets;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (a == "--theme") theme = next();
        else if (a == "--scale") scale = next().getDoubleValue();
        else if (a == "--set") sets.add (next());
        else if (a == "--ms") ms = next().getIntValue();
        else out = a;
    }
    if (out.isEmpty() || (theme != "light" && theme != "dark") || scale < 0.7 || scale > 2.5)
    {
        std::cerr << "usage: snapshot OUT.png [--theme light|dark] [--scale 0.7..2.5] [--set ID=VALUE]... [--ms N]\n";
        return 2;
    }

    FetAudioProcessor processor;
    for (const auto& s : sets)
    {
        auto* p = processor.parameters.getParameter (s.upToFirstOccurrenceOf ("=", false, false));
        if (p == nullptr)
        {
            std::cerr << "snapshot: unknown parameter in " << s << "\n";
            return 1;
        }
        p->setValueNotifyingHost (p->convertTo0to1 (s.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }
    processor.parameters.state.setProperty ("darkMode", theme == "dark", nullptr);
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize ((int) std::lround (828 * scale), (int) std::lround (598 * scale));

    // The demo's drum loop, over and over: first the display's eight seconds of history at once,
    // then audio while the timers tick, as in a host.
    const auto loop = drumloop::demoLoop (48000.0);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int n = 0;
    const auto nextBlock = [&] {
        for (int i = 0; i < 512; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, loop.getSample (ch, n % loop.getNumSamples()));
        processor.processBlock (block, midi);
    };
    while (n < (int) (historySeconds * 48000.0))
        nextBlock();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        nextBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (out));
    file.deleteFile();
    juce::PNGImageFormat png;
    auto stream = file.createOutputStream();
    if (stream == nullptr || ! png.writeImageToStream (image, *stream))
    {
        std::cerr << "snapshot: cannot write " << out << "\n";
        return 1;
    }
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    home.deleteRecursively();
    std::cout << "wrote " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
