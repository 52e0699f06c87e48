#pragma once

// What the format tests share: where the built formats are, and running a command the way the
// tests run every host, with HOME in a scratch folder and the LV2 bundle on LV2_PATH.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace pxformats
{
namespace fs = std::filesystem;

inline const std::string pluginUri = PX_LV2_URI;
inline const fs::path lv2Folder = fs::weakly_canonical (PX_LV2_FOLDER); // holds "PX FET Comp.lv2"
#ifdef PX_VST3_BUNDLE
inline const fs::path vst3Bundle = fs::weakly_canonical (PX_VST3_BUNDLE);
#endif
#ifdef PX_STANDALONE_APP
inline const fs::path standaloneApp = PX_STANDALONE_APP;
#endif
inline const fs::path scratch = fs::path (PX_SCRATCH_DIR) / "formats";

inline std::string quoted (const fs::path& p) { return "'" + p.string() + "'"; }

inline void writeText (const fs::path& file, const std::string& text) { std::ofstream (file) << text; }

inline std::string readText (const fs::path& file)
{
    std::ifstream in (file);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

struct Run
{
    int status;
    std::string output;
};

/** Runs a shell command with HOME in the scratch folder and the LV2 bundle on LV2_PATH. */
inline Run run (const std::string& command)
{
    const std::string full = "env HOME=" + quoted (scratch / "home") + " LV2_PATH=" + quoted (lv2Folder) + " "
                             + command + " 2>&1";
    Run result { -1, {} };
    if (FILE* pipe = popen (full.c_str(), "r"))
    {
        char chunk[4096];
        while (size_t n = fread (chunk, 1, sizeof chunk, pipe))
            result.output.append (chunk, n);
        result.status = pclose (pipe);
    }
    return result;
}

/** Starts a JACK server of a test's own on the dummy backend (48 kHz, blocks of 256), named
    `server`, with its process id in `pidFile`, and gives it a moment to come up. Returns what
    goes before a command so that the command's JACK clients find that server. */
inline std::string startJackServer (const std::string& server, const fs::path& pidFile)
{
    const std::string env = "env JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=" + server + " ";
    run (env + "jackd --no-realtime -d dummy -r 48000 -p 256 > /dev/null 2>&1 & echo $! > " + quoted (pidFile));
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    return env;
}
} // namespace pxformats
