#pragma once

#include <juce_core/juce_core.h>

/** Reads the XML of a saved-state block with the framework's rules (more than 8 bytes, the
    magic number, a positive stored length, at most the bytes present), but safely for any bytes:
    the framework's UTF-8 decoder and XML parser read past the end of malformed multi-byte
    sequences, so text that is not valid UTF-8 is refused (checked in a zero-padded copy), and so
    is XML other than the plain, shallow kind we write (see xmlIsPlainAndShallow). Null when the block is unusable. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);
