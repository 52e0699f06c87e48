// Loads a plug-in module, instantiates it, plays a block, leaves it loaded at rest for a second,
// unloads it and does it all again, in one process, as a host does that scans, closes a session
// and opens another:
//   px_module_cycle vst3 BUNDLE      through JUCE's VST3 hosting; the module is closed when the
//                                    framework shuts down (its module cache is released then)
//   px_module_cycle lv2 BUNDLE URI   through lilv; the module is closed with the instance
// While the instance rests it counts how often the process's other threads woke (the plug-in's
// own message thread among them): "at rest: N wake-ups a second". After each round it reads
// /proc/self/maps: the module's file must no longer be mapped. Prints a line per round and exits
// 0, or says what failed and exits 1.

#include "hosting/HostedPlugin.h"
#include "lv2host/Lv2HostFeatures.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int rounds = 2;
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;

/** The processor's name as VST3 bundles name their module folders (x86_64, aarch64). */
juce::String machineName()
{
    utsname names {};
    return uname (&names) == 0 ? juce::String (names.machine) : juce::String();
}

/** Times every thread of this process but the calling one gave up the processor to wait, so far
    (not counting preemption, which a loaded machine adds). */
long otherThreadsSwitches()
{
    long switches = 0;
    const auto self = std::to_string (gettid());
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        if (task.path().filename() == self)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                switches += std::stol (line.substr (line.find (':') + 1));
    }
    return switches;
}

/** How often the other threads wake per second while this one sleeps: a loaded plug-in at rest. */
long wakeUpsAtRest()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // past whatever loading set off
    const long before = otherThreadsSwitches();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    return otherThreadsSwitches() - before;
}

bool isMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.size() >= path.size() && line.compare (line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

/** One round through JUCE's VST3 hosting: a block of a tone through the plug-in. */
bool playVst3 (const juce::File& bundle, std::string& error, long& wakeUps)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    juce::String loadError;
    auto plugin = pxhost::loadPlugin (bundle, sampleRate, blockLength, loadError);
    if (plugin == nullptr)
    {
        error = "not loaded: " + loadError.toStdString();
        return false;
    }
    juce::AudioBuffer<float> buffer (2, blockLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockLength; ++i)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i));
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    const float level = buffer.getMagnitude (0, blockLength);
    wakeUps = wakeUpsAtRest();
    plugin->releaseResources();
    if (! (level > 0.0f && std::isfinite (level)))
    {
        error = "the block came back silent or not finite";
        return false;
    }
    return true;
}

/** One round through lilv: instantiated, a block run with no port connected (the plug-in plays
    silence then), freed with the world. */
bool playLv2 (const juce::File& bundle, const std::string& uri, std::string& error, long& wakeUps)
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundleNode = lilv_new_file_uri (world, nullptr, (bundle.getFullPathName() + "/").toRawUTF8());
    lilv_world_load_bundle (world, bundleNode);
    lilv_node_free (bundleNode);
    LilvNode* uriNode = lilv_new_uri (world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    bool played = false;
    if (plugin == nullptr)
        error = "lilv does not list " + uri;
    else
    {
        pxlv2::HostFeatures host (blockLength, (float) sampleRate);
        if (LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, host.features))
        {
            lilv_instance_activate (instance);
            lilv_instance_run (instance, blockLength);
            wakeUps = wakeUpsAtRest();
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
            played = true;
        }
        else
            error = "not instantiated";
    }
    lilv_world_free (world);
    return played;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::string format = argc > 2 ? argv[1] : "";
    if (! ((format == "vst3" && argc == 3) || (format == "lv2" && argc == 4)))
    {
        std::cerr << "usage: px_module_cycle vst3 BUNDLE | lv2 BUNDLE URI\n";
        return 1;
    }
    const juce::File bundle (juce::String::fromUTF8 (argv[2]));
    const auto module = format == "vst3"
        ? bundle.getChildFile ("Contents/" + machineName() + "-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so")
        : bundle.getChildFile ("lib" + bundle.getFileNameWithoutExtension() + ".so");
    const std::string modulePath = module.getFullPathName().toStdString();

    for (int round = 1; round <= rounds; ++round)
    {
        std::string error;
        long wakeUps = 0;
        const bool played = format == "vst3" ? playVst3 (bundle, error, wakeUps) : playLv2 (bundle, argv[3], error, wakeUps);
        if (! played)
        {
            std::cout << "round " << round << ": " << error << "\n";
            return 1;
        }
        if (isMapped (modulePath))
        {
            std::cout << "round " << round << ": played, but " << modulePath << " is still mapped\n";
            return 1;
        }
        std::cout << "round " << round << ": at rest: " << wakeUps << " wake-ups a second\n";
        std::cout << "round " << round << ": loaded, played, unloaded\n";
    }
    return 0;
}
