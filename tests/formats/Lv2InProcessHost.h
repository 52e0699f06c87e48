#pragma once

// The LV2 bundle hosted in the test's own process, as a Linux host hosts it: lilv instantiates the
// plug-in with the host's buffers for every port, and the plug-in's own editor opens in an X
// window of the host's, driven through the idle interface on the host's UI thread.

#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) it would trip over

#include "FormatRun.h"
#include "tools/lv2host/Lv2HostFeatures.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

namespace pxlv2test
{
constexpr int blockLength = 256;
constexpr double sampleRate = 48000.0;

using PortWrites = std::vector<std::pair<uint32_t, float>>;   // port number, plain value

/** The editor reads and writes the user's preferences: a scratch home, as for every host here. */
inline void useScratchHome()
{
    const auto home = pxformats::scratch / "home";
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str(), 1);
}

/** The plug-in's own editor in a host window: the UI the description names, instantiated with
    access to the plug-in instance, as jalv and Ardour do. */
class OpenEditor
{
public:
    OpenEditor (const LilvPlugin* plugin, LilvInstance* instance, pxlv2::HostFeatures& host)
    {
        // As a toolkit host does, X errors are reported, not fatal: without a window manager some
        // of the atoms the plug-in's windowing asks for by name do not exist yet.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 900, 700, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        LILV_FOREACH (uis, i, uis)
        {
            const LilvUI* ui = lilv_uis_get (uis, i);
            char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
            library = dlopen (binary, RTLD_NOW);
            lilv_free (binary);
            const auto descriptorAt = library != nullptr ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : nullptr;
            for (uint32_t d = 0; descriptorAt != nullptr && descriptorAt (d) != nullptr; ++d)
                if (std::string (descriptorAt (d)->URI) == lilv_node_as_uri (lilv_ui_get_uri (ui)))
                    descriptor = descriptorAt (d);
            if (descriptor != nullptr)
            {
                char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
                const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
                const LV2_Feature parent { LV2_UI__parent, (void*) window };
                const LV2_Feature touchFeature { LV2_UI__touch, &touch };
                const LV2_Feature* features[] = { &host.map, &host.unmap, &host.optionsFeature, &instanceAccess, &parent,
                                                  &touchFeature, nullptr };
                LV2UI_Widget widget = nullptr;
                const auto record = [] (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol,
                                        const void* buffer) {
                    if (protocol == 0 && size == sizeof (float))
                        static_cast<OpenEditor*> (controller)->written.push_back ({ port, *static_cast<const float*> (buffer) });
                };
                handle = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), bundle,
                                                  record, this, &widget, features);
                lilv_free (bundle);
                idle = (const LV2UI_Idle_Interface*) descriptor->extension_data (LV2_UI__idleInterface);
                break;
            }
        }
        lilv_uis_free (uis);
    }

    ~OpenEditor()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool isOpen() const { return handle != nullptr && idle != nullptr; }

    /** As a host does once the editor exists: tells it what the host's parameter ports hold,
        then lets it run. */
    void open (const PortWrites& hostValues)
    {
        for (const auto& [port, value] : hostValues)
            descriptor->port_event (handle, port, sizeof (float), 0, &value);
        runFor (std::chrono::milliseconds (50));
    }

    /** What the editor wrote to the host's control ports, in order (on the UI thread only). */
    PortWrites written;
    /** The touches it reported: port, and whether grabbed. */
    std::vector<std::pair<uint32_t, bool>> touches;

    /** The host's UI thread for a while: idle calls at about 60 Hz, the window's events drained. */
    void runFor (std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            idle->idle (handle);
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (16));
        }
    }

private:
    LV2UI_Touch touch { this, [] (LV2UI_Feature_Handle self, uint32_t port, bool grabbed) {
                           static_cast<OpenEditor*> (self)->touches.push_back ({ port, grabbed });
                       } };
    Display* display = nullptr;
    Window window = 0;
    void* library = nullptr;   // lilv holds the same module open for the instance
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

inline void resetSequence (std::vector<uint8_t>& buffer, LV2_URID sequenceType, bool forOutput = true)
{
    // An input holds an empty sequence; an output offers its whole capacity to the plug-in.
    auto* atom = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
    atom->atom.size = forOutput ? (uint32_t) (buffer.size() - sizeof (LV2_Atom)) : (uint32_t) sizeof (LV2_Atom_Sequence_Body);
    atom->atom.type = sequenceType;
    atom->body = { 0, 0 };
}

/** The bundle's plug-in instantiated as a host does, with the host's buffers for every port:
    audio blocks, control values at their defaults (the enable switch on), atom sequences. */
struct HostedPlugin
{
    /** Instantiated with the host's usual features, or with `features` when given. */
    explicit HostedPlugin (const LV2_Feature* const* features = nullptr) : world (lilv_world_new())
    {
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (pxformats::lv2Folder / "PX FET Comp.lv2/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        plugin = pxlv2::findPlugin (world, pxformats::pluginUri);
        parameters = pxlv2::parameterPorts (world, plugin);
        instance = lilv_plugin_instantiate (plugin, sampleRate, features != nullptr ? features : host.features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
        audio.resize (portCount);
        controls.assign (portCount, 0.0f);
        ranges.resize (portCount);
        for (uint32_t p = 0; p < portCount; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                audio[p].assign (blockLength, 0.0f);
                lilv_instance_connect_port (instance, p, audio[p].data());
                if (isInput)
                    inputs.push_back (audio[p].data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                ranges[p] = pxlv2::portRange (plugin, port);
                controls[p] = ranges[p].fallback;
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (instance, p, isInput ? atomIn.data() : atomOut.data());
        }
        for (LilvNode* node : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (node);
        resetSequence (atomIn, sequenceType, false);
        lilv_instance_activate (instance);
    }

    ~HostedPlugin()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    /** The buffers of the block numbered `block`: a tone in, empty sequences. */
    void prepareBlock (int block)
    {
        for (size_t ch = 0; ch < inputs.size(); ++ch)
            for (int i = 0; i < blockLength; ++i)
                inputs[ch][i] = 0.5f * (float) std::sin (0.03 * (block * blockLength + i) * (1 + ch % 2));
        resetSequence (atomIn, sequenceType, false);
        resetSequence (atomOut, sequenceType);
    }

    /** The parameter ports' values, as the host holds them. */
    PortWrites parameterValues() const
    {
        PortWrites values;
        for (const auto& entry : parameters)
            values.push_back ({ entry.second, controls[entry.second] });
        std::sort (values.begin(), values.end());
        return values;
    }

    pxlv2::HostFeatures host { blockLength, (float) sampleRate };
    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, uint32_t> parameters;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<pxlv2::PortRange> ranges;
    std::vector<uint8_t> atomIn = std::vector<uint8_t> (16384), atomOut = std::vector<uint8_t> (16384);
    std::vector<float*> inputs;
    const LV2_URID sequenceType = host.urids.map (LV2_ATOM__Sequence);
};

} // namespace pxlv2test
