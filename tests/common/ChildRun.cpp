/*
 * Starts a program with its standard output and error joined in one pipe, collects what it writes,
 * and waits for it to end. One deadline covers both the reading and the waiting, and a child that
 * outlives it is killed. The result tells a normal exit, a signal and a timeout apart, and
 * describe turns it into text with the output attached.
 */
#include "ChildRun.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pxtest
{
std::string ChildRun::describe() const
{
    if (timedOut)
        return "timed out\n" + output;
    if (! exited)
        return "killed by signal " + std::to_string (signal) + "\n" + output;
    return "exit " + std::to_string (exitCode) + "\n" + output;
}

ChildRun runChild (const std::vector<std::string>& arguments, double timeoutSeconds,
                   const std::vector<std::string>& environment)
{
    ChildRun run;
    int pipeEnds[2];
    if (arguments.empty() || pipe (pipeEnds) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);

    // The pointers borrow the callers' strings, which outlive the spawn call; both arrays must end
    // in a null pointer.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        envp.push_back (*e);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // The parent's copy of the write end must go, or read would never report the end of the output
    // after the child finishes.
    close (pipeEnds[1]);
    if (spawned != 0)
    {
        close (pipeEnds[0]);
        run.output = "could not start " + arguments[0];
        return run;
    }

    // Read everything the child writes until it closes its end or the time runs out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    char chunk[4096];
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
        {
            run.timedOut = true;
            break;
        }
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        // Waits at most a second at a time; a timeout or an interrupted poll goes round again,
        // where the deadline is checked.
        if (poll (&readable, 1, (int) std::min<long long> (left, 1000)) <= 0)
            continue;
        const ssize_t n = read (pipeEnds[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        run.output.append (chunk, (size_t) n);
    }
    close (pipeEnds[0]);

    // A child may close its output and still hang (at exit, say): it gets the same deadline.
    int status = 0;
    // Polls without blocking, every 10 ms, so the deadline can still be enforced.
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            run.timedOut = true;
            kill (pid, SIGKILL);
            // Collects the killed child so that it does not remain as a zombie.
            waitpid (pid, &status, 0);
            break;
        }
        usleep (10000);
    }
    if (! run.timedOut && WIFEXITED (status))
    {
        run.exited = true;
        run.exitCode = WEXITSTATUS (status);
    }
    else if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);
    return run;
}
} // namespace pxtest
