// The cost of the inline display a host draws in its mixer strip: `render` at the strip's size,
// for our LV2 bundle and for x42 darc (Debian's x42-plugins), in one lilv host and one run. Each
// plug-in first plays the demo drum loop, compressing, so that its picture is a working one;
// then the two are timed in interleaved rounds, a render every third block, as often as Ardour's
// GUI thread redraws while the engine runs.
// Usage: px_inline_bench [ROUNDS] [WIDTH MAX_HEIGHT]    (LV2_PATH must hold both bundles)

#include "common/DrumLoop.h"
#include "lv2host/Lv2HostFeatures.h"
#include "processor/formats/lv2/Lv2InlineDisplayInterface.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;
using Surface = lv2inline::ImageSurface;

/** One plug-in with stereo audio, its controls at their defaults (`drive` on the one named). */
struct Instance
{
    Instance (LilvWorld* world, const char* uri, const char* driveSymbol, float drive)
    {
        plugin = pxlv2::findPlugin (world, uri);
        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            throw std::runtime_error (std::string ("cannot instantiate ") + uri);
        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        const uint32_t ports = lilv_plugin_get_num_ports (plugin);
        controls.assign (ports, 0.0f);
        audio.assign (ports, std::vector<float> (blockLength, 0.0f));
        atoms.assign (ports, std::vector<uint64_t> (2048, 0));
        for (uint32_t p = 0; p < ports; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                lilv_instance_connect_port (instance, p, audio[p].data());
                if (lilv_port_is_a (plugin, port, inputClass) && inputs.size() < 2)
                    inputs.push_back (audio[p].data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[p] = pxlv2::portRange (plugin, port).fallback;
                if (std::string (lilv_node_as_string (lilv_port_get_symbol (plugin, port))) == driveSymbol)
                    controls[p] = drive;
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else
            {
                // Atom ports: an empty sequence in, room for one out.
                auto* atom = reinterpret_cast<LV2_Atom*> (atoms[p].data());
                atom->size = lilv_port_is_a (plugin, port, inputClass) ? 8 : (uint32_t) (atoms[p].size() * 8 - 8);
                atom->type = host.urids.map (LV2_ATOM__Sequence);
                lilv_instance_connect_port (instance, p, atom);
            }
        }
        for (LilvNode* node : { audioClass, inputClass, controlClass })
            lilv_node_free (node);
        display = static_cast<const lv2inline::Interface*> (lilv_instance_get_extension_data (instance, lv2inline::interfaceUri));
        if (display == nullptr)
            throw std::runtime_error (std::string ("no inline display in ") + uri);
        lilv_instance_activate (instance);
    }

    ~Instance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    void play (const juce::AudioBuffer<float>& loop, int& position)
    {
        for (size_t ch = 0; ch < inputs.size(); ++ch)
            for (int i = 0; i < blockLength; ++i)
                inputs[ch][i] = loop.getSample ((int) ch, (position + i) % loop.getNumSamples());
        position += blockLength;
        lilv_instance_run (instance, blockLength);
    }

    double renderSeconds (uint32_t width, uint32_t maxHeight)
    {
        const auto start = std::chrono::steady_clock::now();
        const Surface* s = display->render (lilv_instance_get_handle (instance), width, maxHeight);
        const auto end = std::chrono::steady_clock::now();
        if (s == nullptr || s->width <= 0 || s->height <= 0)
            throw std::runtime_error ("an empty picture");
        return std::chrono::duration<double> (end - start).count();
    }

    pxlv2::HostFeatures host { blockLength, (float) sampleRate };
    lv2inline::QueueDraw queueDraw { nullptr, [] (void*) {} };
    LV2_Feature queueDrawFeature { lv2inline::queueDrawUri, &queueDraw };
    const LV2_Feature* features[6] { &host.map, &host.unmap, &host.optionsFeature, &host.bounded, &queueDrawFeature, nullptr };
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    std::vector<std::vector<uint64_t>> atoms;
    std::vector<float*> inputs;
    const lv2inline::Interface* display = nullptr;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    const uint32_t width = argc > 3 ? (uint32_t) std::atoi (argv[2]) : 200, maxHeight = argc > 3 ? (uint32_t) std::atoi (argv[3]) : 112;
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    int result = 0;
    try
    {
        // Both compressing the loop by several dB: In +12 on ours, the threshold lowered on darc's.
        Instance ours (world, "https://pelmora.audio/plugins/px-fet-comp", "inGain", 12.0f);
        Instance darc (world, "http://gareus.org/oss/lv2/darc#stereo", "threshold", -30.0f);
        const auto loop = drumloop::demoLoop (sampleRate);
        int oursAt = 0, darcAt = 0;
        for (int b = 0; b < (int) (8.5 * sampleRate) / blockLength; ++b)
        {
            ours.play (loop, oursAt);
            darc.play (loop, darcAt);
        }
        constexpr int rendersPerRound = 300;
        // Ardour's GUI thread redraws about 30 times a second: every third block of 512 at 48 kHz.
        constexpr int blocksPerRender = 3;
        std::vector<double> oursRounds, darcRounds;
        for (int r = 0; r < rounds; ++r)
            for (Instance* which : { &ours, &darc })
            {
                double seconds = 0.0;
                for (int i = 0; i < rendersPerRound; ++i)
                {
                    for (int b = 0; b < blocksPerRender; ++b)
                        which->play (loop, which == &ours ? oursAt : darcAt);
                    seconds += which->renderSeconds (width, maxHeight);
                }
                (which == &ours ? oursRounds : darcRounds).push_back (seconds / rendersPerRound * 1e6);
            }
        const double a = median (oursRounds), b = median (darcRounds);
        std::printf ("render at %u x %u (median of %d rounds of %d): ours %.1f us, x42 darc %.1f us, ours / darc %.2f\n",
                     width, maxHeight, rounds, rendersPerRound, a, b, a / b);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "px_inline_bench: %s\n", e.what());
        result = 1;
    }
    lilv_world_free (world);
    return result;
}
