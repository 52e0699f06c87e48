#include "processor/formats/lv2/Lv2StateEntry.h"

#include "processor/formats/lv2/Lv2EntryGuard.h"
#include "processor/formats/lv2/Lv2Instance.h"
#include "processor/formats/lv2/Lv2StateString.h"

namespace lv2entry
{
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
} // namespace lv2entry
