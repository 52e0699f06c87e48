#pragma once

// States as an LV2 host holds them, written out by the tests (not by the plug-in's code).

#include <cstdint>
#include <string>
#include <vector>

namespace pxlv2test
{
// The saved block as the processor writes it (magic, length, text, a zero byte), and the state
// string the LV2 wrapper stores it in: "<bytes>.<characters>" in the framework's base64, which
// reads six bits at a time from the lowest bit up, with its own alphabet.
inline std::string stateString (const std::string& xml)
{
    std::vector<uint8_t> bytes { 0x56, 0x43, 0x32, 0x21 };
    const uint32_t length = (uint32_t) xml.size() + 1;
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((uint8_t) (length >> (8 * i)));
    bytes.insert (bytes.end(), xml.begin(), xml.end());
    bytes.push_back (0);

    static const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    for (size_t c = 0; c < (bytes.size() * 8 + 5) / 6; ++c)
    {
        int value = 0;
        for (size_t bit = 0; bit < 6; ++bit)
        {
            const size_t at = c * 6 + bit;
            if (at / 8 < bytes.size() && ((bytes[at / 8] >> (at % 8)) & 1) != 0)
                value |= 1 << bit;
        }
        text += alphabet[value];
    }
    return text;
}

inline std::string stateXml (const std::string& params, const std::string& root = "STATE")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + params + "</" + root + ">";
}

} // namespace pxlv2test
