#include "XmlGuard.h"

#include <cstdint>
#include <cstring>

namespace family
{
namespace
{
std::uint32_t littleEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

/** Skips to just past `terminator`, or to the end. */
const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
{
    const auto n = std::strlen (terminator);
    for (; p + n <= end; ++p)
        if (std::memcmp (p, terminator, n) == 0)
            return p + n;
    return end;
}

} // namespace

bool xmlNestingWithin (const char* text, std::size_t length, int limit) noexcept
{
    const char* p = text;
    const char* end = text + length;
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--"))  { p = skipPast (p + 4, end, "-->"); continue; }
        if (startsWith (p, end, "<![CDATA[")) { p = skipPast (p + 9, end, "]]>"); continue; }
        if (startsWith (p, end, "<?"))    { p = skipPast (p + 2, end, "?>"); continue; }
        if (startsWith (p, end, "<!"))    { p = skipPast (p + 2, end, ">"); continue; }

        const bool closing = p + 1 < end && p[1] == '/';
        if (! closing && ++depth > limit)
            return false;

        // Walk to the end of the tag, stepping over quoted attribute values.
        char quote = 0;
        const char* q = p + 1;
        for (; q < end; ++q)
        {
            if (quote != 0)
            {
                if (*q == quote)
                    quote = 0;
            }
            else if (*q == '"' || *q == '\'')
                quote = *q;
            else if (*q == '>')
                break;
        }

        if (closing || (q < end && q[-1] == '/'))
            depth = depth > 0 ? depth - 1 : 0;

        p = q < end ? q + 1 : end;
    }

    return true;
}

bool stateBlockIsSafeToParse (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto stored = (std::int32_t) littleEndian32 (bytes + 4);
    if (stored <= 0)
        return true;

    const int length = stored < sizeInBytes - 8 ? stored : sizeInBytes - 8;
    const char* text = reinterpret_cast<const char*> (bytes + 8);
    return xmlNestingWithin (text, (std::size_t) length);
}
} // namespace family
