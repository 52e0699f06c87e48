#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace family
{
/** JUCE's XML parser recurses once per nested element, so a corrupt or hostile document (a saved
    state, a preference file) could exhaust the calling thread's stack. Our own documents nest two
    levels deep; anything deeper than this is refused before it reaches the parser. */
constexpr int maxXmlNesting = 32;

/** Preference files are a few hundred bytes; a file far larger is not ours to read (and the
    framework's parser is slow on large malformed text). */
constexpr juce::int64 maxPreferenceFileBytes = 16384;

/** True when the XML text is the plain kind we write: an optional XML declaration first, then
    elements and text only (no comments, CDATA, DOCTYPE or further processing instructions,
    on which the framework's parser can search the text again at every position or loop for
    good), nested at most `limit` elements deep. Quoted attribute values are stepped over. */
bool xmlIsPlainAndShallow (const char* text, std::size_t length, int limit = maxXmlNesting) noexcept;

/** True when the file holds valid UTF-8 text of a size and nesting that the framework's XML
    reader can take; a missing file is fine (it reads as empty). */
bool fileIsSafeToParse (const juce::File& file);
} // namespace family
