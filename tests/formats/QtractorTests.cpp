// Qtractor 0.9.31, Debian's build (LV2 only), on JACK's dummy backend under the virtual display,
// driven with real clicks and typing (xdotool). A session it saved (a tone through the LV2, Out
// at -12 dB) is reopened, and before the first play the user either sets Out to 0 dB in
// Qtractor's own dialog or picks a factory preset from the plug-in's menu. The master output is
// recorded while the session plays and its level is held to an offline render of the tone with
// what the user chose. Qtractor runs no plug-in while stopped, so the change reaches the plug-in
// only at that play, after the state it restored.
// The machines have no ALSA sequencer, without which Qtractor's engine does not start: a stand-in
// (AlsaSequencerStandIn.c) is loaded into it.

#include "XWindows.h"
#include "WavFiles.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

using namespace pxformats;

namespace
{
void xdotool (const std::string& arguments) { run ("xdotool " + arguments); }

std::string at (int x, int y) { return "mousemove " + std::to_string (x) + " " + std::to_string (y); }

/** The RMS level in dBFS of the first channel from `from` to `to` seconds. */
double levelDb (const Wav& wav, double from, double to)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = (size_t) (from * 48000.0); i < (size_t) (to * 48000.0) && i * (size_t) wav.channels < wav.samples.size(); ++i, ++n)
        sum += (double) wav.samples[i * (size_t) wav.channels] * wav.samples[i * (size_t) wav.channels];
    return n > 0 ? 10.0 * std::log10 (sum / (double) n + 1e-30) : -999.0;
}

/** The fixture's session in `folder`, with the tone it plays beside it, and Qtractor's settings
    (window places, no auto-save) in a scratch home. */
void prepareSession (const fs::path& folder)
{
    fs::remove_all (folder);
    fs::create_directories (folder / "px");
    fs::create_directories (folder / "home/.config/rncbc.org");
    const fs::path fixture = fs::path (PX_FIXTURES_DIR) / "qtractor-0.9.31-lv2";
    auto session = readText (fixture / "px.qtr");
    session = std::regex_replace (session, std::regex ("@SESSION_DIR@"), (folder / "px").string());
    std::ofstream (folder / "px/px.qtr") << session;
    fs::copy_file (fixture / "Qtractor.conf", folder / "home/.config/rncbc.org/Qtractor.conf");
    // A 1 kHz tone at -20 dBFS, 20 s, both channels.
    Wav tone { 2, std::vector<float> (2 * 20 * 48000) };
    for (size_t i = 0; i < tone.samples.size() / 2; ++i)
        tone.samples[2 * i] = tone.samples[2 * i + 1] = 0.1f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    writeFloatWav (folder / "tone.wav", tone);
}

int qtractorStarts = 0;

/** Reopens the session, lets `change` act on Qtractor's windows, then plays and records five
    seconds of the master output. */
template <typename Change>
Wav reopenChangeAndPlay (const fs::path& folder, Change&& change)
{
    // A server of this start's own: one killed leaves its name taken.
    const std::string server = "pxqtr" + std::to_string (getpid()) + "-" + std::to_string (++qtractorStarts);
    const auto env = startJackServer (server, folder / "jackd.pid") + "JACK_NO_START_SERVER=1 ";
    // Qtractor gives up on a server that is not up yet: wait for it (never starting one).
    run (env + "sh -c 'for i in $(seq 100); do jack_lsp > /dev/null 2>&1 && exit 0; sleep 0.1; done; exit 1'");
    const std::string home = "HOME=" + quoted (folder / "home") + " ";
    run (home + "openbox > /dev/null 2>&1 & echo $! > " + quoted (folder / "openbox.pid"));
    // Qtractor lists a plug-in's presets in the order of a Qt hash, which Qt seeds afresh at each
    // start: a fixed seed keeps the entries where they were measured.
    run (env + home + "QT_HASH_SEED=0 LD_PRELOAD=" + quoted (PX_ALSA_SEQ_STAND_IN) + " timeout 120 qtractor " + quoted (folder / "px/px.qtr")
         + " > " + quoted (folder / "qtractor.log") + " 2>&1 & echo $! > " + quoted (folder / "qtractor.pid"));
    Wav recorded;
    const auto main = waitForWindow ("\"" + (folder / "px/px.qtr").string() + " — Qtractor\"", 30);
    const auto mixer = waitForWindow ("\"Mixer — Qtractor\"", 10);
    EXPECT_TRUE (main.found() && mixer.found()) << readText (folder / "qtractor.log");
    if (main.found() && mixer.found())
    {
        pause (1500);
        change (mixer);
        // The transport, from the main window's empty track area.
        xdotool (at (main.x + 412, main.y + 677) + " click 1");
        pause (500);
        run (env + "timeout 20 jack_rec -f " + quoted (folder / "played.wav") + " -d 5 Qtractor:Master/out_1 Qtractor:Master/out_2"
             + " > /dev/null 2>&1 & sleep 0.3; xdotool key space; wait");
        xdotool ("key space");
        recorded = readWav (folder / "played.wav");
    }
    for (const char* pid : { "qtractor.pid", "openbox.pid" })
        run ("pkill -9 -P $(cat " + quoted (folder / pid) + ") 2> /dev/null; kill -9 $(cat " + quoted (folder / pid) + ") 2> /dev/null");
    // The server is asked to quit, never killed: a killed one keeps its place in JACK's registry
    // of servers, which has room for only a few.
    run ("kill $(cat " + quoted (folder / "jackd.pid") + "); while kill -0 $(cat " + quoted (folder / "jackd.pid")
         + ") 2> /dev/null; do sleep 0.1; done");
    return recorded;
}

/** The tone through the plug-in offline, with `settings` (px_lv2host's). */
Wav renderTone (const fs::path& folder, const std::string& settings)
{
    const auto out = folder / "offline.wav";
    const auto rendered = run (quoted (PX_LV2_HOST) + " render " + pluginUri + " " + quoted (folder / "tone.wav") + " " + quoted (out)
                               + " --block 512 " + settings);
    EXPECT_EQ (rendered.status, 0) << rendered.output;
    return readWav (out);
}

// Where Qtractor 0.9.31 puts things, from the windows' corners: the plug-in in the track's strip
// of the mixer, and the entries of the menu that opens at a right-click there and of its submenu.
constexpr int pluginX = 211, pluginY = 46;
constexpr int presetMenuX = 47, presetMenuY = 216;       // "Preset", in the menu
constexpr const char* pickedPreset = "Parallel Drums";
constexpr int pickedPresetX = 68, pickedPresetY = 120;   // "Parallel Drums", in the "Preset" submenu
constexpr int propertiesX = 49, propertiesY = 262;       // "Properties...", in the menu
constexpr int outputGainX = 425, outputGainY = 143;      // the dialog's Output Gain box

/** The ids of Qtractor's mapped windows: each menu that opens adds one. */
std::vector<std::string> visibleQtractorWindows()
{
    std::vector<std::string> ids;
    std::istringstream found (run ("xdotool search --onlyvisible --class qtractor 2> /dev/null").output);
    for (std::string id; std::getline (found, id);)
        if (! id.empty())
            ids.push_back (id);
    return ids;
}

/** Where window `id` is on the screen. */
Window geometryOf (const std::string& id)
{
    // "Window N\n  Position: X,Y (screen: 0)\n  Geometry: WxH"
    const auto text = run ("xdotool getwindowgeometry " + id + " 2> /dev/null").output;
    std::smatch m;
    if (! std::regex_search (text, m, std::regex (R"(Position: (-?[0-9]+),(-?[0-9]+)[^\n]*\n\s*Geometry: ([0-9]+)x([0-9]+))")))
        return {};
    return { std::stoi (m[1]), std::stoi (m[2]), std::stoi (m[3]), std::stoi (m[4]) };
}

/** Waits (up to five seconds) for a menu to open beyond the windows mapped `before`, lets it
    settle (on a busy machine a menu can take far longer than a fixed pause allows) and returns
    where it is: Qt moves a menu up when it would reach past the screen's bottom, so its entries
    are found from its own corner, never from the click that opened it. */
Window waitForMenuBeyond (const std::vector<std::string>& before)
{
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        for (const auto& id : visibleQtractorWindows())
            if (std::find (before.begin(), before.end(), id) == before.end())
            {
                pause (500);
                return geometryOf (id);
            }
        pause (100);
    }
    return {};
}
} // namespace

TEST (Qtractor, AReopenedSessionPlaysWhatWasChangedBeforeTheFirstPlay)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";
    const auto folder = scratch / "qtractor";
    prepareSession (folder);
    // Levels from 2 to 4 s: the recording starts just before the play.
    const double saved = levelDb (renderTone (folder, "--set outGain=-12"), 2.0, 4.0),
                 outAtZero = levelDb (renderTone (folder, "--set outGain=0"), 2.0, 4.0),
                 picked = levelDb (renderTone (folder, "--preset '" + std::string (pickedPreset) + "'"), 2.0, 4.0);
    // The tone's level tells the picked preset from every other: most of them bring it to much
    // the same level, which would hide a click on the wrong entry.
    for (const auto& other : factoryPresets)
        if (other.name != std::string_view (pickedPreset))
            EXPECT_GE (std::abs (levelDb (renderTone (folder, "--preset '" + std::string (other.name) + "'"), 2.0, 4.0) - picked), 2.0)
                << other.name << " plays the tone as " << pickedPreset << " does";

    const auto openPluginMenu = [] (const Window& mixer) {
        const auto before = visibleQtractorWindows();
        xdotool (at (mixer.x + pluginX, mixer.y + pluginY) + " click 3");
        const auto menu = waitForMenuBeyond (before);
        EXPECT_TRUE (menu.found()) << "no menu at the plug-in";
        return menu;
    };
    prepareSession (folder);
    const auto changed = reopenChangeAndPlay (folder, [&] (const Window& mixer) {
        const auto menu = openPluginMenu (mixer);
        xdotool (at (menu.x + propertiesX, menu.y + propertiesY) + " click 1");
        const auto dialog = waitForWindow ("\"PX FET Comp - tone — Qtractor\"", 10);
        EXPECT_TRUE (dialog.found()) << "no properties dialog";
        xdotool (at (dialog.x + outputGainX, dialog.y + outputGainY) + " click 1 key ctrl+a");
        xdotool ("type 0");
        xdotool ("key Return");
        pause (500);
    });
    prepareSession (folder);
    const auto preset = reopenChangeAndPlay (folder, [&] (const Window& mixer) {
        const auto menu = openPluginMenu (mixer);
        const auto before = visibleQtractorWindows();
        xdotool (at (menu.x + presetMenuX, menu.y + presetMenuY));
        const auto presets = waitForMenuBeyond (before);
        EXPECT_TRUE (presets.found()) << "no \"Preset\" submenu";
        // Into the submenu level with "Preset" first, then down to the entry: a diagonal path
        // could cross the menu's other entries and open another submenu.
        xdotool (at (presets.x + pickedPresetX, menu.y + presetMenuY) + " " + at (presets.x + pickedPresetX, presets.y + pickedPresetY)
                 + " click 1");
        pause (500);
    });

    const double changedDb = levelDb (changed, 2.0, 4.0), presetDb = levelDb (preset, 2.0, 4.0);
    std::printf ("Qtractor, reopened at Out -12 dB (offline %.2f dB): Out set to 0 dB plays %.2f dB (offline %.2f); "
                 "\"%s\" picked plays %.2f dB (offline %.2f)\n",
                 saved, changedDb, outAtZero, pickedPreset, presetDb, picked);
    EXPECT_LE (std::abs (changedDb - outAtZero), 0.5);
    EXPECT_LE (std::abs (presetDb - picked), 0.5);
    EXPECT_GE (std::abs (outAtZero - saved), 10.0) << "the changes are audible against the session's own setting";
    EXPECT_GE (std::abs (picked - saved), 10.0);
}
