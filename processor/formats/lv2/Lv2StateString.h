#pragma once

// The plug-in's state as the LV2 wrapper stores it: one atom:String property holding the saved
// block in the framework's base64 form, "<byte count>.<characters>". The framework's decoder
// allocates whatever byte count the text claims before it looks at the characters, so a host's
// corrupt or hostile string ("-1.", "4294967295.") would abort the host; this checks the text
// first and decodes only a count the characters can carry.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace lv2state
{
/** The largest block a state string may claim. Our saved states are about a kilobyte; this
    leaves room for any later version's while refusing what no version writes. */
constexpr size_t largestBlock = 1 << 20;

/** The saved block in `text` (at most `size` bytes, a terminating zero included or not), or
    nothing when the text is not what the framework's encoder writes: a decimal count of 1 to
    largestBlock bytes, a dot, and exactly as many characters of its alphabet as the count
    takes. */
std::optional<juce::MemoryBlock> decodeStateString (const char* text, size_t size);
} // namespace lv2state
