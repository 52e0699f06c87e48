#pragma once

// What a small LV2 host on lilv gives a plug-in, shared by px_lv2host and the tests that load the
// LV2 bundle in their own process: the URID map, the options and features JUCE's LV2 plug-ins
// require, and the plug-in's parameter ports.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pxlv2
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        auto [it, inserted] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));
        if (inserted)
            uris.emplace_back (uri);
        return it->second;
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }
};

/** The features of an instance: URID map and unmap, the block lengths and rate as options, and
    bounded block length. Not copyable: the features point into it. */
struct HostFeatures
{
    HostFeatures (int32_t largestBlock, float sampleRate) : announced (largestBlock), rate (sampleRate)
    {
        const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &announced };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &announced };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &announced };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), floatType, &rate };
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }
    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    UridMap urids;
    LV2_URID_Map mapData { &urids, UridMap::mapCallback };
    LV2_URID_Unmap unmapData { &urids, UridMap::unmapCallback };
    int32_t announced;
    float rate;
    LV2_Options_Option options[5] {};
    LV2_Feature map { LV2_URID__map, &mapData };
    LV2_Feature unmap { LV2_URID__unmap, &unmapData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &map, &unmap, &optionsFeature, &bounded, nullptr };
};

inline const LilvPlugin* findPlugin (LilvWorld* world, const std::string& uri)
{
    LilvNode* node = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    if (plugin == nullptr)
        throw std::runtime_error ("no LV2 plug-in " + uri + " on LV2_PATH");
    // Also loads the plug-in's data files, which lilv otherwise reads on first use.
    if (! lilv_plugin_verify (plugin))
        throw std::runtime_error ("the description of " + uri + " is incomplete");
    return plugin;
}

/** A control port's default, minimum and maximum from the plug-in's description (0 for one it
    does not give). */
struct PortRange
{
    float fallback = 0.0f, minimum = 0.0f, maximum = 0.0f;
};

inline PortRange portRange (const LilvPlugin* plugin, const LilvPort* port)
{
    LilvNode *fallback = nullptr, *minimum = nullptr, *maximum = nullptr;
    lilv_port_get_range (plugin, port, &fallback, &minimum, &maximum);
    const auto value = [] (LilvNode* node) {
        const float v = node != nullptr ? lilv_node_as_float (node) : 0.0f;
        lilv_node_free (node);
        return v;
    };
    return { value (fallback), value (minimum), value (maximum) };
}

// The plug-in's parameters: its control input ports that carry no designation (the host's own
// switches, enabled and free-wheeling, do), by symbol, with their port numbers.
inline std::map<std::string, uint32_t> parameterPorts (LilvWorld* world, const LilvPlugin* plugin)
{
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* designation = lilv_new_uri (world, LV2_CORE__designation);
    std::map<std::string, uint32_t> bySymbol;
    for (uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        LilvNodes* designations = lilv_port_get_value (plugin, port, designation);
        if (lilv_port_is_a (plugin, port, controlClass) && lilv_port_is_a (plugin, port, inputClass)
            && lilv_nodes_size (designations) == 0)
            bySymbol[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = p;
        lilv_nodes_free (designations);
    }
    for (LilvNode* node : { controlClass, inputClass, designation })
        lilv_node_free (node);
    return bySymbol;
}
} // namespace pxlv2
