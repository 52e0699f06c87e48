// snapshot: opens the plug-in's editor in process, optionally sets parameters, theme and scale,
// feeds the demo's drum loop (a full display of history, then audio while its timers run), and
// writes what the user sees as a PNG.
// Usage: snapshot OUT.png [--theme light|dark] [--scale S] [--set ID=VALUE]... [--ms N | --ticks N]
// [--strip WIDTHxMAXHEIGHT]
// --strip draws the inline display a host shows in its mixer strip instead of the editor, at the
// width and the largest height the host asks for.
// --ticks N replaces the real-time run by N ticks driven by hand, each after 33 ms of audio and
// each followed by a paint, so that two builds draw the same picture and can be compared pixel
// for pixel.
// snapshot --compare A.png B.png [MAP.png] prints how many pixels differ, by how much at most (in
// 8-bit channel steps) and where, and can draw a map of them; it exits with 1 when the pictures
// differ in size.
// Preference files are read and written in a scratch folder, never the user's own.

#include "common/DrumLoop.h"
#include "editor/FetAudioProcessorEditor.h"
#include "family/ui/GrStrip.h"
#include "family/ui/ScalingEditor.h"
#include "processor/FetAudioProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
constexpr double historySeconds = 8.2; // the display shows the last eight
} // namespace

namespace
{
int comparePictures (const juce::File& a, const juce::File& b, const juce::File& differences)
{
    const auto first = juce::ImageFileFormat::loadFrom (a), second = juce::ImageFileFormat::loadFrom (b);
    if (! first.isValid() || ! second.isValid() || first.getBounds() != second.getBounds())
    {
        std::cerr << "snapshot: cannot compare " << a.getFileName() << " with " << b.getFileName() << "\n";
        return 1;
    }
    int differing = 0, largest = 0;
    juce::Point<int> worst;
    juce::Rectangle<int> where;
    juce::Image map (juce::Image::RGB, first.getWidth(), first.getHeight(), true);
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            const auto p = first.getPixelAt (x, y), q = second.getPixelAt (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            if (d > 0)
            {
                ++differing;
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }
            if (d > largest)
            {
                largest = d;
                worst = { x, y };
            }
            map.setPixelAt (x, y, d > 0 ? juce::Colour ((juce::uint8) std::min (255, 64 + 4 * d), 0, 0) : p.withMultipliedBrightness (0.3f));
        }
    std::cout << a.getFileName() << ": " << differing << " of " << first.getWidth() * first.getHeight()
              << " pixels differ, by at most " << largest;
    if (largest > 0)
        std::cout << " (at " << worst.x << "," << worst.y << ")";
    if (differing > 0)
        std::cout << ", within " << where.toString();
    std::cout << "\n";
    if (differences != juce::File())
    {
        differences.deleteFile();
        juce::PNGImageFormat png;
        if (auto stream = differences.createOutputStream())
            png.writeImageToStream (map, *stream);
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if ((argc == 4 || argc == 5) && juce::String (argv[1]) == "--compare")
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return comparePictures (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]),
                                argc == 5 ? cwd.getChildFile (argv[4]) : juce::File());
    }

    const auto home = juce::File::createTempFile ("px-snapshot-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String out, theme = "light", strip;
    double scale = 1.0;
    int ms = 400, ticks = 0;
    juce::StringArray sets;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (a == "--theme") theme = next();
        else if (a == "--scale") scale = next().getDoubleValue();
        else if (a == "--set") sets.add (next());
        else if (a == "--ms") ms = next().getIntValue();
        else if (a == "--ticks") ticks = next().getIntValue();
        else if (a == "--strip") strip = next();
        else out = a;
    }
    if (out.isEmpty() || (theme != "light" && theme != "dark") || scale < 0.7 || scale > 2.5)
    {
        std::cerr << "usage: snapshot OUT.png [--theme light|dark] [--scale 0.7..2.5] [--set ID=VALUE]... [--ms N | --ticks N]"
                     " [--strip WIDTHxMAXHEIGHT]\n";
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
    constexpr int blockSamples = 528; // three blocks make one 33 ms tick at 48 kHz
    juce::AudioBuffer<float> block (2, blockSamples);
    juce::MidiBuffer midi;
    int n = 0;
    const auto nextBlock = [&] {
        for (int i = 0; i < blockSamples; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, loop.getSample (ch, n % loop.getNumSamples()));
        processor.processBlock (block, midi);
    };
    while (n < (int) (historySeconds * 48000.0))
        nextBlock();
    auto& shell = dynamic_cast<family::ScalingEditor&> (*editor);
    for (int t = 0; t < ticks; ++t)
    {
        for (int b = 0; b < 3; ++b)
            nextBlock();
        dynamic_cast<FetAudioProcessorEditor&> (*shell.content).tick();
        shell.inMeter->tick();
        shell.outMeter->tick();
        shell.strip->tick();
        editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (ticks > 0 ? 0 : ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        nextBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    if (strip.isNotEmpty())
    {
        const int width = strip.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        const int height = family::GrStrip::heightFor (width, strip.fromFirstOccurrenceOf ("x", false, false).getIntValue(), (float) scale);
        family::GrStrip picture;
        image = picture.draw (std::max (width, 1), std::max (height, 1), (float) scale, theme == "dark", processor.history).createCopy();
    }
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
