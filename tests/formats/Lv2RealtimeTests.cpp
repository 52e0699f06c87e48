// The LV2 bundle as a Linux host runs it, in this process: lilv instantiates the plug-in, the
// host's audio thread runs it with new values on its parameter ports in every block, and the
// host's UI thread drives the plug-in's own editor through the idle interface, inside an X window
// of its own. What the audio thread does inside run() is counted with the editor closed and open,
// and what the editor writes to the host's ports is recorded.

#include <gtest/gtest.h> // before Xlib, whose macros (None, Bool) it would trip over

#include "AudioThreadGuard.h"
#include "EditorAutomationCounts.h"
#include "FormatRun.h"
#include "tools/lv2host/Lv2HostFeatures.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{
constexpr int blockLength = 256;
constexpr double sampleRate = 48000.0;

using Counts = pxtest::CallbackCounts;
using PortWrites = std::vector<std::pair<uint32_t, float>>;   // port number, plain value

/** The editor reads and writes the user's preferences: a scratch home, as for every host here. */
void useScratchHome()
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

void resetSequence (std::vector<uint8_t>& buffer, LV2_URID sequenceType, bool forOutput = true)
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
    HostedPlugin() : world (lilv_world_new())
    {
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, (pxformats::lv2Folder / "PX FET Comp.lv2/").c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        plugin = pxlv2::findPlugin (world, pxformats::pluginUri);
        parameters = pxlv2::parameterPorts (world, plugin);
        instance = lilv_plugin_instantiate (plugin, sampleRate, host.features);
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

/** Plays with the editor closed or open; `editorWrites` gets what the editor wrote to the host's
    ports while the host's automation played. */
Counts play (bool editorOpen, PortWrites* editorWrites = nullptr)
{
    HostedPlugin hosted;
    if (hosted.instance == nullptr)
        return { -1, -1, -1, 0 };
    auto* const instance = hosted.instance;
    auto& controls = hosted.controls;

    Counts counts;
    {
        std::unique_ptr<OpenEditor> editor;
        if (editorOpen)
        {
            editor = std::make_unique<OpenEditor> (hosted.plugin, instance, hosted.host);
            if (! editor->isOpen())
                counts.heap = counts.locks = counts.writes = -1;
            else
                editor->open (hosted.parameterValues());
        }

        const char* automated[] = { "attack", "release", "colour", "mix", "inGain", "outGain" };
        std::atomic<bool> stop { false };
        std::thread audioThread ([&] {
            for (int block = 0; ! stop.load(); ++block)
            {
                // Ramps, as automation lanes: a new value of each parameter in every block.
                for (size_t a = 0; a < std::size (automated); ++a)
                {
                    const auto found = hosted.parameters.find (automated[a]);
                    if (found == hosted.parameters.end())
                        continue;
                    const auto& range = hosted.ranges[found->second];
                    controls[found->second] = range.minimum + (range.maximum - range.minimum)
                                                                  * (0.5f + 0.3f * (float) std::sin (0.05 * block + (double) a));
                }
                hosted.prepareBlock (block);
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
        if (editor != nullptr && editorWrites != nullptr)
            *editorWrites = editor->written;
    }
    return counts;
}
} // namespace

TEST (Lv2Realtime, AutomationWithTheEditorOpenAddsNothingToTheAudioThread)
{
    if (! pxtest::AudioThreadGuard::countsCHeap())
        GTEST_SKIP() << "the sanitizer owns the C heap here";
    useScratchHome();
    PortWrites editorWrites;
    const auto closed = play (false), open = play (true, &editorWrites);
    ASSERT_GE (open.heap, 0) << "the plug-in's editor did not open";
    pxtest::expectTheOpenEditorAddsNothing (closed, open);
    // The editor wrote nothing back of what the host's automation set on the audio thread.
    EXPECT_EQ (editorWrites, PortWrites {});
    std::printf ("per block, editor closed: %.2f locks; open: %.2f locks\n", (double) closed.locks / closed.blocks,
                 (double) open.locks / open.blocks);
}

TEST (Lv2Editor, BringsTheHostsPortsToAStateRestoredOverThem)
{
    // A state that release 1.2.9 saved, before the parameters were ports (in its Ardour session
    // fixture): restored while the host's ports hold their defaults, as a host that kept no port
    // values for it leaves them. The plug-in plays the state; the ports do not undo it. When the
    // editor opens, it brings each port that differs to the plug-in's value.
    useScratchHome();
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    const auto statePath = std::filesystem::path (PX_FIXTURES_DIR) / "ardour-1.2.9-lv2/plugins/265/state1/state.ttl";
    LilvState* state = lilv_state_new_from_file (hosted.world, &hosted.host.mapData, nullptr, statePath.c_str());
    ASSERT_NE (state, nullptr);
    lilv_state_restore (state, hosted.instance, nullptr, nullptr, 0, hosted.host.features);
    lilv_state_free (state);
    for (int block = 0; block < 4; ++block)
    {
        hosted.prepareBlock (block);
        lilv_instance_run (hosted.instance, blockLength);
    }

    OpenEditor editor (hosted.plugin, hosted.instance, hosted.host);
    ASSERT_TRUE (editor.isOpen());
    editor.open (hosted.parameterValues());
    std::map<std::string, float> written;
    for (const auto& [port, value] : editor.written)
        for (const auto& [symbol, index] : hosted.parameters)
            if (index == port)
                written[symbol] = value;
    // The values the fixture's session saved (tests/formats/ardour-workflows.lua, step 3); Gain
    // Match, Bypass and Delta were left at their defaults there, as the ports hold them.
    const std::map<std::string, float> saved { { "attack", 300 }, { "release", 700 }, { "ratio", 2 }, { "colour", 10 },
                                               { "mix", 60 },     { "inGain", 3 },    { "outGain", -5 }, { "scFilter", 400 },
                                               { "scListen", 1 } };
    EXPECT_EQ (editor.written.size(), saved.size());
    for (const auto& [symbol, value] : saved)
        EXPECT_TRUE (written.count (symbol) == 1 && std::abs (written[symbol] - value) <= 0.01f) << symbol;
}

TEST (Lv2Editor, AClickInTheEditorReachesTheHostsPortWithATouch)
{
    // A real click (xdotool) on the editor in the host's window, which sits at the display's top
    // left: the ratio's "8" button.
    useScratchHome();
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    OpenEditor editor (hosted.plugin, hosted.instance, hosted.host);
    ASSERT_TRUE (editor.isOpen());
    editor.open (hosted.parameterValues());
    EXPECT_TRUE (editor.written.empty()) << "the host's ports and the plug-in agree at the start";

    constexpr int eightX = 170, eightY = 412;   // in the editor, at 100 %
    pxformats::run ("xdotool mousemove " + std::to_string (eightX) + " " + std::to_string (eightY) + " click 1 mousemove 1 1");
    editor.runFor (std::chrono::milliseconds (600));

    // The host's Ratio port gets the choice's index, inside the host's touch of it.
    const uint32_t ratioPort = hosted.parameters.at ("ratio");
    const PortWrites clicked { { ratioPort, 1.0f } };
    EXPECT_EQ (editor.written, clicked);
    const std::vector<std::pair<uint32_t, bool>> touched { { ratioPort, true }, { ratioPort, false } };
    EXPECT_EQ (editor.touches, touched);
}
