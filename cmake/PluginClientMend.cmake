# JUCE 7.0.5 gives a Linux plug-in its own message thread for as long as the host has not lent it
# one: in LV2 while no editor is open, in VST3 until the host's run loop is attached. That thread
# looks for messages every millisecond, sleeping a millisecond in between, so a loaded plug-in
# wakes its host's process about a thousand times a second at rest. The mended thread sleeps in
# poll() on the descriptors the run loop watches (its message socket, the X connection) and on a
# pipe of its own that a request to stop writes to, so it wakes for a message, an X event or the
# stop, and otherwise only to look again for descriptors registered meanwhile.
#
# The thread is defined in a header that the VST3 wrapper includes by a relative path and the
# LV2 wrapper by its module path, so, as with the window mend, the module's folder is copied, the
# header edited in the copy, and both wrappers compiled from the copy with the copy searched
# first (cmake/PluginTarget.cmake). The header now includes the run loop's internal declarations, which the
# VST3 wrapper included itself further down: that include is taken out of the copy. A framework
# where any expected line is missing is left exactly as it is.
include(cmake/ModuleMend.cmake)

# Each edit: its file, the text as JUCE 7.0.5 has it, then what it becomes.
foreach(edit head stop loop member)
    set(px_client_${edit}_file "utility/juce_LinuxMessageThread.h")
endforeach()
set(px_client_include_file "VST3/juce_VST3_Wrapper.cpp")
set(px_client_head_old [=[
namespace juce
{

// Implemented in juce_linux_Messaging.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
]=])
set(px_client_head_new [=[
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace juce
{

// Implemented in juce_linux_Messaging.cpp
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

/*  Where the plug-in's own message thread waits while no message is pending: in poll() on the
    run loop's descriptors and on a pipe that wake() writes to. The wait is bounded so that a
    descriptor registered while it sleeps is watched soon after. A descriptor reported ready that
    the run loop then has nothing for sends the next wait back to a plain millisecond's sleep, so
    the thread can never spin. */
class MessageThreadSleep
{
public:
    MessageThreadSleep()
    {
        if (::pipe2 (wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            wakeFds[0] = wakeFds[1] = -1;
    }

    ~MessageThreadSleep()
    {
        for (auto fd : wakeFds)
            if (fd >= 0)
                ::close (fd);
    }

    void noteDispatched() noexcept  { readyButIdle = false; }

    void sleep()
    {
        if (wakeFds[0] < 0 || std::exchange (readyButIdle, false))
        {
            Thread::sleep (1);
            return;
        }

        watched.clear();
        for (auto fd : LinuxEventLoopInternal::getRegisteredFds())
            watched.push_back ({ fd, POLLIN, 0 });
        watched.push_back ({ wakeFds[0], POLLIN, 0 });

        const auto ready = ::poll (watched.data(), (nfds_t) watched.size(), rescanMs);
        const auto woken = watched.back().revents != 0;
        readyButIdle = ready > 0 && ! woken;

        char drained[64];
        while (::read (wakeFds[0], drained, sizeof (drained)) > 0) {}
    }

    void wake() noexcept
    {
        const char byte = 0;
        if (wakeFds[1] >= 0)
            [[maybe_unused]] const auto written = ::write (wakeFds[1], &byte, 1);
    }

private:
    static constexpr int rescanMs = 100;
    int wakeFds[2] { -1, -1 };
    std::vector<pollfd> watched;
    bool readyButIdle = false;
};
]=])
set(px_client_stop_old [=[
        signalThreadShouldExit();
        stopThread (-1);]=])
set(px_client_stop_new [=[
        signalThreadShouldExit();
        sleeper.wake();
        stopThread (-1);]=])
set(px_client_loop_old [=[
        while (! threadShouldExit())
        {
            if (! dispatchNextMessageOnSystemQueue (true))
                Thread::sleep (1);
        }]=])
set(px_client_loop_new [=[
        while (! threadShouldExit())
        {
            if (dispatchNextMessageOnSystemQueue (true))
                sleeper.noteDispatched();
            else
                sleeper.sleep();
        }]=])
set(px_client_member_old [=[
private:
    WaitableEvent threadInitialised;]=])
set(px_client_member_new [=[
private:
    MessageThreadSleep sleeper;
    WaitableEvent threadInitialised;]=])
set(px_client_include_old [=[
 #include "juce_events/native/juce_linux_EventLoopInternal.h"
]=])
set(px_client_include_new [=[
 // (the run loop's internal declarations come with the message thread's header)
]=])

set(px_client_root "${CMAKE_CURRENT_BINARY_DIR}/juce-client-mended")
px_mend_module(juce_audio_plugin_client "${px_client_root}" px_client_mended
    EDITS px_client_head px_client_stop px_client_loop px_client_member px_client_include
    TARGETS juce_audio_plugin_client_VST3 juce_audio_plugin_client_LV2)
if(px_client_mended)
    set(PX_CLIENT_MODULE_DIR "${px_client_mended}")
    set(PX_CLIENT_INCLUDE_ROOT "${px_client_root}")
else()
    set(PX_CLIENT_MODULE_DIR "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
endif()
px_mend_report("Plug-in message thread: sleeps until an event instead of every millisecond" "${px_client_mended}"
               "a loaded plug-in's own message thread wakes every millisecond while nothing happens.")
