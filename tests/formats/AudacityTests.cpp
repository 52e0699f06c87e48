// Audacity 3.2.4, as Debian ships it (LV2 only), under the virtual display: it validates the LV2
// bundle at start-up, lists it, and a clip processed through it by its scripting pipe
// (mod-script-pipe) is the VST3's render of the same clip. Audacity applies a scripted LV2
// effect at its current settings, here the defaults.

#include "FormatRun.h"
#include "WavFiles.h"
#include "Worst.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace
{
using namespace pxformats;

/** Audacity's configuration: its scripting module enabled (with the module's path and
    modification time, or Audacity counts it as new and leaves it off), no welcome dialog (the
    preferences' and Audacity's versions say this is not a first start), and projects of its own kept in a
    folder of this run's (one left behind by an earlier run would bring up a recovery dialog). */
void writeConfiguration (const fs::path& folder, const fs::path& projects, bool scripting)
{
    const std::string module = "/usr/lib/audacity/modules/mod-script-pipe.so";
    struct stat status {};
    stat (module.c_str(), &status);
    char modified[32];
    std::strftime (modified, sizeof modified, "%Y-%m-%dT%H:%M:%S", std::gmtime (&status.st_mtime));
    fs::create_directories (folder);
    std::ofstream (folder / "audacity.cfg") << "PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[Directories]\nTempDir="
                                            << projects.string()
                                            << "\n[Module]\nmod-script-pipe=" << (scripting ? 1 : 0)
                                            << "\n[ModulePath]\nmod-script-pipe=" << module
                                            << "\n[ModuleDateTime]\nmod-script-pipe=" << modified
                                            << "\n[GUI]\nShowSplashScreen=0\n";
}

/** Audacity's scripting pipes: a command, and its answer up to the closing empty line. */
struct ScriptPipe
{
    std::FILE* to = nullptr;
    std::FILE* from = nullptr;

    ScriptPipe()
    {
        // An Audacity that has gone answers nothing and fails the checks; a write to its pipe
        // must not end the whole program instead.
        std::signal (SIGPIPE, SIG_IGN);
        const auto uid = std::to_string (getuid());
        to = std::fopen (("/tmp/audacity_script_pipe.to." + uid).c_str(), "w");
        from = std::fopen (("/tmp/audacity_script_pipe.from." + uid).c_str(), "r");
    }
    ~ScriptPipe()
    {
        for (auto* f : { to, from })
            if (f != nullptr)
                std::fclose (f);
    }

    std::string command (const std::string& line)
    {
        std::fprintf (to, "%s\n", line.c_str());
        std::fflush (to);
        std::string answer;
        char text[4096];
        while (std::fgets (text, sizeof text, from) != nullptr)
        {
            if (std::string (text) == "\n" && ! answer.empty())
                break;
            answer += text;
        }
        return answer;
    }
};
} // namespace

TEST (Audacity, ValidatesTheLv2AndAppliesItAsTheVst3Renders)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";
    const auto folder = scratch / "audacity";
    fs::remove_all (folder);
    fs::create_directories (folder / "home");
    fs::create_directories (folder / "projects");
    ASSERT_EQ (run (quoted (PX_HOST_TOOL) + " demo " + quoted (folder)).status, 0);
    const auto clip = folder / "demo-drums.wav", processed = folder / "audacity.wav", reference = folder / "vst3.wav";
    const auto registryPath = folder / "config/audacity/pluginregistry.cfg";
    const auto registry = [&] {
        return readText (registryPath);
    };
    const auto start = [&] (bool scripting) {
        // A start that was stopped leaves its unsaved project in the temporary folder, which
        // the next start would offer to recover in a dialog of its own.
        fs::remove_all (folder / "projects");
        fs::create_directories (folder / "projects");
        writeConfiguration (folder / "config/audacity", folder / "projects", scripting);
        run ("env HOME=" + quoted (folder / "home") + " XDG_CONFIG_HOME=" + quoted (folder / "config")
             + " timeout 120 audacity >> " + quoted (folder / "audacity.log") + " 2>&1 & echo $! > " + quoted (folder / "pid"));
    };
    const auto stop = [&] { run ("kill $(cat " + quoted (folder / "pid") + "); while pgrep -x audacity > /dev/null; do sleep 0.1; done"); };
    const auto waitFor = [] (const std::function<bool()>& condition) {
        for (int i = 0; i < 600; ++i, std::this_thread::sleep_for (std::chrono::milliseconds (100)))
            if (condition())
                return true;
        return false;
    };

    // A first start validates the new plug-in, in a child process. (That child loads the
    // scripting module too, and would take its pipes: the scripting starts the second time.)
    start (false);
    // Every new plug-in on the machine is validated before the project window opens; one left
    // for the next start would be validated then, in a child that takes the scripting pipes.
    const std::regex projectWindow (R"("Audacity": \("audacity" "Audacity"\)\s+[0-9]{3,}x)");
    const bool validated = waitFor ([&] {
        return registry().find ("Path=" + pluginUri + "\n") != std::string::npos && run ("pgrep -c -x audacity").output == "1\n"
               && std::regex_search (run ("xwininfo -root -tree").output, projectWindow);
    });
    stop();
    ASSERT_TRUE (validated) << "Audacity did not validate the plug-in at start-up";
    EXPECT_TRUE (std::regex_search (registry(), std::regex ("Path=" + pluginUri + "\n(?:[^\\[\n]*\n)*Valid=1\n"))) << registry();

    const auto uid = std::to_string (getuid());
    for (const char* end : { "to.", "from." })
        fs::remove ("/tmp/audacity_script_pipe." + std::string (end) + uid);
    start (true);
    // Its pipes made and its project window up: only then is the pipe's reader waiting (the pipe
    // comes first, well before the window on a machine with hundreds of LV2 plug-ins).
    const bool ready = waitFor ([&] {
        return fs::exists ("/tmp/audacity_script_pipe.from." + uid) && std::regex_search (run ("xwininfo -root -tree").output, projectWindow);
    });
    std::this_thread::sleep_for (std::chrono::seconds (1));
    std::string commands;
    if (ready)
    {
        ScriptPipe pipe;
        const auto listed = pipe.command ("GetInfo: Type=Commands Format=Brief");
        EXPECT_TRUE (std::regex_search (listed, std::regex ("\"PxFetComp\" +\"PX FET Comp\""))) << listed;
        for (const auto& line : { "Import2: Filename=" + clip.string(), std::string ("SelectAll:"), std::string ("PxFetComp:"),
                                  "Export2: Filename=" + processed.string() + " NumChannels=2" })
        {
            const auto answer = pipe.command (line);
            commands += "> " + line + "\n" + answer;
            EXPECT_TRUE (answer.find ("BatchCommand finished: OK") != std::string::npos) << line << "\n" << answer;
        }
    }
    stop();
    ASSERT_TRUE (ready) << "Audacity's scripting pipes never appeared";

    // Audacity takes the latency the plug-in reports off the start, as the host tool does; its
    // export is 16-bit, with dither.
    const auto rendered = run (quoted (PX_HOST_TOOL) + " render " + quoted (clip) + " " + quoted (reference) + " --block 8192");
    ASSERT_EQ (rendered.status, 0) << rendered.output;
    const auto ours = readWav (processed), vst3 = readWav (reference);
    ASSERT_EQ (ours.channels, 2) << commands;
    ASSERT_EQ (ours.samples.size(), vst3.samples.size());
    double worst = 0.0;
    for (size_t i = 0; i < ours.samples.size(); ++i)
        worst = pxtest::worse (worst, std::abs ((double) ours.samples[i] - vst3.samples[i]));
    EXPECT_LE (worst, 1e-3) << "Audacity's render against the VST3's";
    std::printf ("Audacity's render of the demo clip: worst difference from the VST3's %.2g\n", worst);
}
