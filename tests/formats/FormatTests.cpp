// The built formats in hosts that are not our code: the lilv tools and a lilv host for the LV2
// bundle, Ardour's VST3 scanner and its headless session tool for both plug-in formats, and the
// Standalone application under the virtual display. Plain C++: none of JUCE or of the plug-in.

#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include "BypassFade.h"
#include "FormatRun.h"
#include "Lv2StateText.h"
#include "WavFiles.h"
#include "Worst.h"

namespace fs = std::filesystem;

using namespace pxformats;

namespace
{
bool contains (const std::string& text, const std::string& pattern)
{
    return std::regex_search (text, std::regex (pattern));
}

double numberAfter (const std::string& text, const std::string& label)
{
    std::smatch m;
    if (! std::regex_search (text, m, std::regex (label + ": (-?(?:[0-9.]+|inf))")))
        return NAN;
    return std::stod (m[1]);
}

/** The latency a px_lv2host render reports ("latency: N"), or -1. */
int reportedLatency (const std::string& output)
{
    const auto at = output.find ("latency: ");
    return at == std::string::npos ? -1 : std::atoi (output.c_str() + at + 9);
}

/** The interleaved samples of `wav` `frames` later, silence before. */
std::vector<float> delayedSamples (const Wav& wav, int frames)
{
    std::vector<float> out (wav.samples.size(), 0.0f);
    const size_t shift = (size_t) frames * (size_t) wav.channels;
    for (size_t i = shift; i < out.size(); ++i)
        out[i] = wav.samples[i - shift];
    return out;
}

class Formats : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fs::remove_all (scratch);
        fs::create_directories (scratch / "home");
        // A drum loop made by our host tool is the programme material for every render, in
        // floating point after a second of silence: a new plug-in takes its settings with the
        // first block in LV2 and before it in VST3, and both have settled by the first beat.
        ASSERT_EQ (run (quoted (PX_HOST_TOOL) + " demo " + quoted (scratch)).status, 0);
        auto loop = readWav (scratch / "demo-drums.wav");
        ASSERT_EQ (loop.channels, 2);
        loop.samples.insert (loop.samples.begin(), 2 * 48000, 0.0f);
        writeFloatWav (drums(), loop);
    }

    static fs::path drums() { return scratch / "drums.wav"; }

    /** Plays the dummy backend's sine through the plug-in in an Ardour session and checks the
        levels every format shares; returns what the session script printed. */
    static std::string playInArdour (const std::string& format)
    {
        const auto session = scratch / ("session-" + format);
        fs::remove_all (session);
        const auto play = run ("env PX_FORMAT=" + format + " PX_SESSION=" + quoted (session)
                               + " PX_PRESET='Bass Under Kick' timeout 120 ardour7-lua " + quoted (PX_ARDOUR_SCRIPT));
        EXPECT_TRUE (contains (play.output, "\ndone\n")) << play.output;
        EXPECT_TRUE (contains (play.output, "found: PX FET Comp by Pelmora Audio"));
        const double off = numberAfter (play.output, "level deactivated");
        EXPECT_NEAR (off, -18.0, 0.5) << "the dummy backend's sine";
        // At its defaults the plug-in takes 6 dB off on the way in and compresses nothing here.
        EXPECT_NEAR (numberAfter (play.output, "level default"), off - 6.0, 1.0);
        for (const auto& preset : factoryPresets)
            EXPECT_TRUE (contains (play.output, std::string ("\npreset: ") + preset.name + "\n")) << preset.name;
        return play.output;
    }

    /** Installs the VST3 bundle and its presets in the scratch home as scripts/main.sh does, and
        runs Ardour's scanner on it; returns what the scanner printed. */
    static pxformats::Run installVst3ForArdour()
    {
        const auto home = scratch / "home";
        fs::remove_all (home / ".vst3");
        fs::remove_all (home / ".cache" / "ardour7");
        fs::create_directories (home / ".vst3");
        const auto presets = home / ".vst3" / "presets" / "Pelmora Audio" / "PX FET Comp";
        fs::create_directories (presets);
        for (const auto& file : fs::directory_iterator (PX_VST3_PRESETS))
            fs::copy_file (file.path(), presets / file.path().filename());
        // Ardour trusts its scan cache only for a bundle older than the cache; the copy is dated
        // back, as an installed bundle would be.
        if (run ("cp -R " + quoted (vst3Bundle) + " " + quoted (home / ".vst3") + " && find "
                 + quoted (home / ".vst3") + " -exec touch -d '-1 hour' {} +").status != 0)
            return { -1, "could not install the bundle" };
        return run ("env LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -v -f "
                    + quoted (home / ".vst3" / vst3Bundle.filename()));
    }
};
} // namespace

TEST_F (Formats, LilvToolsFindAndDescribeTheLv2Bundle)
{
    const auto list = run ("lv2ls");
    EXPECT_TRUE (contains (list.output, pluginUri)) << list.output;

    const auto info = run ("lv2info " + pluginUri);
    ASSERT_EQ (info.status, 0) << info.output;
    EXPECT_TRUE (contains (info.output, "Name: +PX FET Comp\n")) << info.output;
    EXPECT_TRUE (contains (info.output, "Author: +Pelmora Audio\n"));
    EXPECT_FALSE (contains (info.output, "Author Email"));
    std::smatch presets;
    ASSERT_TRUE (std::regex_search (info.output, presets, std::regex ("Presets: *\n((?:[ \t]+[^\n]*\n)*)")));
    std::string listed = presets[1];
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (contains (listed, std::string ("\n?[ \t]+") + preset.name + "\n")) << preset.name;
    EXPECT_EQ (std::count (listed.begin(), listed.end(), '\n'), (long) std::size (factoryPresets)) << listed;
    for (const char* feature : { "urid#map", "options#options", "buf-size#boundedBlockLength" })
        EXPECT_TRUE (contains (info.output, feature)) << feature;
    for (const char* port : { "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (contains (info.output, std::string ("Symbol: +") + port + "\n")) << port;

    // The parameters are control input ports, read through lilv with their ranges, units and
    // kinds: switches toggled, the ratio an integer menu whose values are the choice indices the
    // plug-in accepts. None is declared a patch property as well, which hosts would show twice.
    const auto ours = run (quoted (PX_LV2_HOST) + " info " + pluginUri);
    ASSERT_EQ (ours.status, 0) << ours.output;
    for (const char* port : { "attack 20 .. 800 µs", "release 50 .. 1100 ms",
                              "ratio 0 .. 4 \\[4=0 8=1 12=2 20=3 All=4\\] integer enumeration", "colour 0 .. 100 pc",
                              "mix 0 .. 100 pc", "inGain -24 .. 24 db", "outGain -24 .. 24 db", "gainMatch 0 .. 1 toggled",
                              "bypass 0 .. 1 toggled", "scFilter 20 .. 1000 hz", "scListen 0 .. 1 toggled",
                              "delta 0 .. 1 toggled" })
    {
        EXPECT_TRUE (contains (ours.output, std::string ("\nparameter: ") + port + "\n")) << port << "\n" << ours.output;
        const std::string symbol (port, std::strchr (port, ' '));
        EXPECT_TRUE (contains (info.output, "Symbol: +" + symbol + "\n")) << symbol;
    }
    EXPECT_FALSE (contains (readText (lv2Folder / "PX FET Comp.lv2" / "dsp.ttl"), "patch:(writable|readable)"));
    const auto lines = [&] (const std::string& pattern) {
        const std::regex re (pattern);
        return std::distance (std::sregex_iterator (ours.output.begin(), ours.output.end(), re), std::sregex_iterator());
    };
    EXPECT_EQ (lines ("\nparameter: "), 12);
    EXPECT_EQ (lines ("\npreset: "), (long) std::size (factoryPresets));

    // The plug-in chooses the lengths it runs, so a host need not give the largest block length:
    // it is a supported option, and a host that gives no options at all plays as one that does.
    EXPECT_TRUE (contains (ours.output, "\nsupported option: http://lv2plug.in/ns/ext/buf-size#maxBlockLength\n"));
    EXPECT_FALSE (contains (ours.output, "required option: "));
    EXPECT_TRUE (contains (ours.output, "\nlicense: http://spdx.org/licenses/GPL-3.0-or-later\n"));
    EXPECT_TRUE (contains (ours.output, "\ndescription: PX FET Comp is a single-band compressor [^\n]+ bypass\\.\n")) << ours.output;
    const auto given = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                            + quoted (scratch / "options-given.wav"));
    ASSERT_EQ (given.status, 0) << given.output;
    for (const char* style : { "no-options", "empty-options" })
    {
        const auto played = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                                 + quoted (scratch / "options-none.wav") + " --host " + style);
        ASSERT_EQ (played.status, 0) << style << ": " << played.output;
        EXPECT_EQ (readWav (scratch / "options-none.wav").samples, readWav (scratch / "options-given.wav").samples) << style;
    }

    // Hosts, which know LV2's own classes, file it as a compressor; Debian's validator finds
    // nothing wrong with it.
    const auto classed = run ("env LV2_PATH=" + quoted (lv2Folder) + ":/usr/lib/lv2 lv2info " + pluginUri);
    EXPECT_TRUE (contains (classed.output, "\n\tClass: +Compressor Plugin\n")) << classed.output;
    // The validator's script splits its arguments at spaces, and the bundle's name has them: it
    // reads copies of the files from a folder whose path has none.
    const auto copies = scratch / "validated-ttl";
    fs::remove_all (copies);
    fs::create_directories (copies);
    std::string files;
    for (const char* ttl : { "manifest.ttl", "dsp.ttl", "ui.ttl", "presets.ttl" })
    {
        fs::copy_file (lv2Folder / "PX FET Comp.lv2" / ttl, copies / ttl);
        files += " " + quoted (copies / ttl);
    }
    ASSERT_EQ (copies.string().find (' '), std::string::npos) << "the scratch folder's path has a space";
    const auto validated = run ("lv2_validate" + files);
    EXPECT_TRUE (contains (validated.output, "Found 0 errors")) << validated.output;
    EXPECT_EQ (validated.output.find ("Skipping file " + copies.string()), std::string::npos) << validated.output;
}

TEST_F (Formats, Lv2SurvivesEveryWayTheStandardLetsAHostConnectIt)
{
    // Each host behaviour renders exactly what a plain host renders with the same blocks: no
    // crash, no output left unwritten (the host fills outputs with NaN before every run), no
    // setting taken from a port that holds no number.
    const struct { const char* name; std::string host; int plainBlock; std::string plainSettings; } cases[] = {
        { "optional ports never connected", "--host unconnected", 512 },
        { "fresh buffers every block, sidechain connected every other block", "--host reconnect", 512 },
        { "a run of zero samples before every block", "--host zero-runs", 512 },
        { "all of them at once", "--host unconnected --host reconnect --host zero-runs", 512 },
        { "runs longer than the announced largest block", "--announce 128", 128 },
        { "played through, deactivated and activated again", "--host restarted", 512 },
        { "parameter ports holding no number (left at their defaults), or an infinity (clamped)",
          "--set attack=nan --set release=inf", 512, " --set release=1100" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto plainOut = scratch / "lv2-plain.wav", hostOut = scratch / "lv2-host.wav";
        const std::string settings = " --set inGain=12 --set colour=60 --set gainMatch=1";
        const auto plain = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                                + quoted (plainOut) + " --block " + std::to_string (c.plainBlock) + settings + c.plainSettings);
        ASSERT_EQ (plain.status, 0) << plain.output;
        const auto host = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                               + quoted (hostOut) + " --block 512 " + c.host + settings);
        ASSERT_EQ (host.status, 0) << host.output;

        const auto a = readWav (plainOut), b = readWav (hostOut);
        ASSERT_EQ (a.samples.size(), b.samples.size());
        ASSERT_FALSE (a.samples.empty());
        size_t differing = 0;
        for (size_t i = 0; i < a.samples.size(); ++i)
            differing += ! (std::abs (a.samples[i] - b.samples[i]) <= 0.0f);
        EXPECT_EQ (differing, 0u) << "samples that differ from the plain host's render, or are not numbers";
    }
}

TEST_F (Formats, Lv2BypassesByItsOwnSwitchAndByTheHosts)
{
    // The loop starts with two seconds of silence, longer than the 8 ms cross-fade: bypassed
    // from the first block, the output is the input bit for bit, as late as the plug-in reports
    // on its latency port (the colour's oversampling: 4 samples at 48 kHz).
    const auto dry = readWav (drums());
    ASSERT_FALSE (dry.samples.empty());
    const struct { const char* name; std::string options; } cases[] = {
        { "the plug-in's bypass property", "--set bypass=1" },
        { "the host's enable port off", "--host disabled" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = scratch / "lv2-bypassed.wav";
        const auto render = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " " + quoted (out)
                                 + " --block 512 --set inGain=12 " + c.options);
        ASSERT_EQ (render.status, 0) << render.output;
        EXPECT_EQ (reportedLatency (render.output), 4);
        const auto wet = readWav (out);
        ASSERT_EQ (wet.samples.size(), dry.samples.size());
        const auto delayed = delayedSamples (dry, reportedLatency (render.output));
        size_t differing = 0;
        for (size_t i = 0; i < wet.samples.size(); ++i)
            differing += ! (wet.samples[i] == delayed[i]);
        EXPECT_EQ (differing, 0u) << "samples that differ from the input";
    }
}

TEST_F (Formats, Lv2RunsOfAnyLengthPlayAsBlocksOf512)
{
    // One run of 200,000 samples, announced as the largest (an offline render) or longer than
    // the 4096 announced: the output is that of runs of 512, bypassed exactly the input.
    const auto dry = readWav (drums());
    ASSERT_FALSE (dry.samples.empty());
    const struct { const char* name; std::string settings; double bound; } settingsCases[] = {
        { "defaults", "", 1.0e-4 },
        { "bypassed", "--set bypass=1", 0.0 },
        { "coloured parallel", "--set inGain=10 --set colour=100 --set mix=50", 1.0e-4 },
    };
    const struct { const char* name; std::string blocks; } runs[] = {
        { "announced", "--block 200000" },
        { "longer than announced", "--block 200000 --announce 4096" },
    };
    for (const auto& c : settingsCases)
    {
        const auto reference = scratch / "lv2-512.wav";
        const auto short512 = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                                   + quoted (reference) + " --block 512 " + c.settings);
        ASSERT_EQ (short512.status, 0) << short512.output;
        const auto expected = readWav (reference);
        for (const auto& r : runs)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + r.name);
            const auto out = scratch / "lv2-long.wav";
            const auto render = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " "
                                     + quoted (out) + " " + r.blocks + " " + c.settings);
            ASSERT_EQ (render.status, 0) << render.output;
            const auto got = readWav (out);
            ASSERT_EQ (got.samples.size(), expected.samples.size());
            const auto delayed = delayedSamples (dry, reportedLatency (render.output));
            double worst = 0, fromInput = 0;
            for (size_t i = 0; i < got.samples.size(); ++i)
            {
                worst = pxtest::worse (worst, (double) std::abs (got.samples[i] - expected.samples[i]));
                fromInput = pxtest::worse (fromInput, (double) std::abs (got.samples[i] - delayed[i]));
            }
            EXPECT_LE (worst, c.bound) << "largest difference from runs of 512";
            if (c.bound == 0.0)
                EXPECT_EQ (fromInput, 0.0) << "bypassed: the input, a latency later";
        }
    }
}

TEST_F (Formats, Lv2EnablePortSwitchedWhilePlayingCrossFadesBothWays)
{
    // The host's enable port off at a third of a compressed tone and on again at two thirds.
    Wav tone;
    tone.channels = 2;
    const size_t frames = 3 * 48000;
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.samples.push_back (0.5f * (float) std::sin (2 * M_PI * 100.0 * (double) i / 48000.0 + ch));
    const auto in = scratch / "tone.wav", out = scratch / "tone-toggled.wav";
    writeFloatWav (in, tone);
    const auto render = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (in) + " " + quoted (out)
                             + " --block 512 --set inGain=12 --host toggled");
    ASSERT_EQ (render.status, 0) << render.output;
    const auto got = readWav (out);
    ASSERT_EQ (got.samples.size(), tone.samples.size());
    const auto delayed = delayedSamples (tone, reportedLatency (render.output)); // what bypassing gives
    std::vector<float> left, dry;
    for (size_t i = 0; i < frames; ++i)
        left.push_back (got.samples[2 * i]), dry.push_back (delayed[2 * i]);
    // The host switches at the first block boundary past each third.
    const auto boundary = [] (size_t at) { return (at + 511) / 512 * 512; };
    for (const auto& [at, switchedOn] : { std::pair { boundary (frames / 3), true }, std::pair { boundary (2 * frames / 3), false } })
    {
        const auto fade = pxtest::measureBypassFade (left, dry, at, switchedOn);
        EXPECT_TRUE (fade.clickFree()) << (switchedOn ? "off: " : "on: ") << fade.largestStep
                                                             << " against the signal's " << fade.signalsOwnStep;
        if (switchedOn)
            EXPECT_NEAR ((double) (fade.settledAt - at), 0.008 * 48000, 2.0) << "the input exactly, from";
        else
            EXPECT_EQ (fade.settledAt, at) << "processed from the first sample on";
    }
}

TEST_F (Formats, EveryLv2PresetPlaysTheTablesValues)
{
    // Each LV2 preset, applied by lilv, renders exactly what the VST3 bundle renders with the
    // preset table's values set one by one.
    const auto dry = readWav (drums());
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        std::string settings;
        for (size_t i = 0; i < std::size (presetParameterIds); ++i)
            settings += " --set " + presetSetting (preset, i);
        const auto lv2Out = scratch / "lv2-preset.wav", vst3Out = scratch / "vst3-preset.wav";
        const auto lv2 = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " " + quoted (lv2Out)
                              + " --block 512 --preset '" + preset.name + "'");
        ASSERT_EQ (lv2.status, 0) << lv2.output;
        const auto vst3 = run (quoted (PX_HOST_TOOL) + " render " + quoted (drums()) + " " + quoted (vst3Out)
                               + " --block 512 --plugin " + quoted (vst3Bundle) + settings);
        ASSERT_EQ (vst3.status, 0) << vst3.output;

        const auto a = readWav (lv2Out), b = readWav (vst3Out);
        ASSERT_EQ (a.samples.size(), dry.samples.size());
        ASSERT_EQ (b.samples.size(), dry.samples.size());
        double worst = 0;
        for (size_t i = 0; i < a.samples.size(); ++i)
            worst = pxtest::worse (worst, (double) std::abs (a.samples[i] - b.samples[i]));
        EXPECT_LE (worst, 1.0e-6) << "largest difference";
    }
}


TEST_F (Formats, ArdourScansAndPlaysTheVst3Bundle)
{
    const auto scan = installVst3ForArdour();
    ASSERT_EQ (scan.status, 0) << scan.output;
    EXPECT_TRUE (contains (scan.output, "name=\"PX FET Comp\" vendor=\"Pelmora Audio\" category=\"Fx\" version=\"1.2.9\"")) << scan.output;
    EXPECT_TRUE (contains (scan.output, "n_inputs=\"2\" n_outputs=\"2\" n_aux_inputs=\"2\""));

    const auto play = playInArdour ("VST3");
    EXPECT_NEAR (numberAfter (play, "level in -24 colour 0"), numberAfter (play, "level deactivated") - 24.0, 0.1);
}

TEST_F (Formats, ArdourPlaysTheLv2BundleAndAppliesAPreset)
{
    const auto play = playInArdour ("LV2");
    EXPECT_TRUE (contains (play, "preset applied: Bass Under Kick\n")) << play;
    // In 0 dB, ratio 8: a sine at the threshold loses the knee's 0.44 dB and a little to the
    // colour, not the default In's 6 dB.
    EXPECT_NEAR (numberAfter (play, "level preset"), numberAfter (play, "level deactivated") - 0.5, 1.0);
}

TEST_F (Formats, ArdourWorkflowsInBothFormats)
{
    // A producer's session in Ardour, played on the dummy backend's -18 dBFS sine
    // (tests/formats/ardour-workflows.lua says what each step does).
    ASSERT_EQ (installVst3ForArdour().status, 0);
    for (const std::string format : { "VST3", "LV2" })
    {
        SCOPED_TRACE (format);
        const auto session = scratch / ("workflows-" + format);
        fs::remove_all (session);
        const auto play = run ("env PX_FORMAT=" + format + " PX_SESSION=" + quoted (session)
                               + " timeout 180 ardour7-lua " + quoted (PX_ARDOUR_WORKFLOWS));
        ASSERT_TRUE (contains (play.output, "\ndone\n")) << play.output;
        const auto at = [&] (const char* label) { return numberAfter (play.output, label); };
        const auto near = [] (double value, double expected, double bound) { return std::abs (value - expected) <= bound; };
        // At insert Ardour's controls show the plug-in's defaults (plain for the LV2's ports,
        // normalised for the VST3) and the switches are switches; the LV2's ratio is a menu.
        // (Ardour 7.3 makes no menu of a VST3 parameter: the VST3's ratio is five steps.)
        struct Control { const char* id; float plain, normalised; bool toggled, enumeration; };
        const Control controls[] { { "attack", 120, 0.5f, false, false },   { "release", 250, 0.4489f, false, false },
                                   { "ratio", 0, 0, false, true },          { "colour", 30, 0.3f, false, false },
                                   { "mix", 100, 1, false, false },         { "inGain", -6, 0.375f, false, false },
                                   { "outGain", 0, 0.5f, false, false },    { "gainMatch", 0, 0, true, false },
                                   { "bypass", 0, 0, true, false },         { "scFilter", 20, 0, false, false },
                                   { "scListen", 0, 0, true, false },       { "delta", 0, 0, true, false } };
        // The twelve controls as a script printed them ("LABEL id: value") against what the
        // workflows script printed before its save ("saved id: value").
        const auto expectSavedValues = [&] (const std::string& shown, const std::string& label, const std::string& saved) {
            for (const auto& control : controls)
                EXPECT_TRUE (near (numberAfter (shown, label + " " + control.id),
                                   numberAfter (saved, std::string ("saved ") + control.id), 0.002))
                    << label << " " << control.id;
        };
        for (const auto& control : controls)
        {
            const std::string insert = std::string ("insert ") + control.id;
            EXPECT_TRUE (near (at (insert.c_str()), format == "LV2" ? control.plain : control.normalised, 0.001)) << insert;
            std::smatch kinds;
            ASSERT_TRUE (std::regex_search (play.output, kinds, std::regex (insert + ": [-0-9.]+ toggled=(\\w+) enumeration=(\\w+)")));
            EXPECT_EQ (kinds[1] == "true", control.toggled) << insert;
            EXPECT_EQ (kinds[2] == "true", control.enumeration && format == "LV2") << insert;
        }

        // Transport: stopping and starting again leaves the level where it was, with no peak
        // above it on the way.
        EXPECT_TRUE (near (at ("level started again"), at ("level rolling"), 0.2)) << play.output;
        EXPECT_TRUE (at ("loudest across stop and start") <= at ("level rolling") + 0.2) << play.output;

        // Automation: the lane's In of -6 dB plays 12 dB louder than the -18 dB set by hand (the
        // sine stays under the threshold both ways).
        EXPECT_TRUE (near (at ("level automated") - at ("level manual"), 12.0, 0.2)) << play.output;
        EXPECT_TRUE (near (at ("attack automated"), at ("attack lane"), 0.002)) << play.output;

        // The session: reopened, the plug-in plays as the saved values set by hand on a new
        // instance beside it (In +3 dB against the default's -6 dB, so a lost state would show),
        // and Ardour's controls show the values saved.
        EXPECT_TRUE (near (at ("level reopened"), at ("level by hand"), 0.2)) << play.output;
        expectSavedValues (play.output, "reopened", play.output);

        // Sidechain: both sidechain ports reach the plug-in, and the key 6 dB over the threshold
        // ducks the main track (0.75 x 6 dB at ratio 4, less the main's own 0.4 dB).
        EXPECT_EQ (at ("sidechain ports"), 2.0);
        EXPECT_TRUE (at ("level unkeyed") - at ("level keyed") >= 3.0) << play.output;

        // Latency: Ardour takes the plug-in's 4 samples at 48 kHz and delays the plain track by
        // them when both play from disk. At Mix 0 what is left of the recording against itself is
        // the oversampling filters' phase, about 22 dB below what a sample's misalignment leaves
        // at any frequency up to a few kHz (measured here with the plain recording moved a sample
        // later). Bypassed, the plug-in delays by exactly its latency: nothing is left.
        std::printf ("%s in Ardour: latency %.0f; master with the two tracks against each other: %.2f dBFS without the "
                     "plug-in, %.2f at Mix 0, %.2f a sample apart, %.2f bypassed\n",
                     format.c_str(), at ("latency"), at ("null without the plug-in"), at ("null at Mix 0"),
                     at ("null a sample apart"), at ("null bypassed"));
        EXPECT_EQ (at ("latency"), 4.0) << play.output;
        EXPECT_TRUE (at ("null without the plug-in") < -150.0) << play.output;
        EXPECT_TRUE (at ("null at Mix 0") <= at ("null a sample apart") - 12.0) << play.output;
        EXPECT_TRUE (at ("null bypassed") < -150.0) << play.output;

        // Saved work: the session this format saved in release 1.2.9 (made by
        // tests/formats/make-ardour-fixture.sh; copied, since Ardour writes beside a session it
        // opens) plays as the same values set by hand on a new instance beside it, and the VST3's
        // controls show the values it saved. (The 1.2.9 LV2 had no parameter ports, so Ardour kept
        // no values for them: its controls start at the defaults while the plug-in plays what
        // its restored state holds, until the editor opens and brings them to it.)
        const std::string release = "ardour-1.2.9-" + std::string (format == "VST3" ? "vst3" : "lv2");
        const auto fixture = scratch / release;
        fs::remove_all (fixture);
        fs::copy (fs::path (PX_FIXTURES_DIR) / release, fixture, fs::copy_options::recursive);
        const auto reopened = run ("env PX_FORMAT=" + format + " PX_FIXTURE=" + quoted (fixture)
                                   + " timeout 120 ardour7-lua " + quoted (PX_ARDOUR_WORKFLOWS));
        ASSERT_TRUE (contains (reopened.output, "\ndone\n")) << reopened.output;
        EXPECT_TRUE (near (numberAfter (reopened.output, "level fixture"), numberAfter (reopened.output, "level by hand"), 0.2))
            << reopened.output;
        const auto saved = readText (fs::path (PX_FIXTURES_DIR) / release / "saved.txt");
        if (format == "VST3")
            expectSavedValues (reopened.output, "fixture", saved);
    }
}

TEST_F (Formats, ArdourMixerStripShowsTheInlineDisplayWorkingAndThenAtRest)
{
    // Ardour's GUI, its mixer open, a track compressing JACK's metronome through the LV2: the
    // display in the strip moves, and once the clicks stop and the reduction has released, it
    // rests. Only the display's pixels are compared (tests/formats/ardour-mixer-strip.sh).
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";
    const auto out = run (quoted (PX_ARDOUR_STRIP) + " " + quoted (scratch / "ardour-strip") + " " + quoted (lv2Folder)).output;
    std::printf ("%s", out.c_str());
    const auto figure = [&out] (const std::string& label) {
        std::smatch m;
        return std::regex_search (out, m, std::regex (label + ": ([0-9]+)")) ? std::stol (m[1]) : -1L;
    };
    EXPECT_GT (figure ("pixels differing while it clicks"), 100) << out;
    EXPECT_EQ (figure ("pixels differing at rest"), 0) << out;
    EXPECT_GT (figure ("pixels differing between clicking and rest"), 100) << out;
}

TEST_F (Formats, JalvPlaysControlsSetOnItsCommandLine)
{
    // jalv, without an editor, on a JACK server of this test's own (dummy backend, blocks of
    // 256), restoring a saved state (-l: Attack 600 us, Colour 80) and then setting Attack and
    // In on its command line (-c), in that order, before it connects the ports. JACK's
    // metronome clicks through it, and the clicks and what jalv made of them are recorded side
    // by side.
    const auto stateDir = scratch / "jalv-state";
    fs::create_directories (stateDir);
    const std::string prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    writeText (stateDir / "manifest.ttl", prefixes + "<state.ttl> a pset:Preset ; lv2:appliesTo <" + pluginUri + "> ; rdfs:seeAlso <state.ttl> .\n");
    const auto saved = pxlv2test::stateString (pxlv2test::stateXml ("<PARAM id=\"attack\" value=\"600\"/><PARAM id=\"colour\" value=\"80\"/>"));
    // As lilv saves a state: the plug-in's own, and the port values beside it.
    writeText (stateDir / "state.ttl", prefixes + "<> a pset:Preset ; lv2:appliesTo <" + pluginUri + "> ;\n"
                                           "    lv2:port [ lv2:symbol \"attack\" ; pset:value 600.0 ] , [ lv2:symbol \"colour\" ; pset:value 80.0 ] ;\n"
                                           "    state:state [ <" + pluginUri + ":StateString> \"" + saved + "\" ] .\n");
    const std::string server = "pxjalvc" + std::to_string (getpid()), client = server + "-jalv";
    const auto recording = scratch / "jalv-controls.wav";
    fs::remove (recording);
    const auto env = startJackServer (server, scratch / "jackd-c.pid");
    run (env + "jack_metro -n metro -b 240 -f 440 -A 0.8 -D 30 > /dev/null 2>&1 & echo $! > " + quoted (scratch / "metro.pid"));
    // jalv's console reads commands until its input ends: the input stays open while it plays.
    run (env + "sh -c 'sleep 30 | jalv -x -n " + client + " -l " + quoted (stateDir) + " -c attack=300 -c inGain=12 " + pluginUri
         + "' > /dev/null 2>&1 & echo $! > " + quoted (scratch / "jalv-c.pid"));
    const auto started = run (env + "sh -c 'for i in $(seq 50); do jack_lsp | grep -q " + client
                              + ":audio_out_2 && exit 0; sleep 0.1; done; exit 1'");
    for (const char* in : { ":audio_in_1", ":audio_in_2" })
        run (env + "jack_connect metro:240_bpm " + client + in);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    run (env + "timeout 20 jack_rec -f " + quoted (recording) + " -d 6 -b 32 metro:240_bpm " + client + ":audio_out_1 "
         + client + ":audio_out_2");
    for (const char* pid : { "jalv-c.pid", "metro.pid", "jackd-c.pid" })
        run ("pkill -P $(cat " + quoted (scratch / pid) + "); kill $(cat " + quoted (scratch / pid) + ")");
    ASSERT_EQ (started.status, 0) << "jalv's ports never appeared";

    // The recorded clicks, played offline through the plug-in in the same blocks, with the
    // state's Colour and the values set on the ports, and with the state's Attack instead.
    const auto recorded = readWav (recording);
    ASSERT_EQ (recorded.channels, 3);
    const size_t frames = recorded.samples.size() / 3;
    Wav clicks { 1, std::vector<float> (frames) };
    for (size_t i = 0; i < frames; ++i)
        clicks.samples[i] = recorded.samples[3 * i];
    writeFloatWav (scratch / "jalv-clicks.wav", clicks);
    const auto render = [&] (const std::string& settings) {
        const auto out = scratch / "jalv-offline.wav";
        const auto rendered = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (scratch / "jalv-clicks.wav")
                                   + " " + quoted (out) + " --block 256 " + settings);
        EXPECT_EQ (rendered.status, 0) << rendered.output;
        return readWav (out);
    };
    const auto asSet = render ("--set attack=300 --set inGain=12 --set colour=80"),
               atDefault = render ("--set attack=600 --set inGain=12 --set colour=80");

    // After two seconds, where the compressor has forgotten that jalv started before the
    // recording, jalv's output is the offline one with Attack at 300 us to the recording's
    // precision, quarter of a second after quarter of a second, and never the default's. (A
    // server without real-time scheduling on a busy machine may drop a cycle from the recording
    // now and then; the few quarters after such a gap differ, hence "most".)
    ASSERT_EQ (asSet.samples.size(), frames);
    ASSERT_EQ (atDefault.samples.size(), frames);
    constexpr size_t quarter = 12000;
    int quarters = 0, matchingAsSet = 0, matchingDefault = 0;
    for (size_t start = 2 * 48000; start + quarter <= frames; start += quarter, ++quarters)
    {
        double asSetApart = 0, defaultApart = 0;
        for (size_t i = start; i < start + quarter; ++i)
            for (size_t c = 1; c <= 2; ++c)
            {
                asSetApart = pxtest::worse (asSetApart, std::abs (recorded.samples[3 * i + c] - asSet.samples[i]));
                defaultApart = pxtest::worse (defaultApart, std::abs (recorded.samples[3 * i + c] - atDefault.samples[i]));
            }
        matchingAsSet += asSetApart <= 1e-6 ? 1 : 0;
        matchingDefault += defaultApart <= 1e-3 ? 1 : 0;
    }
    std::printf ("jalv -l STATE -c attack=300: %d of %d quarter seconds as the offline render at 300 us, %d as at the state's 600\n",
                 matchingAsSet, quarters, matchingDefault);
    EXPECT_GE (matchingAsSet, quarters / 2);
    EXPECT_EQ (matchingDefault, 0);
}

TEST_F (Formats, StandaloneShowsTheEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";

    const auto pidFile = scratch / "standalone.pid";
    ASSERT_EQ (run (quoted (standaloneApp) + " > /dev/null 2>&1 & echo $! > " + quoted (pidFile)).status, 0);

    // The window bears the plug-in's name and is at least the editor's size (828 x 598). It is
    // mapped small at first and takes the editor's size a moment later.
    std::smatch size;
    std::string tree;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        tree = run ("xwininfo -root -tree").output;
        if (std::regex_search (tree, size, std::regex ("\"PX FET Comp\": \\([^)]*\\) +([0-9]+)x([0-9]+)"))
            && std::stoi (size[1]) >= 828 && std::stoi (size[2]) >= 598)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    run ("kill $(cat " + quoted (pidFile) + ")");

    ASSERT_FALSE (size.empty()) << tree;
    EXPECT_GE (std::stoi (size[1]), 828);
    EXPECT_GE (std::stoi (size[2]), 598);
}

TEST_F (Formats, Lv2GainMatchSoundsTheSameAtEveryBlockSize)
{
    // The drum loop with gain match on, rendered by the LV2 bundle in blocks of 16, 64, 2048
    // and 8192 frames: every 50 ms window within 0.01 dB of the render in blocks of 512.
    const auto windowsDb = [] (int block) {
        const auto out = scratch / ("gain-match-" + std::to_string (block) + ".wav");
        const auto rendered = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (drums()) + " " + quoted (out)
                                   + " --block " + std::to_string (block) + " --set gainMatch=1 --set inGain=6");
        EXPECT_EQ (rendered.status, 0) << rendered.output;
        const auto wav = readWav (out);
        std::vector<double> db;
        const size_t window = 2400 * (size_t) wav.channels; // 50 ms
        for (size_t at = 0; at + window <= wav.samples.size(); at += window)
        {
            double sum = 0.0;
            for (size_t i = at; i < at + window; ++i)
                sum += (double) wav.samples[i] * wav.samples[i];
            db.push_back (10.0 * std::log10 (sum / (double) window + 1e-20));
        }
        return db;
    };
    const auto reference = windowsDb (512);
    ASSERT_FALSE (reference.empty());
    for (int block : { 16, 64, 2048, 8192 })
    {
        const auto windows = windowsDb (block);
        ASSERT_EQ (windows.size(), reference.size());
        double worst = 0.0;
        for (size_t w = 0; w < windows.size(); ++w)
            worst = pxtest::worse (worst, std::abs (windows[w] - reference[w]));
        EXPECT_LE (worst, 0.01) << "blocks of " << block;
    }
}
