#pragma once

// Windows on the virtual display, as the tests that drive a host's GUI with real input find
// them: by a pattern of their line in the display's window tree (xwininfo).

#include "FormatRun.h"

#include <regex>

namespace pxformats
{
inline void pause (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

/** A window's absolute position and size. */
struct Window
{
    int x = -1, y = -1, width = 0, height = 0;
    bool found() const { return x >= 0; }
};

/** The first window in the display's tree whose line matches `pattern`, waiting up to `seconds`
    for it to be mapped. */
inline Window waitForWindow (const std::string& pattern, int seconds = 10)
{
    // xwininfo's tree lines end in "WIDTHxHEIGHT+relX+relY  +absX+absY".
    const std::regex line (pattern + R"(.*\s([0-9]+)x([0-9]+)[+-][0-9-]+[+-][0-9-]+\s+\+([0-9-]+)\+([0-9-]+))");
    for (int attempt = 0; attempt < seconds * 10; ++attempt)
    {
        std::smatch m;
        const auto tree = run ("xwininfo -root -tree").output;
        if (std::regex_search (tree, m, line))
            return { std::stoi (m[3]), std::stoi (m[4]), std::stoi (m[1]), std::stoi (m[2]) };
        pause (100);
    }
    return {};
}

/** The window once it has stopped moving and resizing: an application may map its window
    before it has laid it out, and positions taken from the first sight of it then miss. */
inline Window waitForSettledWindow (const std::string& pattern)
{
    auto last = waitForWindow (pattern);
    for (int attempt = 0; attempt < 20 && last.found(); ++attempt)
    {
        pause (300);
        const auto now = waitForWindow (pattern);
        if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height)
            return now;
        last = now;
    }
    return last;
}
} // namespace pxformats
