// The host tool answers bad input with a message and a non-zero exit, never a crash; what it
// renders and prints is what the README shows.

#include "ChildRun.h"
#include "HostFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// The tool's path goes in as the first word of the command, with the arguments after it. The
// default is the host tool; the plot test passes the other tool's path.
pxtest::ChildRun runTool (const juce::StringArray& args, const char* tool = PX_HOST_TOOL)
{
    std::vector<std::string> command { tool };
    for (const auto& a : args)
        command.push_back (a.toStdString());
    return pxtest::runChild (command, 120.0);
}

/** A file in this run's own scratch folder (HOME is a fresh folder for every run). */
juce::File scratch (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("pxhost-tests").getChildFile (name);
}

// Writes one second of the same sine, peak 0.5, to every channel. The length is (int) rate frames,
// which the render test relies on when it compares lengths. The step is 0.05 radians a sample, so
// the pitch follows the rate: about 382 Hz at 48000, 351 Hz at 44100.
void writeTone (const juce::File& f, int channels, double rate, int bits)
{
    f.getParentDirectory().createDirectory();
    // A JUCE file output stream opens an existing file at its end, so without this a second tone
    // of the same name would land behind the first. The render test reuses "in.wav" in each pass.
    f.deleteFile();
    juce::AudioBuffer<float> b (channels, (int) rate);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i));
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destructor, at the end of this function,
    // completes the WAV header and closes the file, so the tool can read it once this returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (f.createOutputStream().release(), rate, (unsigned) channels, bits, {}, 0));
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}
} // namespace

TEST (HostTool, BadInputGetsAMessageAndAFailingExit)
{
    const auto tone = scratch ("tone.wav");
    // Has to come before the junk file is written, since it also creates the scratch folder. The
    // tone itself is valid, so the cases that use it can fail only on their --set.
    writeTone (tone, 2, 48000.0, 24);
    const auto junk = scratch ("junk.wav");
    junk.replaceWithText ("this is not audio");
    const auto out = scratch ("out.wav").getFullPathName();

    const struct { const char* name; juce::StringArray args; const char* says; } cases[] = {
        { "missing file", { "render", scratch ("absent.wav").getFullPathName(), out }, "no such file" },
        { "unreadable WAV", { "render", junk.getFullPathName(), out }, "not a readable audio file" },
        { "unknown ID", { "render", tone.getFullPathName(), out, "--set", "loudness=3" }, "unknown parameter ID" },
        { "out of range", { "render", tone.getFullPathName(), out, "--set", "inGain=40" }, "outside" },
        { "not a number", { "render", tone.getFullPathName(), out, "--set", "attack=fast" }, "not a number" },
        { "bad choice", { "render", tone.getFullPathName(), out, "--set", "ratio=3" }, "not one of" },
        { "missing state", { "state", "load", scratch ("absent.bin").getFullPathName() }, "cannot read" },
        { "no command", {}, "usage" },
    };
    for (const auto& c : cases)
    {
        const auto r = runTool (c.args);
        EXPECT_TRUE (r.failedCleanly()) << c.name << ": " << r.describe();
        EXPECT_NE (r.output.find (c.says), std::string::npos) << c.name << ": " << r.output;
    }
}

TEST (HostTool, RendersMonoAndStereoFilesAtTheirRateAndDepth)
{
    // Each pass differs from the one before in rate and depth, so a "rendered.wav" left over from
    // the previous pass could not satisfy the checks below.
    const struct { int channels; double rate; int bits; } cases[] = { { 1, 44100.0, 16 }, { 2, 48000.0, 24 }, { 2, 96000.0, 32 } };
    for (const auto& c : cases)
    {
        const auto in = scratch ("in.wav");
        const auto out = scratch ("rendered.wav");
        writeTone (in, c.channels, c.rate, c.bits);
        const auto r = runTool ({ "render", in.getFullPathName(), out.getFullPathName(), "--set", "ratio=All", "--set", "inGain=6" });
        ASSERT_TRUE (r.succeeded()) << r.describe();

        juce::WavAudioFormat wav;
        // The reader owns the released stream; the true has JUCE delete it even if no reader can
        // be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        // The render is exactly as long as its input, for example 44100 frames in the first case:
        // no tail added, nothing cut.
        EXPECT_EQ (reader->lengthInSamples, (juce::int64) c.rate);
    }
}

TEST (HostTool, TheReadmesDemoFiguresAreWhatTheDemoPrints)
{
    // The README shows the demo's table as an indented block between two comments.
    juce::StringArray readme;
    readme.addLines (juce::File (PX_README).loadFileAsString());
    juce::StringArray shown;
    bool inside = false;
    for (const auto& line : readme)
    {
        // The two marker lines only switch the flag and are not collected. A line between them
        // loses its first four spaces; one without four spaces in a row becomes an empty entry but
        // still counts towards the five.
        if (line.startsWith ("<!-- The demo's figures"))
            inside = true;
        else if (line.startsWith ("<!-- End of the demo's figures"))
            inside = false;
        else if (inside)
            shown.add (line.fromFirstOccurrenceOf ("    ", false, false));
    }
    ASSERT_EQ (shown.size(), 5) << "the README's demo block is missing or has another shape";

    const auto r = runTool ({ "demo", scratch ("demo").getFullPathName() });
    ASSERT_TRUE (r.succeeded()) << r.describe();
    juce::StringArray printed;
    printed.addLines (juce::String (r.output));
    // The demo may print more than the README shows; only its first five lines are compared, so
    // the table has to open the output.
    ASSERT_GE (printed.size(), shown.size()) << r.output;
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ (shown[i].trimEnd().toStdString(), printed[i].trimEnd().toStdString()) << "README line " << i + 1 << " of the demo's block";
}

TEST (HostTool, StateSaveAndLoad)
{
    const auto file = scratch ("state.bin");
    auto r = runTool ({ "state", "save", file.getFullPathName(), "--set", "attack=500" });
    ASSERT_TRUE (r.succeeded()) << r.describe();
    // This second run gets no --set, so the 500 it prints has to come from the saved file.
    r = runTool ({ "state", "load", file.getFullPathName() });
    ASSERT_TRUE (r.succeeded()) << r.describe();
    EXPECT_NE (r.output.find ("value 500"), std::string::npos) << r.output;
}

TEST (PlotTool, DrawsTheManualsPlotsFromRendersThroughTheBundle)
{
    const auto dir = scratch ("plots");
    // Images left by an earlier run must not pass for this one's, and the tool has to create the
    // folder itself.
    dir.deleteRecursively();
    const auto r = runTool ({ dir.getFullPathName() }, PX_PLOTS_TOOL);
    ASSERT_TRUE (r.succeeded()) << r.describe();

    for (const char* name : { "static-curve.png", "gain-reduction.png", "colour-spectrum.png" })
    {
        // A missing or unreadable file gives a null image of width and height 0, so it fails the
        // size checks instead of crashing.
        const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile (name));
        EXPECT_EQ (image.getWidth(), 900) << name;
        EXPECT_EQ (image.getHeight(), 520) << name;
    }

    // The figures behind the plots: at 0 dBFS, 18 dB over the threshold, ratio 4 leaves
    // 18 / 4 = 4.5 dB; the long burst is released more slowly than the short one.
    const auto wordsAfter = [&] (const char* label) {
        // Takes the rest of the line after the label's first occurrence and splits it at
        // whitespace. Padding between columns yields empty tokens, removed below so that the
        // indices hold. A label that isn't found gives an empty list, which the size assertions
        // catch before any word is read.
        auto words = juce::StringArray::fromTokens (juce::String (r.output).fromFirstOccurrenceOf (label, false, false)
                                                        .upToFirstOccurrenceOf ("\n", false, false), false);
        words.removeEmptyStrings();
        return words;
    };
    const auto ratio4 = wordsAfter ("ratio 4 ");
    ASSERT_EQ (ratio4.size(), 4) << r.output;
    // The fourth word is the gain change: -18 + 4.5 = -13.5 dB, accepted from -14 to -13.
    EXPECT_NEAR (ratio4[3].getDoubleValue(), -18.0 + 4.5, 0.5);
    const auto fast = wordsAfter ("release 50 ms");
    ASSERT_EQ (fast.size(), 5) << r.output; // "157 ms / 344 ms"
    // Words 0 and 3 are the two times, short burst first. With 157 and 344 the limit is 1.5 * 157
    // = 235.5, which 344 clears.
    EXPECT_GT (fast[3].getDoubleValue(), 1.5 * fast[0].getDoubleValue());
}
