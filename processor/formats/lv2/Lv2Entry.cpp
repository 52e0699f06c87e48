// The bundle's LV2 entry points: a thin layer in front of JUCE's plug-in and UI descriptors.
//
// The LV2 standard lets a host leave a port marked connectionOptional unconnected (a null
// buffer), reconnect ports between runs and run zero samples. JUCE's wrapper copies every input
// channel from its port without looking, and writes its control output without looking, so a
// host that leaves the sidechain unconnected would crash it. This layer keeps the host's
// connections itself and hands JUCE a silent buffer for an unconnected input and a private
// sequence for an unconnected control output, so every run reads and writes valid memory. A run
// longer than the block length the host announced is taken in pieces of that length, and what
// each piece sends the host joins the run's control output at its place in the run.
//
// The plug-in's parameters are control input ports after JUCE's own (Lv2ParameterPorts), and
// the editor tells the host of its changes by port writes (Lv2UiBridge).
//
// The UI reaches the plug-in instance through the host's instance-access feature, which carries
// this layer's handle; the UI descriptor swaps in JUCE's own before JUCE sees it, and stands in
// front of JUCE's UI instance as this layer does of the plug-in's.
//
// LV2 hosts activate an instance to start it afresh (after deactivating it, around a bounce, say);
// JUCE's wrapper does nothing there, so this layer resets the processor itself.
//
// Every entry point is called from C: no exception may leave one. Each catches whatever the
// framework throws (an allocation that fails, say) and answers as the LV2 interface defines a
// failure: a null handle, a failure status, or a run that leaves the outputs silent.

#include "processor/CreationWatch.h"
#include "processor/FetAudioProcessor.h"
#include "processor/formats/lv2/Lv2InlineDisplay.h"
#include "processor/formats/lv2/Lv2Options.h"
#include "processor/formats/lv2/Lv2ParameterPorts.h"
#include "processor/formats/lv2/Lv2Ports.h"
#include "processor/formats/lv2/Lv2Sequence.h"
#include "processor/formats/lv2/Lv2StateString.h"
#include "processor/formats/lv2/Lv2UiBridge.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// JUCE's entry points, renamed at compile time so that these can stand in front of them.
extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* juceLv2uiDescriptor (uint32_t index);

namespace
{
using lv2ports::audioInputs;
using lv2ports::audioPorts;
using lv2ports::controlIn;
using lv2ports::controlOut;

// Room for the parameter messages the plug-in may send in one run (JUCE asks hosts for 9056).
constexpr size_t privateSequenceBytes = 16384;

const LV2_Descriptor& juceDescriptor() { return *juceLv2Descriptor (0); }

template <typename Data>
const Data* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const Data*> ((*f)->data);
    return nullptr;
}

/** Runs `call`, answering `failure` if it throws. */
template <typename Result, typename Call>
Result guarded (Result failure, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failure;
    }
}

template <typename Call>
void guarded (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}

// The rates the engine is designed for, with room on both sides; a host's rate beyond these is
// refused rather than guessed at.
constexpr double lowestRate = 8000.0, highestRate = 768000.0;

/** One plug-in instance: JUCE's, and the host's connections as the host made them. */
struct Instance
{
    LV2_Handle juce = nullptr;
    FetAudioProcessor* processor = nullptr;   // inside JUCE's instance, which owns it
    std::unique_ptr<Lv2ParameterPorts> parameters;
    std::unique_ptr<lv2inline::Display> display;
    uint32_t maxBlock = 0;                    // the longest piece JUCE runs (Lv2Options)
    std::vector<float> silence;               // maxBlock zeros, read for an unconnected input
    std::vector<uint64_t> privateOut;         // the control output when the host gives none
    float* audio[audioPorts] {};
    const LV2_Atom_Sequence* hostIn = nullptr;
    LV2_Atom_Sequence* hostOut = nullptr;
    LV2_Atom_Sequence emptyIn {};             // the control input for a long run's later pieces
    LV2_URID stateKey = 0, stringType = 0;    // the state property JUCE's wrapper stores, and its type

    LV2_Atom_Sequence* privateSequence()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (privateOut.data());
        // An output offers its whole capacity to the plug-in before every run.
        sequence->atom.size = (uint32_t) (privateSequenceBytes - sizeof (LV2_Atom));
        sequence->atom.type = 0;
        return sequence;
    }

    /** Adds the events a later piece of a long run wrote to the host's control output, at
        their place in the whole run, as far as the capacity the host offered allows. */
    void forwardPieceEvents (uint32_t offset, uint32_t hostCapacity)
    {
        if (hostOut != nullptr)
            pxlv2::appendShiftedEvents (*reinterpret_cast<const LV2_Atom_Sequence*> (privateOut.data()), *hostOut,
                                        hostCapacity, offset);
    }

    /** Silences the host's outputs for `n` samples from `offset` on. */
    void silenceOutputs (uint32_t offset, uint32_t n) noexcept
    {
        for (uint32_t p = audioInputs; p < audioPorts; ++p)
            if (audio[p] != nullptr)
                std::fill_n (audio[p] + offset, n, 0.0f);
    }

    /** Connects JUCE's ports for `n` samples from `offset` on, then runs it. */
    void runPiece (uint32_t offset, uint32_t n, bool first)
    {
        const auto& d = juceDescriptor();
        for (uint32_t p = 0; p < audioPorts; ++p)
        {
            float* buffer = audio[p] != nullptr ? audio[p] + offset
                          : p < audioInputs     ? silence.data()
                                                : nullptr; // JUCE writes no unconnected output
            d.connect_port (juce, p, buffer);
        }
        const auto* in = first ? parameters->controlInput (hostIn) : &emptyIn;
        d.connect_port (juce, controlIn, const_cast<LV2_Atom_Sequence*> (in));
        d.connect_port (juce, controlOut, first && hostOut != nullptr ? hostOut : privateSequence());
        d.run (juce, n);
    }
};

Instance* instanceOf (LV2_Handle handle) { return static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    auto* map = const_cast<LV2_URID_Map*> (findFeature<LV2_URID_Map> (features, LV2_URID__map));
    if (map == nullptr || map->map == nullptr || ! (rate >= lowestRate && rate <= highestRate))
        return nullptr;

    auto instance = std::make_unique<Instance>();
    const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
    instance->maxBlock = lv2options::pieceLength (*map, options);
    instance->silence.assign (instance->maxBlock, 0.0f);
    instance->privateOut.assign (privateSequenceBytes / sizeof (uint64_t), 0);
    instance->emptyIn.atom.size = sizeof (LV2_Atom_Sequence_Body);
    instance->emptyIn.atom.type = map->map (map->handle, LV2_ATOM__Sequence);
    instance->stateKey = map->map (map->handle, (std::string (juceDescriptor().URI) + ":StateString").c_str());
    instance->stringType = map->map (map->handle, LV2_ATOM__String);

    const auto& d = juceDescriptor();
    const lv2options::FrameworkFeatures juceFeatures (features, *map, instance->maxBlock);
    const CreationWatch watch;
    instance->juce = d.instantiate (&d, rate, bundle, juceFeatures.get());
    if (instance->juce == nullptr)
        return nullptr;
    instance->processor = watch.created;
    if (instance->processor == nullptr)
    {
        d.cleanup (instance->juce);
        return nullptr;
    }
    instance->parameters = std::make_unique<Lv2ParameterPorts> (*instance->processor, *map, d.URI);
    instance->display = std::make_unique<lv2inline::Display> (
        *instance->processor, findFeature<lv2inline::QueueDraw> (features, lv2inline::queueDrawUri),
        lv2options::uiScale (*map, options), rate);
    return instance.release();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *instanceOf (handle);
    if (port < audioPorts)
        instance.audio[port] = static_cast<float*> (data);
    else if (port == controlIn)
        instance.hostIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == controlOut)
        instance.hostOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (instance.parameters->owns (port))
        instance.parameters->connect (port, static_cast<const float*> (data));
    else if (port < lv2ports::firstParameter)
        juceDescriptor().connect_port (instance.juce, port, data); // optional controls: JUCE checks them
    // A port the description does not have is no port: nothing to connect.
}

void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *instanceOf (handle);
    // A sidechain the host has not connected keys nothing: the compressor listens to the main
    // input, as an instance that was never keyed.
    instance.processor->connectedSidechainChannels = instance.audio[lv2ports::sidechainRight] != nullptr ? 2
                                                   : instance.audio[lv2ports::sidechainLeft] != nullptr ? 1 : 0;
    // What the host offers for the control output; the first piece writes there directly, the
    // later ones into the private sequence, whose events are then added after the first's.
    const uint32_t hostCapacity = instance.hostOut != nullptr ? instance.hostOut->atom.size : 0;
    uint32_t done = 0;
    do
    {
        const uint32_t n = std::min (sampleCount - done, instance.maxBlock);
        const bool played = guarded (false, [&] {
            instance.runPiece (done, n, done == 0);
            return true;
        });
        if (! played)
            instance.silenceOutputs (done, n);
        else if (done > 0)
            instance.forwardPieceEvents (done, hostCapacity);
        done += n;
    } while (done < sampleCount);
    instance.display->afterRun (sampleCount);
}

void activate (LV2_Handle handle)
{
    auto& instance = *instanceOf (handle);
    const auto& d = juceDescriptor();
    guarded ([&] {
        if (d.activate != nullptr)
            d.activate (instance.juce);
        instance.processor->reset();
        instance.parameters->adoptAgreeingPorts();
    });
}

void deactivate (LV2_Handle handle)
{
    const auto& d = juceDescriptor();
    if (d.deactivate != nullptr)
        guarded ([&] { d.deactivate (instanceOf (handle)->juce); });
}

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> instance (instanceOf (handle));
    guarded ([&] { juceDescriptor().cleanup (instance->juce); });
}

const LV2_State_Interface* juceState()
{
    return static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return guarded (LV2_STATE_ERR_UNKNOWN,
                    [&] { return juceState()->save (instanceOf (handle)->juce, store, state, flags, features); });
}

/** Restores the state string JUCE's wrapper saved, read here rather than by the wrapper, whose
    decoder trusts the string's length and which answers success whatever it read. A state that
    cannot be read answers a failure and changes nothing: the host's ports stay in force. */
LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    return guarded (LV2_STATE_ERR_UNKNOWN, [&] {
        auto& instance = *instanceOf (handle);
        if (retrieve == nullptr)
            return LV2_STATE_ERR_UNKNOWN;
        size_t size = 0;
        uint32_t type = 0, valueFlags = 0;
        const void* value = retrieve (state, instance.stateKey, &size, &type, &valueFlags);
        if (value == nullptr)
            return juceState()->restore (instance.juce, retrieve, state, flags, features); // a program, or nothing
        if (type != instance.stringType)
            return LV2_STATE_ERR_BAD_TYPE;
        const auto block = lv2state::decodeStateString (static_cast<const char*> (value), size);
        if (! block.has_value())
            return LV2_STATE_ERR_UNKNOWN;
        instance.parameters->applyChangedPorts();
        if (! instance.processor->restoreState (block->getData(), (int) block->getSize()))
            return LV2_STATE_ERR_UNKNOWN;
        instance.parameters->holdRestoredState();
        return LV2_STATE_SUCCESS;
    });
}

/** The inline display's picture; should drawing fail, an empty picture, never null (a host
    hides a display that answered null for good). */
lv2inline::ImageSurface* renderDisplay (LV2_Handle handle, uint32_t maxWidth, uint32_t maxHeight)
{
    static uint32_t nothing = 0;
    static lv2inline::ImageSurface empty { reinterpret_cast<unsigned char*> (&nothing), 0, 0, sizeof nothing };
    return guarded (&empty, [&] { return instanceOf (handle)->display->render (maxWidth, maxHeight); });
}

const void* extensionData (const char* uri)
{
    // The state interface takes instance handles; everything else JUCE offers does not.
    static const LV2_State_Interface state { saveState, restoreState };
    static const lv2inline::Interface display { renderDisplay };
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return juceState() != nullptr ? &state : nullptr;
    if (std::strcmp (uri, lv2inline::interfaceUri) == 0)
        return &display;
    return guarded<const void*> (nullptr, [&] { return juceDescriptor().extension_data (uri); });
}

Lv2UiBridge* bridgeOf (LV2UI_Handle handle) { return static_cast<Lv2UiBridge*> (handle); }

const LV2UI_Descriptor& juceUiDescriptor() { return *juceLv2uiDescriptor (0); }

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    return guarded<LV2UI_Handle> (nullptr, [&]() -> LV2UI_Handle {
        Instance* plugin = nullptr;
        std::vector<LV2_Feature> copies;
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        {
            LV2_Feature feature = **f;
            if (feature.URI == nullptr)
                continue;
            if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            {
                plugin = instanceOf (feature.data);
                feature.data = plugin->juce;
            }
            copies.push_back (feature);
        }
        if (plugin == nullptr || plugin->processor == nullptr)
            return nullptr; // JUCE's editor needs the instance itself
        // One editor per instance: JUCE would hand a second UI the editor the first one shows,
        // and each would delete it when closed.
        if (plugin->processor->getActiveEditor() != nullptr)
            return nullptr;

        std::vector<const LV2_Feature*> list;
        for (auto& feature : copies)
            list.push_back (&feature);
        list.push_back (nullptr);

        const auto& ui = juceUiDescriptor();
        auto* juceUi = ui.instantiate (&ui, pluginUri, bundle, write, controller, widget, list.data());
        if (juceUi == nullptr)
            return nullptr;
        auto bridge = std::make_unique<Lv2UiBridge> (*plugin->processor, write, controller,
                                                     findFeature<LV2UI_Touch> (features, LV2_UI__touch));
        bridge->juceUi = juceUi;
        return bridge.release();
    });
}

void cleanupUi (LV2UI_Handle handle)
{
    std::unique_ptr<Lv2UiBridge> bridge (bridgeOf (handle));
    const auto juceUi = bridge->juceUi;
    bridge.reset(); // stops listening before the editor goes
    guarded ([&] { juceUiDescriptor().cleanup (juceUi); });
}

void portEventUi (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    guarded ([&] {
        if (format == 0 && size == sizeof (float) && buffer != nullptr)
            bridgeOf (handle)->hostPortChanged (port, *static_cast<const float*> (buffer));
        juceUiDescriptor().port_event (bridgeOf (handle)->juceUi, port, size, format, buffer);
    });
}

// JUCE's UI interfaces take its own handle: each of these passes the call on with it.
template <typename Interface>
const Interface& juceUiInterface (const char* uri)
{
    return *static_cast<const Interface*> (juceUiDescriptor().extension_data (uri));
}

int idleUi (LV2UI_Handle handle)
{
    return guarded (1, [&] { // 1: the UI is closed
        bridgeOf (handle)->idle();
        return juceUiInterface<LV2UI_Idle_Interface> (LV2_UI__idleInterface).idle (bridgeOf (handle)->juceUi);
    });
}

int resizeUi (LV2UI_Feature_Handle handle, int width, int height)
{
    return guarded (1, [&] {
        return juceUiInterface<LV2UI_Resize> (LV2_UI__resize).ui_resize (bridgeOf (handle)->juceUi, width, height);
    });
}

uint32_t getUiOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    return guarded ((uint32_t) LV2_OPTIONS_ERR_UNKNOWN, [&] {
        return juceUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface).get (bridgeOf (handle)->juceUi, options);
    });
}

uint32_t setUiOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    return guarded ((uint32_t) LV2_OPTIONS_ERR_UNKNOWN, [&] {
        return juceUiInterface<LV2_Options_Interface> (LV2_OPTIONS__interface).set (bridgeOf (handle)->juceUi, options);
    });
}

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { idleUi };
    static const LV2UI_Resize resize { nullptr, resizeUi };
    static const LV2_Options_Interface options { getUiOptions, setUiOptions };
    if (uri == nullptr)
        return nullptr;
    const void* juce = juceUiDescriptor().extension_data (uri);
    if (juce == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resize;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return juce; // no handle in it
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || juceLv2Descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* juce = juceLv2uiDescriptor (index);
    if (juce == nullptr)
        return nullptr;

    static const LV2UI_Descriptor descriptor { juce->URI, instantiateUi, cleanupUi, portEventUi, uiExtensionData };
    return &descriptor;
}
