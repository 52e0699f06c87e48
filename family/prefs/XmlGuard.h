#pragma once

#include <cstddef>

namespace family
{
/** JUCE's XML parser recurses once per nested element, so a corrupt or hostile document (a saved
    state, a preference file) could exhaust the calling thread's stack. Our own documents nest two
    levels deep; anything deeper than this is refused before it reaches the parser. */
constexpr int maxXmlNesting = 32;

/** Preference files are a few hundred bytes; a file far larger is not ours to read. */
constexpr long long maxPreferenceFileBytes = 1 << 20;

/** True when the XML text nests at most `limit` elements deep (comments, CDATA, processing
    instructions and quoted attribute values are skipped). */
bool xmlNestingWithin (const char* text, std::size_t length, int limit = maxXmlNesting) noexcept;

/** False for a saved-state block whose XML nests too deep. Blocks that the state reader refuses
    anyway (too short, wrong magic, no length) pass, and are refused there. */
bool stateBlockIsSafeToParse (const void* data, int sizeInBytes) noexcept;
} // namespace family
