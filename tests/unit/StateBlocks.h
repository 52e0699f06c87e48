#pragma once

#include <juce_core/juce_core.h>

#include <climits>

namespace pxtest
{
constexpr int naturalLength = INT_MIN;

/** A saved-state block around `xml`: magic, stored length, text and a zero byte. The stored
    length may be overridden to fake a corrupt header. */
inline juce::MemoryBlock stateBlock (const juce::String& xml, int storedLength = naturalLength, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    const auto text = xml.toStdString();
    out.writeInt (storedLength != naturalLength ? storedLength : (int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace pxtest
