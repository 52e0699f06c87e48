#pragma once

#include <juce_core/juce_core.h>

namespace family
{
/** An advisory lock across processes, held for the life of the object on a small lock file
    (created when missing). Waiting is bounded: after `patienceMs` the holder goes on without the
    lock rather than freeze the caller. */
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile, int patienceMs = 2000);
    ~FileLock();

private:
    int descriptor = -1;
    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace family
