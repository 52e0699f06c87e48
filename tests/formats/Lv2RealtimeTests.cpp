// The LV2 bundle as a Linux host runs it, in this process: lilv instantiates the plug-in, the
// host's audio thread runs it with parameter changes (patch:Set) in every block, and the host's UI
// thread drives the plug-in's own editor through the idle interface, inside an X window of its
// own. What the audio thread does inside run() is counted with the editor closed and open.

#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) it would trip over

#include "AudioThreadGuard.h"
#include "EditorAutomationCounts.h"
#include "FormatRun.h"
#include "tools/lv2host/Lv2HostFeatures.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int blockLength = 256;
constexpr double sampleRate = 48000.0;

using Counts = pxtest::CallbackCounts;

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
                const LV2_Feature* features[] = { &host.map, &host.unmap, &host.optionsFeature, &instanceAccess, &parent, nullptr };
                LV2UI_Widget widget = nullptr;
                handle = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), bundle,
                                                  [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                                  nullptr, &widget, features);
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
    Display* display = nullptr;
    Window window = 0;
    void* library = nullptr;   // lilv holds the same module open for the instance
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

void resetSequence (std::vector<uint8_t>& buffer, LV2_URID sequenceType)
{
    // An output offers its whole capacity to the plug-in.
    auto* atom = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
    atom->atom.size = (uint32_t) (buffer.size() - sizeof (LV2_Atom));
    atom->atom.type = sequenceType;
    atom->body = { 0, 0 };
}

Counts play (bool editorOpen)
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, (pxformats::lv2Folder / "PX FET Comp.lv2/").c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    const LilvPlugin* plugin = pxlv2::findPlugin (world, pxformats::pluginUri);
    const auto parameters = pxlv2::writableParameters (world, plugin);

    pxlv2::HostFeatures host (blockLength, (float) sampleRate);
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, host.features);
    if (instance == nullptr)
    {
        lilv_world_free (world);
        return { -1, -1, -1, 0 };
    }

    // Ports: audio in and out, the host's enable switch on, the atom control ports.
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audio (portCount);
    std::vector<float> controls (portCount, 1.0f);
    std::vector<uint8_t> atomIn (16384), atomOut (16384);
    std::vector<float*> inputs;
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
            lilv_instance_connect_port (instance, p, &controls[p]);
        else if (lilv_port_is_a (plugin, port, atomClass))
            lilv_instance_connect_port (instance, p, isInput ? atomIn.data() : atomOut.data());
    }
    for (LilvNode* node : { audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (node);
    lilv_instance_activate (instance);

    Counts counts;
    {
        std::unique_ptr<OpenEditor> editor;
        if (editorOpen)
        {
            editor = std::make_unique<OpenEditor> (plugin, instance, host);
            if (! editor->isOpen())
                counts.heap = counts.locks = counts.writes = -1;
        }

        const char* automated[] = { "attack", "release", "colour", "mix", "inGain", "outGain" };
        const LV2_URID sequenceType = host.urids.map (LV2_ATOM__Sequence);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.mapData);
        std::atomic<bool> stop { false };
        std::thread audioThread ([&] {
            for (int block = 0; ! stop.load(); ++block)
            {
                for (size_t ch = 0; ch < inputs.size(); ++ch)
                    for (int i = 0; i < blockLength; ++i)
                        inputs[ch][i] = 0.5f * (float) std::sin (0.03 * (block * blockLength + i) * (1 + ch % 2));
                // Ramps, as automation lanes: a new value of each parameter in every block.
                lv2_atom_forge_set_buffer (&forge, atomIn.data(), atomIn.size());
                LV2_Atom_Forge_Frame sequence;
                lv2_atom_forge_sequence_head (&forge, &sequence, 0);
                for (size_t p = 0; p < std::size (automated); ++p)
                {
                    const auto found = parameters.find (automated[p]);
                    if (found != parameters.end())
                        pxlv2::forgePatchSet (forge, host.urids, found->second,
                                              0.5f + 0.3f * (float) std::sin (0.05 * block + (double) p));
                }
                lv2_atom_forge_pop (&forge, &sequence);
                resetSequence (atomOut, sequenceType);
                if (block < 8)
                {
                    lilv_instance_run (instance, blockLength); // the first blocks settle
                    continue;
                }
                const pxtest::AudioThreadGuard guard;
                lilv_instance_run (instance, blockLength);
                counts.heap += guard.allocations();
                counts.locks += guard.locks();
                counts.writes += guard.writes();
                ++counts.blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
        if (editor != nullptr && editor->isOpen())
            editor->runFor (std::chrono::milliseconds (1500));
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        stop = true;
        audioThread.join();
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_world_free (world);
    return counts;
}
} // namespace

TEST (Lv2Realtime, AutomationWithTheEditorOpenAddsNothingToTheAudioThread)
{
    if (! pxtest::AudioThreadGuard::countsCHeap())
        GTEST_SKIP() << "the sanitizer owns the C heap here";
    // The editor reads and writes the user's preferences: a scratch home, as for every host here.
    const auto home = pxformats::scratch / "home";
    std::filesystem::create_directories (home);
    setenv ("HOME", home.c_str(), 1);
    const auto closed = play (false), open = play (true);
    ASSERT_GE (open.heap, 0) << "the plug-in's editor did not open";
    pxtest::expectTheOpenEditorAddsNothing (closed, open);
    std::printf ("per block, editor closed: %.2f locks; open: %.2f locks\n", (double) closed.locks / closed.blocks,
                 (double) open.locks / open.blocks);
}
