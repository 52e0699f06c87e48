#include "XmlGuard.h"

#include <cstring>

namespace family
{
namespace
{
bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

/** Just past `terminator`, or null when the text has none. */
const char* skipPast (const char* p, const char* end, const char* terminator) noexcept
{
    const auto n = std::strlen (terminator);
    for (; p + n <= end; ++p)
        if (std::memcmp (p, terminator, n) == 0)
            return p + n;
    return nullptr;
}

} // namespace

bool xmlIsPlainAndShallow (const char* text, std::size_t length, int limit) noexcept
{
    const char* p = text;
    const char* end = text + length;

    // The one declaration that starts every document we write.
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
        ++p;
    if (startsWith (p, end, "\xef\xbb\xbf"))
        p += 3;
    if (startsWith (p, end, "<?xml"))
    {
        p = skipPast (p + 5, end, "?>");
        if (p == nullptr)
            return false;
    }

    // Comments, CDATA, DOCTYPE and further instructions, wherever they stand: never written by
    // us, and where the framework's parser can search the text again at every position, or loop
    // for good.
    for (const char* q = p; q + 1 < end; ++q)
        if (q[0] == '<' && (q[1] == '!' || q[1] == '?'))
            return false;

    int depth = 0;
    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        const bool closing = p + 1 < end && p[1] == '/';
        if (! closing && ++depth > limit)
            return false;

        // Walk to the end of the tag, stepping over quoted attribute values; a '<' has no place
        // in a tag.
        char quote = 0;
        const char* q = p + 1;
        for (; q < end; ++q)
        {
            if (*q == '<')
                return false;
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

bool fileIsSafeToParse (const juce::File& file)
{
    if (! file.exists())
        return true;
    if (file.isDirectory() || file.getSize() > maxPreferenceFileBytes)
        return false;

    juce::MemoryBlock content;
    if (! file.loadFileAsData (content))
        return true; // unreadable: the framework reads it as empty
    const auto size = content.getSize();
    content.setSize (size + 8, true); // zero padding for the UTF-8 check's look-ahead
    const auto* text = static_cast<const char*> (content.getData());
    return juce::CharPointer_UTF8::isValidString (text, (int) size) && xmlIsPlainAndShallow (text, size);
}
} // namespace family
