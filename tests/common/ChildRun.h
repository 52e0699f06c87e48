#pragma once

#include <string>
#include <vector>

namespace pxtest
{
/** How a child program ended: its exit code only when it exited by itself. A child killed by a
    signal, or still running when the time ran out (it is then killed), never counts as an exit. */
struct ChildRun
{
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    std::string output; // standard output and standard error together

    bool succeeded() const { return exited && exitCode == 0; }
    /** Ended by itself with a failing code: how bad input must be answered. */
    bool failedCleanly() const { return exited && exitCode != 0; }
    std::string describe() const;
};

/** Runs `arguments` (the program first: a path, or a name looked up on PATH) with no shell, for
    at most `timeoutSeconds`, in this process's environment with `environment` ("NAME=value")
    added. */
ChildRun runChild (const std::vector<std::string>& arguments, double timeoutSeconds = 60.0,
                   const std::vector<std::string>& environment = {});
} // namespace pxtest
