/*
 * Polls for an exclusive flock during construction and keeps the descriptor only on success, so
 * the destructor knows whether to release.
 */
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace family
{
FileLock::FileLock (const juce::File& lockFile, int patienceMs)
{
    lockFile.getParentDirectory().createDirectory();
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    constexpr int stepMs = 2;
    // The first try precedes any sleep: patience 0 still tries once, 5 tries at 0, 2 and 4.
    for (int waited = 0; waited <= patienceMs; waited += stepMs)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return;
        }
        juce::Thread::sleep (stepMs);
    }
    ::close (fd);
}

FileLock::~FileLock()
{
    // Stays -1 if opening failed or patience ran out.
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
}
} // namespace family
