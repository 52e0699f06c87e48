// The aarch64 build sounds as this one does: the same files rendered by the aarch64 host tool
// through the aarch64 VST3 bundle, on an emulated processor (qemu-aarch64), and by this build's
// host tool through this build's bundle, on this processor and on an emulated one without AVX.
// There this build runs its baseline kernels, the same arithmetic as aarch64's, and the two
// renders must be the same bit for bit; against the AVX2 kernels, which fuse multiply-adds, they
// must be within the engine's bound. scripts/test-aarch64.sh names the aarch64 build in
// PX_AARCH64_BUILD; without it there is nothing to compare and the test is skipped.

#include "ChildRun.h"
#include "common/DrumLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace
{
/** The engine's own bound against its per-sample reference: the two builds must be at least as
    close as that. */
constexpr double maxDifference = 1.0e-5;

juce::File scratchFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("aarch64-renders");
}

void writeFloatWav (const juce::File& f, const juce::AudioBuffer<float>& b, double rate)
{
    f.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (f.createOutputStream().release(), rate, (unsigned) b.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** The largest difference between two renders; infinite where their shapes differ or either
    holds something that is not a number. */
double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return INFINITY;
    double most = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i));
            if (! (d <= most))
                most = std::isnan (d) ? INFINITY : d;
        }
    return most;
}

std::vector<std::string> renderCommand (std::vector<std::string> tool, const juce::File& in, const juce::File& out,
                                        const std::vector<std::string>& settings)
{
    tool.insert (tool.end(), { "render", in.getFullPathName().toStdString(), out.getFullPathName().toStdString() });
    tool.insert (tool.end(), settings.begin(), settings.end());
    return tool;
}
} // namespace

TEST (Aarch64, RendersWhatThisBuildRenders)
{
    const char* crossBuild = std::getenv ("PX_AARCH64_BUILD");
    if (crossBuild == nullptr || *crossBuild == '\0')
        GTEST_SKIP() << "PX_AARCH64_BUILD names no aarch64 build (scripts/test-aarch64.sh sets it)";
    const juce::File cross (crossBuild);
    const auto crossTool = cross.getChildFile ("tools/pxhost").getFullPathName().toStdString();
    const auto crossBundle = cross.getChildFile ("PXFetComp_artefacts/Release/VST3/PX FET Comp.vst3").getFullPathName().toStdString();
    ASSERT_TRUE (juce::File (crossBundle).getChildFile ("Contents/aarch64-linux/PX FET Comp.so").existsAsFile()) << crossBundle;

    const struct
    {
        const char* name;
        double rate;
        std::vector<std::string> settings;
    } cases[] = {
        { "defaults", 48000.0, {} },
        { "Drum Bus Glue", 48000.0, { "--preset", "Drum Bus Glue" } },
        { "All, fastest, colour 100, In +12", 48000.0,
          { "--set", "ratio=All", "--set", "attack=20", "--set", "release=50", "--set", "colour=100", "--set", "inGain=12" } },
        { "mix 40, gain match, delta", 48000.0, { "--set", "mix=40", "--set", "gainMatch=on", "--set", "delta=on" } },
        { "44.1 kHz, blocks of 16", 44100.0, { "--set", "ratio=12", "--block", "16" } },
        { "96 kHz, colour 60", 96000.0, { "--set", "colour=60", "--set", "inGain=6" } },
        { "192 kHz, Vocal Leveller", 192000.0, { "--preset", "Vocal Leveller" } },
    };

    const auto folder = scratchFolder();
    folder.createDirectory();
    for (const auto& c : cases)
    {
        const auto in = folder.getChildFile ("loop.wav");
        writeFloatWav (in, drumloop::demoLoop (c.rate), c.rate);
        const auto here = folder.getChildFile ("here.wav"), there = folder.getChildFile ("aarch64.wav");
        const auto baseline = folder.getChildFile ("baseline.wav");

        const auto hereRun = pxtest::runChild (renderCommand ({ PX_HOST_TOOL }, in, here, c.settings), 120.0);
        ASSERT_TRUE (hereRun.succeeded()) << c.name << ": " << hereRun.describe();
        const auto baselineRun = pxtest::runChild (renderCommand ({ "qemu-x86_64", "-cpu", "Nehalem", PX_HOST_TOOL },
                                                                  in, baseline, c.settings), 600.0);
        ASSERT_TRUE (baselineRun.succeeded()) << c.name << ": " << baselineRun.describe();
        auto crossSettings = c.settings;
        crossSettings.insert (crossSettings.end(), { "--plugin", crossBundle });
        const auto thereRun = pxtest::runChild (renderCommand ({ "qemu-aarch64", crossTool }, in, there, crossSettings), 600.0);
        ASSERT_TRUE (thereRun.succeeded()) << c.name << ": " << thereRun.describe();

        const auto hereAudio = readWav (here), thereAudio = readWav (there);
        EXPECT_EQ (thereAudio.getNumSamples(), (int) (c.rate * 4.0)) << c.name;
        const double difference = largestDifference (hereAudio, thereAudio);
        EXPECT_TRUE (difference <= maxDifference) << c.name << ": the renders differ by up to " << difference;
        const double fromBaseline = largestDifference (readWav (baseline), thereAudio);
        EXPECT_TRUE (fromBaseline == 0.0) << c.name << ": the baseline renders differ by up to " << fromBaseline;
        std::cout << c.name << ": largest difference " << difference << " from this processor's, "
                  << fromBaseline << " from the baseline's\n";
    }
}
