/*
 * Takes a file's stamp with one stat call; any failure, not just absence, gives the default stamp,
 * whose size is -1.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace family
{
FileStamp FileStamp::of (const juce::File& file) noexcept
{
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { (std::uint64_t) info.st_ino, (std::int64_t) info.st_mtim.tv_sec, (std::int64_t) info.st_mtim.tv_nsec,
             (std::int64_t) info.st_size };
}
} // namespace family
