#include "processor/StateReader.h"
#include "family/prefs/XmlGuard.h"

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"
constexpr int headerBytes = 8;
constexpr int decoderSlack = 8;                 // zero bytes after the text
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto stored = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stored <= 0)
        return {};

    const int length = std::min (stored, sizeInBytes - headerBytes);
    juce::HeapBlock<char> text ((size_t) length + decoderSlack, true);
    std::memcpy (text.get(), juce::addBytesToPointer (data, headerBytes), (size_t) length);

    // Text that is not valid UTF-8 would be stored as is, and read past its end by the parser.
    if (! juce::CharPointer_UTF8::isValidString (text.get(), length) || ! family::xmlIsPlainAndShallow (text.get(), (size_t) length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text.get(), length));
}
