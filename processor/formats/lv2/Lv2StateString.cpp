/*
 * Checks the byte count and the characters of a state string before the framework's decoder sees
 * it, so that what the decoder allocates is bounded by the text really there.
 */
#include "processor/formats/lv2/Lv2StateString.h"

#include <cstring>

namespace lv2state
{
namespace
{
// The framework's base64 alphabet, in its order (not the RFC's).
constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
constexpr size_t longestCount = 7; // digits of largestBlock

// Six bits to a character, rounded up: 1 byte takes 2 characters, 3 take 4 and 4 take 6.
size_t charactersFor (size_t bytes) { return (bytes * 8 + 5) / 6; }
} // namespace

std::optional<juce::MemoryBlock> decodeStateString (const char* text, size_t size)
{
    if (text == nullptr)
        return {};
    const size_t length = strnlen (text, size);

    size_t bytes = 0, at = 0;
    // Reads at most eight digits, one more than allowed, so that a longer count is recognised and
    // refused below while `bytes` cannot overflow.
    for (; at < length && at <= longestCount && text[at] >= '0' && text[at] <= '9'; ++at)
        bytes = bytes * 10 + (size_t) (text[at] - '0');
    if (at == 0 || at > longestCount || at >= length || text[at] != '.' || bytes == 0 || bytes > largestBlock)
        return {};

    const char* characters = text + at + 1;
    const size_t count = length - at - 1;
    if (count != charactersFor (bytes))
        return {};
    for (size_t i = 0; i < count; ++i)
        if (characters[i] == '\0' || std::strchr (alphabet, characters[i]) == nullptr)
            return {};

    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String (text, length)) || block.getSize() != bytes)
        return {};
    return block;
}
} // namespace lv2state
