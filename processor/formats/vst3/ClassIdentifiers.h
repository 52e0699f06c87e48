#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/** The words that make up the plug-in's VST3 class identifiers: this first word, a word per
    class, then the manufacturer and plug-in codes (build settings). Hosts find saved projects
    and presets by these, so they never change. */
namespace classids
{
constexpr std::uint32_t firstWord = 0xABCDEF01;
constexpr std::uint32_t componentWord = 0x9182FAEB;
constexpr std::uint32_t compatibilityWord = 0xC0DEF00D;

/** A class identifier as 32 hex digits, most significant byte first (how preset files and
    module information write it). */
inline std::string hexOf (std::uint32_t classWord, std::uint32_t manufacturerCode, std::uint32_t pluginCode)
{
    char text[33];
    std::snprintf (text, sizeof (text), "%08X%08X%08X%08X", (unsigned) firstWord, (unsigned) classWord,
                   (unsigned) manufacturerCode, (unsigned) pluginCode);
    return text;
}
} // namespace classids
