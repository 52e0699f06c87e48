/*
 * Places a bridge object between the host and JUCE's editor and uses that bridge as the UI handle
 * the host holds. Instantiation finds the plug-in instance among the host's features, opens JUCE's
 * UI with JUCE's own handle in its place, and then starts the bridge listening. Later calls take
 * JUCE's handle out of the bridge and go on to JUCE's descriptor. The calls into JUCE's UI run
 * inside `guarded`, which is given the value to answer with on failure.
 */
#include "processor/formats/lv2/Lv2UiEntry.h"

#include "processor/formats/lv2/Lv2EntryGuard.h"
#include "processor/formats/lv2/Lv2Instance.h"
#include "processor/formats/lv2/Lv2UiBridge.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <memory>
#include <vector>

namespace lv2entry
{
namespace
{
Lv2UiBridge* bridgeOf (LV2UI_Handle handle) { return static_cast<Lv2UiBridge*> (handle); }

const LV2UI_Descriptor& juceUiDescriptor() { return *juceLv2uiDescriptor (0); }

// Returns a null handle, which tells the host there is no UI, when the instance is not passed, an
// editor is already open, or JUCE's own UI fails to open.
LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundle, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    return guarded<LV2UI_Handle> (nullptr, [&]() -> LV2UI_Handle {
        Instance* plugin = nullptr;
        std::vector<LV2_Feature> copies;
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        {
            // A copy, since the host's feature array is const and the instance handle has to be
            // replaced.
            LV2_Feature feature = **f;
            if (feature.URI == nullptr)
                continue;
            if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            {
                plugin = instanceOf (feature.data);
                // The host's pointer is this bundle's Instance; JUCE would misread it as its own
                // wrapper, so it gets the handle it created itself.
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

        // Pointers are taken only now that `copies` is complete: an earlier push_back could have
        // moved its elements and left them dangling.
        std::vector<const LV2_Feature*> list;
        for (auto& feature : copies)
            list.push_back (&feature);
        list.push_back (nullptr);

        const auto& ui = juceUiDescriptor();
        auto* juceUi = ui.instantiate (&ui, pluginUri, bundle, write, controller, widget, list.data());
        if (juceUi == nullptr)
            return nullptr;
        // Built after JUCE's UI, so a failed opening leaves no listener on the processor.
        auto bridge = std::make_unique<Lv2UiBridge> (*plugin->processor, write, controller,
                                                     findFeature<LV2UI_Touch> (features, LV2_UI__touch));
        bridge->juceUi = juceUi;
        // The host owns the bridge from here, as its UI handle, until cleanupUi takes it back.
        return bridge.release();
    });
}

void cleanupUi (LV2UI_Handle handle)
{
    std::unique_ptr<Lv2UiBridge> bridge (bridgeOf (handle));
    // Read before the bridge is destroyed, since JUCE's handle is stored inside it.
    const auto juceUi = bridge->juceUi;
    bridge.reset(); // stops listening before the editor goes
    guarded ([&] { juceUiDescriptor().cleanup (juceUi); });
}

void portEventUi (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    guarded ([&] {
        // Format 0 with the size of a float is a plain control value. Other messages, such as
        // atoms, skip the bridge but still reach JUCE below.
        if (format == 0 && size == sizeof (float) && buffer != nullptr)
            bridgeOf (handle)->hostPortChanged (port, *static_cast<const float*> (buffer));
        juceUiDescriptor().port_event (bridgeOf (handle)->juceUi, port, size, format, buffer);
    });
}

// JUCE's UI interfaces take its own handle: each of these passes the call on with it.
template <typename Interface>
const Interface& juceUiInterface (const char* uri)
{
    // The result is used without a null test: the host gets the functions that call this from
    // uiExtensionData, which gives them out only after JUCE has answered for the same URI.
    return *static_cast<const Interface*> (juceUiDescriptor().extension_data (uri));
}

int idleUi (LV2UI_Handle handle)
{
    return guarded (1, [&] { // 1: the UI is closed
        // The bridge goes first, so that on the first call the host's ports are brought up to date
        // before JUCE's editor does its idle work.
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
    // The cast gives the fallback the unsigned type that the options functions return.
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
    // Static, because the host keeps using these tables after the call has returned.
    static const LV2UI_Idle_Interface idle { idleUi };
    // The null is the table's own handle member; resizeUi works on the handle passed to it, which
    // must be the bridge.
    static const LV2UI_Resize resize { nullptr, resizeUi };
    static const LV2_Options_Interface options { getUiOptions, setUiOptions };
    if (uri == nullptr)
        return nullptr;
    // JUCE is asked first, so that the host is never offered an interface JUCE has nothing behind.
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

const LV2UI_Descriptor* uiDescriptor (uint32_t index)
{
    const auto* juce = juceLv2uiDescriptor (index);
    if (juce == nullptr)
        return nullptr;

    // Static for the same reason as the interface tables: the host holds the pointer for as long
    // as it uses the UI.
    static const LV2UI_Descriptor descriptor { juce->URI, instantiateUi, cleanupUi, portEventUi, uiExtensionData };
    return &descriptor;
}
} // namespace lv2entry
