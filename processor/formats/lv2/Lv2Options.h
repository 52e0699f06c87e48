#pragma once

// What a host tells an LV2 instance in its options, read as hosts actually send it, and the
// options the framework's wrapper is given in their place.
//
// The buf-size extension gives block lengths only as non-negative integers, and hosts differ in
// how wide they make them: Audacity sends atom:Int values 8 bytes wide, others 4-byte atom:Int or
// atom:Long. The framework parses a number only when its size equals its type's and refuses to
// instantiate without a maximum it can read; it then prepares for the whole of whatever maximum
// it reads (Audacity announces 2^20 frames). This layer takes every run in pieces it chooses
// (see Lv2Entry), so the framework is always told one 4-byte maximum: the piece length.

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace lv2options
{
/** The longest piece of a run the plug-in is prepared for. Hosts' blocks are at most this long
    in every host we know of (Ardour's and Audacity's largest are 8192); a longer run is taken in
    pieces of it, and a host that announces less is given pieces of its own length. */
constexpr uint32_t longestPiece = 8192;

/** An integer option of any width hosts send: atom:Int or atom:Long of 4 or 8 bytes. Nothing for
    another type or size, or a null value. */
std::optional<int64_t> readInteger (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType);

/** The option `key` among `options` (terminated by a zero key and a null value), or null. */
const LV2_Options_Option* findOption (const LV2_Options_Option* options, LV2_URID key);

/** The host's UI scale (ui:scaleFactor, a 4-byte atom:Float), or 1 where it gives none that
    is a usable scale. */
float uiScale (const LV2_URID_Map& map, const LV2_Options_Option* options);

/** The piece length for the host's options: its maximum block length when it announced a usable
    one of at most longestPiece, otherwise longestPiece. Never a refusal. */
uint32_t pieceLength (const LV2_URID_Map& map, const LV2_Options_Option* options);

/** The host's features as the framework's wrapper is to see them: the options list holds one
    4-byte maximum block length (`piece`) in place of the host's block lengths, and bounded block
    length is offered, which this layer guarantees. The features point into this object. */
class FrameworkFeatures
{
public:
    FrameworkFeatures (const LV2_Feature* const* hostFeatures, LV2_URID_Map& map, uint32_t piece);
    FrameworkFeatures (const FrameworkFeatures&) = delete;
    FrameworkFeatures& operator= (const FrameworkFeatures&) = delete;

    const LV2_Feature* const* get() const noexcept { return list.data(); }

private:
    int32_t maxBlock;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> list;
};
} // namespace lv2options
