// px_lv2host: a small offline LV2 host on lilv, independent of JUCE and of the plug-in's code.
// It loads a plug-in by URI from LV2_PATH, provides the features that JUCE's LV2 plug-ins
// require (URID map, options with the block lengths, bounded block length), sets parameters
// on their control ports, and renders a WAV file through it.
//
//   px_lv2host info URI
//   px_lv2host render URI in.wav out.wav [--set NAME=VALUE]... [--block N] [--sidechain key.wav]
//              [--preset LABEL] [--announce N] [--host STYLE]... [--time PASSES]
//
// NAME is a parameter port's symbol, VALUE its plain value (a choice's index). A preset's port
// values are applied as a host applies them, and its state, if it has one, restored. The rest
// play the host behaviours that the LV2 standard allows and that a plug-in must survive: --announce tells the plug-in a largest block other than the one it is run with;
// --host unconnected leaves every port marked connectionOptional unconnected, --host reconnect
// connects fresh buffers before every block (and the optional ports only every other block),
// --host zero-runs runs zero samples before every block, --host disabled sets the enable port
// (lv2:enabled) to off, the host's own bypass; --host toggled switches it off at the first block
// boundary past a third of the input and on again past two thirds; --host restarted plays the input through once,
// deactivates and activates the plug-in (as hosts do to start afresh) and then renders. Output
// buffers are filled with NaN
// before every run, so that an output the plug-in leaves unwritten shows in the file.
// --time plays the input PASSES times (the file holds the last) and prints the time spent in the
// plug-in's run calls per frame. A render ends by printing the latency the plug-in reports on its
// lv2:latency port ("latency: N"), as a host would compensate it. --host no-options instantiates
// without the options feature, --host empty-options with an options list that holds none (a
// plug-in that refuses prints "the plug-in refused to instantiate").

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include "Lv2HostFeatures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct Audio
{
    int channels = 0;
    int rate = 0;
    std::vector<std::vector<float>> samples; // per channel
};

Audio readWav (const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error ("cannot read " + path + ": " + sf_strerror (nullptr));

    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);

    Audio audio;
    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.assign ((size_t) info.channels, std::vector<float> ((size_t) info.frames));
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            audio.samples[(size_t) c][(size_t) i] = interleaved[(size_t) i * (size_t) info.channels + (size_t) c];
    return audio;
}

void writeWav (const std::string& path, const Audio& audio)
{
    SF_INFO info {};
    info.channels = audio.channels;
    info.samplerate = audio.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error ("cannot write " + path + ": " + sf_strerror (nullptr));

    const size_t frames = audio.samples.empty() ? 0 : audio.samples[0].size();
    std::vector<float> interleaved (frames * (size_t) audio.channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < audio.channels; ++c)
            interleaved[i * (size_t) audio.channels + (size_t) c] = audio.samples[(size_t) c][i];
    sf_writef_float (file, interleaved.data(), (sf_count_t) frames);
    sf_close (file);
}

struct WorldDeleter { void operator() (LilvWorld* w) const { lilv_world_free (w); } };
using World = std::unique_ptr<LilvWorld, WorldDeleter>;

std::string nodeText (LilvNode* node)
{
    std::string text = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return text;
}

// "NAME MIN .. MAX [unit] [[label=value ...]] [toggled] [integer] [enumeration]" for one
// parameter port, read from the plug-in's description.
std::string describePort (LilvWorld* world, const LilvPlugin* plugin, const std::string& symbol, uint32_t index)
{
    const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
    const auto range = pxlv2::portRange (plugin, port);
    char text[160];
    std::snprintf (text, sizeof text, "%s %g .. %g", symbol.c_str(), range.minimum, range.maximum);
    std::string line = text;

    // The unit: the symbol of a unit the description defines, else the last part of LV2's.
    LilvNode* unitPredicate = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
    LilvNode* symbolPredicate = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#symbol");
    if (LilvNodes* units = lilv_port_get_value (plugin, port, unitPredicate); units != nullptr)
    {
        const LilvNode* unit = lilv_nodes_get_first (units);
        const std::string unitSymbol = nodeText (lilv_world_get (world, unit, symbolPredicate, nullptr));
        // A unit that is no URI (a blank node of a unit the description defines) has only its symbol.
        const std::string uri = lilv_node_is_uri (unit) ? lilv_node_as_uri (unit) : "";
        const std::string shown = unitSymbol.empty() ? uri.substr (uri.find_last_of ("#:") + 1) : unitSymbol;
        if (! shown.empty())
            line += " " + shown;
        lilv_nodes_free (units);
    }
    lilv_node_free (unitPredicate);
    lilv_node_free (symbolPredicate);

    LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
    std::map<float, std::string> byValue;
    LILV_FOREACH (scale_points, i, points)
    {
        const LilvScalePoint* point = lilv_scale_points_get (points, i);
        const char* label = lilv_node_as_string (lilv_scale_point_get_label (point));
        byValue[lilv_node_as_float (lilv_scale_point_get_value (point))] = label != nullptr ? label : "";
    }
    lilv_scale_points_free (points);
    std::string menu;
    for (const auto& [value, label] : byValue)
    {
        char entry[64];
        std::snprintf (entry, sizeof entry, "%s%s=%g", menu.empty() ? "" : " ", label.c_str(), value);
        menu += entry;
    }
    if (! menu.empty())
        line += " [" + menu + "]";

    for (const auto& [property, word] : { std::pair { LV2_CORE__toggled, " toggled" }, std::pair { LV2_CORE__integer, " integer" },
                                          std::pair { LV2_CORE__enumeration, " enumeration" } })
    {
        LilvNode* node = lilv_new_uri (world, property);
        if (lilv_port_has_property (plugin, port, node))
            line += word;
        lilv_node_free (node);
    }
    return line;
}

/** The plug-in's presets as label -> preset node (owned by the world's store until freed). */
std::map<std::string, LilvNode*> presetsOf (LilvWorld* world, const LilvPlugin* plugin)
{
    std::map<std::string, LilvNode*> found;
    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        found[nodeText (lilv_world_get (world, preset, label, nullptr))] = lilv_node_duplicate (preset);
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return found;
}

int info (LilvWorld* world, const std::string& uri)
{
    const LilvPlugin* plugin = pxlv2::findPlugin (world, uri);
    std::printf ("name: %s\n", nodeText (lilv_plugin_get_name (plugin)).c_str());
    std::printf ("author: %s\n", nodeText (lilv_plugin_get_author_name (plugin)).c_str());
    std::printf ("ports: %u\n", lilv_plugin_get_num_ports (plugin));
    // What the description says beyond the ports: the options a host must give, the licence,
    // the description a host's browser shows.
    const auto printEach = [&] (const char* label, const char* predicateUri) {
        LilvNode* predicate = lilv_new_uri (world, predicateUri);
        LilvNodes* values = lilv_plugin_get_value (plugin, predicate);
        LILV_FOREACH (nodes, i, values)
            std::printf ("%s: %s\n", label, lilv_node_as_string (lilv_nodes_get (values, i)));
        lilv_nodes_free (values);
        lilv_node_free (predicate);
    };
    printEach ("required option", LV2_OPTIONS__requiredOption);
    printEach ("supported option", LV2_OPTIONS__supportedOption);
    printEach ("license", "http://usefulinc.com/ns/doap#license");
    printEach ("description", "http://usefulinc.com/ns/doap#description");
    for (const auto& [symbol, index] : pxlv2::parameterPorts (world, plugin))
        std::printf ("parameter: %s\n", describePort (world, plugin, symbol, index).c_str());
    for (const auto& [label, preset] : presetsOf (world, plugin))
    {
        std::printf ("preset: %s <%s>\n", label.c_str(), lilv_node_as_uri (preset));
        lilv_node_free (preset);
    }
    return 0;
}

// The longest block the LV2 standard lets a host announce.
constexpr int maxBlockLength = 1 << 24;

struct Settings
{
    std::vector<std::pair<std::string, float>> values;
    int block = 512;
    std::string sidechain;
    std::string preset;   // a preset's label, applied before the settings
    int announce = 0;     // the largest block announced to the plug-in; 0: the block
    bool unconnected = false, reconnect = false, zeroRuns = false, disabled = false, toggled = false, restarted = false;
    bool noOptions = false, emptyOptions = false;
    int timedPasses = 0;
};

void clearSequence (std::vector<uint8_t>& buffer, LV2_URID sequenceType, bool forOutput)
{
    auto* atom = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
    // An input holds an empty sequence; an output offers its whole capacity to the plug-in.
    atom->atom.size = forOutput ? (uint32_t) (buffer.size() - sizeof (LV2_Atom)) : sizeof (LV2_Atom_Sequence_Body);
    atom->atom.type = sequenceType;
    atom->body.unit = 0;
    atom->body.pad = 0;
}

int render (LilvWorld* world, const std::string& uri, const std::string& inPath, const std::string& outPath,
            const Settings& settings)
{
    const LilvPlugin* plugin = pxlv2::findPlugin (world, uri);
    const auto parameters = pxlv2::parameterPorts (world, plugin);
    const Audio input = readWav (inPath);
    const Audio key = settings.sidechain.empty() ? Audio {} : readWav (settings.sidechain);
    const size_t frames = input.samples.empty() ? 0 : input.samples[0].size();

    const int32_t block = settings.block;
    pxlv2::HostFeatures host (settings.announce > 0 ? settings.announce : block, (float) input.rate);
    auto& urids = host.urids;
    auto& mapFeatureData = host.mapData;
    // The same features without the options, or with an options list that ends at once.
    const LV2_Options_Option noneGiven[1] {};
    const LV2_Feature emptyOptions { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (noneGiven) };
    const LV2_Feature* const withoutOptions[] { &host.map, &host.unmap, &host.bounded, nullptr };
    const LV2_Feature* const withEmptyOptions[] { &host.map, &host.unmap, &emptyOptions, &host.bounded, nullptr };
    const LV2_Feature* const* features = settings.noOptions      ? withoutOptions
                                       : settings.emptyOptions   ? withEmptyOptions
                                                                 : host.features;

    LilvInstance* instance = lilv_plugin_instantiate (plugin, input.rate, features);
    if (instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* enabledDesignation = lilv_new_uri (world, LV2_CORE__enabled);
    LilvNode* latencyDesignation = lilv_new_uri (world, LV2_CORE__latency);
    LilvNode* designationPredicate = lilv_new_uri (world, LV2_CORE__designation);
    LilvNode* optionalProperty = lilv_new_uri (world, LV2_CORE__connectionOptional);

    // Port buffers: audio in blocks, the sidechain silent where no key file is given. With
    // --host reconnect each audio port has two buffers, used in turn.
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audioBuffers[2] { std::vector<std::vector<float>> (portCount),
                                                      std::vector<std::vector<float>> (portCount) };
    std::vector<float> controlValues (portCount, 0.0f);
    int enablePort = -1;   // the host's own bypass switch, lv2:enabled
    int latencyPort = -1;  // where the plug-in reports its latency, lv2:latency
    std::vector<uint8_t> atomIn (16384), atomOut (16384);
    std::vector<int> audioInPorts, audioOutPorts;
    std::vector<bool> optional (portCount, false);
    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence);

    for (uint32_t p = 0; p < portCount; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        optional[p] = lilv_port_has_property (plugin, port, optionalProperty);
        const bool leave = settings.unconnected && optional[p];
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            for (auto& set : audioBuffers)
                set[p].assign ((size_t) block, 0.0f);
            lilv_instance_connect_port (instance, p, leave ? nullptr : audioBuffers[0][p].data());
            (isInput ? audioInPorts : audioOutPorts).push_back ((int) p);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* designation = lilv_port_get (plugin, port, designationPredicate);
            const bool isEnable = designation != nullptr && lilv_node_equals (designation, enabledDesignation);
            // A parameter starts at its default, as a host sets it; the host's switches as asked.
            controlValues[p] = isEnable                ? (settings.disabled ? 0.0f : 1.0f)
                             : designation == nullptr ? pxlv2::portRange (plugin, port).fallback
                                                      : 0.0f;
            if (isEnable)
                enablePort = (int) p;
            if (designation != nullptr && lilv_node_equals (designation, latencyDesignation))
                latencyPort = (int) p;
            lilv_node_free (designation);
            lilv_instance_connect_port (instance, p, leave ? nullptr : &controlValues[p]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, p, leave ? nullptr : isInput ? atomIn.data() : atomOut.data());
        }
    }

    if (! settings.preset.empty())
    {
        auto presets = presetsOf (world, plugin);
        const auto found = presets.find (settings.preset);
        LilvState* state = found != presets.end() ? lilv_state_new_from_world (world, &mapFeatureData, found->second) : nullptr;
        for (auto& entry : presets)
            lilv_node_free (entry.second);
        if (state == nullptr)
            throw std::runtime_error ("no preset " + settings.preset);
        // The preset's port values go where a host keeps them: the parameter ports' buffers.
        struct PortValues { const std::map<std::string, uint32_t>& ports; std::vector<float>& values; };
        PortValues target { parameters, controlValues };
        const auto setPortValue = [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t) {
            auto& into = *static_cast<PortValues*> (data);
            const auto found = into.ports.find (symbol);
            if (found != into.ports.end() && size == sizeof (float))
                into.values[found->second] = *static_cast<const float*> (value);
        };
        lilv_state_restore (state, instance, setPortValue, &target, 0, features);
        lilv_state_free (state);
    }

    for (const auto& [name, value] : settings.values)
    {
        const auto found = parameters.find (name);
        if (found == parameters.end())
            throw std::runtime_error ("no parameter " + name);
        controlValues[found->second] = value;
    }
    clearSequence (atomIn, sequenceType, false);
    lilv_instance_activate (instance);

    Audio output;
    output.channels = input.channels;
    output.rate = input.rate;
    output.samples.assign ((size_t) input.channels, std::vector<float> (frames));

    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::chrono::nanoseconds inPlugin {};
    // One pass of the whole input through the plug-in, block by block, into `output`.
    const auto play = [&] {
        for (size_t start = 0, blockIndex = 0; start < frames; start += (size_t) block, ++blockIndex)
        {
            const size_t n = std::min ((size_t) block, frames - start);
            auto& buffers = audioBuffers[settings.reconnect ? blockIndex % 2 : 0];
            if (settings.reconnect)
                for (int p : audioInPorts)
                    lilv_instance_connect_port (instance, (uint32_t) p, optional[(size_t) p] && blockIndex % 2 == 1 ? nullptr : buffers[(size_t) p].data());
            for (int p : audioOutPorts)
            {
                std::fill (buffers[(size_t) p].begin(), buffers[(size_t) p].end(), notANumber);
                if (settings.reconnect)
                    lilv_instance_connect_port (instance, (uint32_t) p, buffers[(size_t) p].data());
            }
            for (size_t i = 0; i < audioInPorts.size(); ++i)
            {
                auto& buffer = buffers[(size_t) audioInPorts[i]];
                std::fill (buffer.begin(), buffer.end(), 0.0f);
                // Main input first (its channel count; a mono file feeds both), then the key.
                const bool isKey = (int) i >= 2;
                const Audio& source = isKey ? key : input;
                const size_t channel = isKey ? i - 2 : i;
                if (source.channels == 0)
                    continue;
                const auto& from = source.samples[std::min (channel, (size_t) source.channels - 1)];
                for (size_t s = 0; s < n && start + s < from.size(); ++s)
                    buffer[s] = from[start + s];
            }
            if (settings.toggled && enablePort >= 0)
                controlValues[(size_t) enablePort] = start >= frames / 3 && start < 2 * frames / 3 ? 0.0f : 1.0f;
            if (settings.zeroRuns)
            {
                // Nothing may move: no samples, and the settings still wait for the first block.
                clearSequence (atomOut, sequenceType, true);
                lilv_instance_run (instance, 0);
            }
            clearSequence (atomOut, sequenceType, true);
            const auto started = std::chrono::steady_clock::now();
            lilv_instance_run (instance, (uint32_t) n);
            inPlugin += std::chrono::steady_clock::now() - started;
            for (int c = 0; c < output.channels && c < (int) audioOutPorts.size(); ++c)
                std::copy_n (buffers[(size_t) audioOutPorts[(size_t) c]].begin(), n, output.samples[(size_t) c].begin() + (long) start);
        }
    };
    if (settings.restarted)
    {
        play();
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
        inPlugin = {};
    }
    for (int pass = 1; pass < settings.timedPasses; ++pass)
        play();
    play();

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (LilvNode* node : { audioClass, controlClass, atomClass, inputClass, enabledDesignation, latencyDesignation,
                            designationPredicate, optionalProperty })
        lilv_node_free (node);

    writeWav (outPath, output);
    std::printf ("rendered %zu frames at %d Hz through %s\n", frames, input.rate, uri.c_str());
    if (latencyPort >= 0)
        std::printf ("latency: %d\n", (int) controlValues[(size_t) latencyPort]);
    if (settings.timedPasses > 0)
        std::printf ("plug-in: %.2f ns per frame\n",
                     (double) inPlugin.count() / (double) std::max (frames * (size_t) settings.timedPasses, (size_t) 1));
    return 0;
}

Settings parseSettings (int argc, char** argv, int first)
{
    Settings settings;
    for (int i = first; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            throw std::runtime_error ("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--set")
        {
            const auto eq = value.find ('=');
            if (eq == std::string::npos)
                throw std::runtime_error ("--set takes NAME=VALUE");
            char* end = nullptr;
            const float number = std::strtof (value.c_str() + eq + 1, &end);
            if (end == value.c_str() + eq + 1 || *end != '\0')
                throw std::runtime_error ("not a number: " + value);
            settings.values.emplace_back (value.substr (0, eq), number);
        }
        else if (arg == "--block")
        {
            settings.block = std::atoi (value.c_str());
            if (settings.block < 1 || settings.block > maxBlockLength)
                throw std::runtime_error ("--block takes 1 to 16777216");
        }
        else if (arg == "--sidechain")
            settings.sidechain = value;
        else if (arg == "--time")
        {
            settings.timedPasses = std::atoi (value.c_str());
            if (settings.timedPasses < 1 || settings.timedPasses > 10000)
                throw std::runtime_error ("--time takes 1 to 10000 passes");
        }
        else if (arg == "--preset")
            settings.preset = value;
        else if (arg == "--announce")
        {
            settings.announce = std::atoi (value.c_str());
            if (settings.announce < 1 || settings.announce > maxBlockLength)
                throw std::runtime_error ("--announce takes 1 to 16777216");
        }
        else if (arg == "--host")
        {
            bool& style = value == "unconnected" ? settings.unconnected
                        : value == "reconnect"   ? settings.reconnect
                        : value == "zero-runs"   ? settings.zeroRuns
                        : value == "disabled"    ? settings.disabled
                        : value == "toggled"     ? settings.toggled
                        : value == "restarted"   ? settings.restarted
                        : value == "no-options"  ? settings.noOptions
                        : value == "empty-options" ? settings.emptyOptions
                                                 : throw std::runtime_error ("--host takes unconnected, reconnect, zero-runs, disabled, toggled, restarted, no-options or empty-options");
            style = true;
        }
        else
            throw std::runtime_error ("unknown option " + arg);
    }
    return settings;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        World world (lilv_world_new());
        lilv_world_load_all (world.get());
        const std::string command = argc > 2 ? argv[1] : "";
        if (command == "info" && argc == 3)
            return info (world.get(), argv[2]);
        if (command == "render" && argc >= 5)
            return render (world.get(), argv[2], argv[3], argv[4], parseSettings (argc, argv, 5));
        std::fprintf (stderr, "usage: px_lv2host info URI\n"
                              "       px_lv2host render URI in.wav out.wav [--set NAME=VALUE]... [--block N] [--sidechain key.wav]\n"
                              "                  [--preset LABEL] [--announce N] [--host unconnected|reconnect|zero-runs|disabled|toggled|restarted|no-options|empty-options]... [--time PASSES]\n");
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "px_lv2host: %s\n", e.what());
        return 1;
    }
}
