/*
 * Reads the block length and the UI scale from a host's options, falling back to a default when a
 * value is absent, of the wrong type or out of range. It also builds the feature list JUCE is
 * given: the host's features, with the options replaced by a copy that states the piece length as
 * the longest block.
 */
#include "processor/formats/lv2/Lv2Options.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/ui/ui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace lv2options
{
// The type must be one of the two integers, but the size decides how many bytes are read. memcpy
// is used because the value's alignment is not known.
std::optional<int64_t> readInteger (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType)
{
    if (option.value == nullptr || (option.type != intType && option.type != longType))
        return {};
    if (option.size == sizeof (int32_t))
    {
        int32_t value;
        std::memcpy (&value, option.value, sizeof value);
        return value;
    }
    if (option.size == sizeof (int64_t))
    {
        int64_t value;
        std::memcpy (&value, option.value, sizeof value);
        return value;
    }
    return {};
}

const LV2_Options_Option* findOption (const LV2_Options_Option* options, LV2_URID key)
{
    // The list ends at an entry with both a zero key and a null value.
    for (auto* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
        if (o->key == key)
            return o;
    return nullptr;
}

uint32_t pieceLength (const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    const auto* option = findOption (options, urid (LV2_BUF_SIZE__maxBlockLength));
    const auto announced = option != nullptr ? readInteger (*option, urid (LV2_ATOM__Int), urid (LV2_ATOM__Long))
                                             : std::optional<int64_t> {};
    // Checked in 64 bits before narrowing: 4294967360 would otherwise turn into 64.
    if (! announced.has_value() || *announced < 1 || *announced > (int64_t) longestPiece)
        return longestPiece;
    return (uint32_t) *announced;
}

float uiScale (const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto* option = findOption (options, map.map (map.handle, LV2_UI__scaleFactor));
    // Zero lies outside the accepted range, so an option that is not read ends as 1.0.
    float scale = 0.0f;
    if (option != nullptr && option->value != nullptr && option->size == sizeof scale
        && option->type == map.map (map.handle, LV2_ATOM__Float))
        std::memcpy (&scale, option->value, sizeof scale);
    return std::isfinite (scale) && scale >= 0.5f && scale <= 4.0f ? scale : 1.0f;
}

FrameworkFeatures::FrameworkFeatures (const LV2_Feature* const* hostFeatures, LV2_URID_Map& map, uint32_t piece)
    : maxBlock ((int32_t) piece)
{
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    const LV2_URID blockLengths[] = { urid (LV2_BUF_SIZE__minBlockLength), urid (LV2_BUF_SIZE__maxBlockLength),
                                      urid (LV2_BUF_SIZE__nominalBlockLength) };
    const LV2_Options_Option* hostOptions = nullptr;
    bool bounded = false;
    for (auto* const* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
    {
        if ((*f)->URI == nullptr)
            continue;
        if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            hostOptions = static_cast<const LV2_Options_Option*> ((*f)->data);
        else
        {
            bounded |= std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) == 0;
            features.push_back (**f);
        }
    }

    // Points at the member maxBlock, so this object must stay alive and in place while the options
    // are read.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, blockLengths[1], sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock });
    // The host's own block lengths are left out, as they could contradict the piece length.
    for (auto* o = hostOptions; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
        if (std::find (std::begin (blockLengths), std::end (blockLengths), o->key) == std::end (blockLengths))
            options.push_back (*o);
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // Taken after the last option is added, since a growing vector moves its elements.
    features.push_back ({ LV2_OPTIONS__options, options.data() });
    if (! bounded)
        features.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    // Likewise, the addresses are collected only once the features are complete.
    for (auto& feature : features)
        list.push_back (&feature);
    list.push_back (nullptr);
}
} // namespace lv2options
