// The bundle's LV2 entry points: a thin layer in front of JUCE's plug-in and UI descriptors.
// Each job has a file of its own beside this one:
//   Lv2Instance     an instance and the host's connections, run in pieces the host's block allows;
//   Lv2Options      the options a host sends, and the features JUCE is given;
//   Lv2ParameterPorts  the parameters as control ports, and the order of ports and state;
//   Lv2StateEntry   saving and restoring the state;
//   Lv2UiEntry, Lv2UiBridge  the UI in front of JUCE's, and the editor's port writes;
//   Lv2Sequence     the events of a long run's pieces joined in the host's control output;
//   Lv2InlineDisplay  the picture for a host's mixer strip.
// The description (the bundle's .ttl files) is JUCE's, mended after the build
// (cmake/Lv2Description.cmake).
//
// Every entry point is called from C: no exception may leave one (Lv2EntryGuard.h).

#include "processor/formats/lv2/Lv2EntryGuard.h"
#include "processor/formats/lv2/Lv2InlineDisplay.h"
#include "processor/formats/lv2/Lv2Instance.h"
#include "processor/formats/lv2/Lv2StateEntry.h"
#include "processor/formats/lv2/Lv2UiEntry.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

namespace lv2entry
{
namespace
{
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
} // namespace
} // namespace lv2entry

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace lv2entry;
    if (index != 0 || juceLv2Descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort, activate, run,
                                             deactivate, cleanup, extensionData };
    return &descriptor;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return lv2entry::uiDescriptor (index);
}
