#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace family
{
/** What tells one version of a file from the next without reading it: its inode, modification
    time to the nanosecond and size. The preference file is replaced whole by a rename on every
    write, so any write changes the stamp. A file that is not there has the stamp of absence. */
struct FileStamp
{
    std::uint64_t inode = 0;
    std::int64_t seconds = 0, nanoseconds = 0, size = -1;

    static FileStamp of (const juce::File& file) noexcept;

    bool operator== (const FileStamp& other) const noexcept
    {
        return inode == other.inode && seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! (*this == other); }
};

/** Remembers a file's stamp, to read the file only when it has changed. The file is named at
    each call: the one a user's settings live in follows HOME. */
class FileWatch
{
public:
    /** True the first time and whenever the file changed since the last call that said so. */
    bool changed (const juce::File& file) noexcept
    {
        const auto now = FileStamp::of (file);
        if (seen && now == last)
            return false;
        last = now;
        seen = true;
        return true;
    }

    /** Makes the next `changed` say true. */
    void forget() noexcept { seen = false; }

private:
    FileStamp last;
    bool seen = false;
};
} // namespace family
