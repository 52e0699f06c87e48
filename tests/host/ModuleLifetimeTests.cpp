// Each module exports its entry points and nothing else, a loaded instance at rest lets the
// host's process sleep, and a host can load it, play it, unload it and load it again in one
// process (px_module_cycle does that in a process of its own).

#include "ChildRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace
{
/** The names of the symbols a module defines for others, as the dynamic linker sees them. */
std::set<std::string> exportedNames (const std::string& module)
{
    const auto run = pxtest::runChild ({ "nm", "-D", "--defined-only", module });
    std::set<std::string> names;
    std::istringstream lines (run.output);
    for (std::string address, kind, name; lines >> address >> kind >> name;)
        names.insert (name);
    return names;
}

/** The wake-ups a second that each round of px_module_cycle counted while its instance rested. */
std::vector<long> wakeUpsAtRest (const std::string& output)
{
    static const std::regex line ("at rest: ([0-9]+) wake-ups a second");
    std::vector<long> counts;
    for (std::sregex_iterator i (output.begin(), output.end(), line), end; i != end; ++i)
        counts.push_back (std::stol ((*i)[1]));
    return counts;
}

// A loaded instance's threads (the framework's message thread, its timer thread) wake for
// messages and events, not on a clock of their own: a busy-polling message thread wakes a
// thousand times a second.
constexpr long quietWakeUpsPerSecond = 100;
} // namespace

TEST (Modules, ExportOnlyTheirEntryPointsRestQuietlyAndReloadInOneProcess)
{
    const std::string vst3Bundle = PX_BUILT_BINARY_DIR "/../..";
    const struct
    {
        const char* format;
        std::string module;
        std::set<std::string> entryPoints;
        std::vector<std::string> cycle;
    } cases[] = {
        { "VST3", PX_BUILT_BINARY_DIR "/PX FET Comp.so", { "GetPluginFactory", "ModuleEntry", "ModuleExit" },
          { PX_MODULE_CYCLE, "vst3", vst3Bundle } },
#ifdef PX_LV2_BUNDLE
        { "LV2", PX_LV2_BUNDLE "/libPX FET Comp.so", { "lv2_descriptor", "lv2ui_descriptor" },
          { PX_MODULE_CYCLE, "lv2", PX_LV2_BUNDLE, PX_LV2_URI } },
#endif
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (exportedNames (c.module), c.entryPoints) << c.format;
        const auto run = pxtest::runChild (c.cycle, 120.0);
        EXPECT_TRUE (run.succeeded()) << c.format << ": " << run.describe();
        EXPECT_NE (run.output.find ("round 2: loaded, played, unloaded"), std::string::npos) << c.format << ": " << run.output;
        const auto counts = wakeUpsAtRest (run.output);
        EXPECT_EQ (counts.size(), 2u) << c.format << ": " << run.output;
        for (const auto count : counts)
            EXPECT_LE (count, quietWakeUpsPerSecond) << c.format << ": " << run.output;
    }
}
