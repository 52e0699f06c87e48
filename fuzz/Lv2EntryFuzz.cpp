// Whatever a host hands the LV2 bundle's entry points never crashes it, hangs it or trips a
// sanitizer: options of any types, sizes and values, ports connected in any order or not at all,
// a state string or value of any type and bytes, control values that are no numbers, runs of any
// length, and the UI's entry without the instance. The module is the built bundle's, loaded as a
// host loads it.

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
/** Reads the fuzzer's bytes as a host's choices; zeros once they run out. */
struct Choices
{
    const uint8_t* data;
    size_t size;

    uint8_t byte() { return size > 0 ? (--size, *data++) : 0; }
    template <typename T>
    T value()
    {
        T v {};
        uint8_t bytes[sizeof (T)] {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy (&v, bytes, sizeof v);
        return v;
    }
    std::string rest()
    {
        std::string s (reinterpret_cast<const char*> (data), size);
        size = 0;
        return s;
    }
};

std::map<std::string, LV2_URID> uridOf;
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    return uridOf.emplace (uri, (LV2_URID) uridOf.size() + 1).first->second;
}

struct StateValue
{
    std::string bytes;
    uint32_t type;
};

const void* retrieve (LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags)
{
    const auto& value = *static_cast<const StateValue*> (handle);
    *size = value.bytes.size();
    *type = value.type;
    *flags = LV2_STATE_IS_POD;
    return value.bytes.data();
}

LV2_State_Status store (LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) { return LV2_STATE_SUCCESS; }

struct Module
{
    Module()
    {
        void* library = dlopen (PX_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            std::abort();
        plugin = ((LV2_Descriptor_Function) dlsym (library, "lv2_descriptor")) (0);
        ui = ((LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor")) (0);
        if (plugin == nullptr || ui == nullptr)
            std::abort();
    }
    const LV2_Descriptor* plugin = nullptr;
    const LV2UI_Descriptor* ui = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const Module module;
    Choices in { data, size };
    LV2_URID_Map map { nullptr, mapUri };
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };

    // Options: a few, each with a key, a type and a size of the host's choosing.
    const char* keys[] = { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength,
                           "http://lv2plug.in/ns/ext/parameters#sampleRate", "urn:unknown" };
    const char* types[] = { LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__String, "urn:other" };
    std::vector<std::vector<uint8_t>> values;
    std::vector<LV2_Options_Option> options;
    const int optionCount = in.byte() % 6;
    for (int i = 0; i < optionCount; ++i)
    {
        const uint8_t shape = in.byte();
        values.emplace_back (16);
        for (auto& b : values.back())
            b = in.byte();
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urid (keys[shape % 5]), (uint32_t) ((shape >> 3) % 10),
                             urid (types[(shape >> 2) % 6]), (shape & 0x80) != 0 ? nullptr : values.back().data() });
    }
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    const uint8_t featureMask = in.byte();
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;
    if ((featureMask & 1) == 0)
        features.push_back (&mapFeature);
    if ((featureMask & 2) == 0)
        features.push_back (&optionsFeature);
    if ((featureMask & 4) == 0)
        features.push_back (&bounded);
    features.push_back (nullptr);

    const double rates[] = { 48000.0, 44100.0, 96000.0, 0.0, -1.0, std::nan (""), 1e12, 22050.0 };
    LV2_Handle instance = module.plugin->instantiate (module.plugin, rates[in.byte() % 8], "", features.data());
    if (instance == nullptr)
        return 0;

    // Ports: every one of them connected or not, in the order the bytes give.
    constexpr uint32_t portCount = 24, frames = 4096;
    std::vector<std::vector<float>> audio (6, std::vector<float> (frames));
    std::vector<float> controls (portCount);
    std::vector<uint64_t> atomIn (1024), atomOut (1024);
    auto* sequenceIn = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
    sequenceIn->atom = { (uint32_t) sizeof (LV2_Atom_Sequence_Body), urid (LV2_ATOM__Sequence) };
    const auto connectAll = [&] {
        for (uint32_t n = 0; n < portCount; ++n)
        {
            const uint32_t port = (n + in.byte()) % portCount;
            const bool connect = (in.byte() & 3) != 0;
            void* buffer = port < 6 ? (void*) audio[port].data() : port == 6 ? (void*) atomIn.data()
                         : port == 7 ? (void*) atomOut.data() : (void*) &controls[port];
            module.plugin->connect_port (instance, port, connect ? buffer : nullptr);
        }
    };
    connectAll();
    for (auto& c : controls)
        c = (in.byte() & 1) != 0 ? in.value<float>() : 0.5f;

    const auto runSome = [&] {
        const uint32_t length = in.value<uint16_t>() % frames;
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
        out->atom = { (uint32_t) (atomOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), 0 };
        for (auto& channel : audio)
            for (auto& x : channel)
                x = 0.25f;
        module.plugin->run (instance, length);
    };

    const auto* state = static_cast<const LV2_State_Interface*> (module.plugin->extension_data (LV2_STATE__interface));
    module.plugin->activate (instance);
    runSome();
    connectAll();
    runSome();
    const uint8_t stateType = in.byte();
    StateValue value { "", stateType % 4 == 0 ? urid (LV2_ATOM__Int) : urid (LV2_ATOM__String) };
    // The UI's entry without the instance: refused, whatever else it is given.
    const LV2_Feature* uiFeatures[] = { &mapFeature, nullptr };
    LV2UI_Widget widget = nullptr;
    if (module.ui->instantiate (module.ui, module.plugin->URI, "", nullptr, nullptr, &widget, uiFeatures) != nullptr)
        std::abort();
    value.bytes = in.rest();
    if (state != nullptr)
    {
        state->restore (instance, retrieve, &value, 0, features.data());
        runSome();
        state->save (instance, store, nullptr, 0, features.data());
    }
    for (const auto& channel : audio)
        for (float x : channel)
            if (! std::isfinite (x))
                std::abort();
    module.plugin->deactivate (instance);
    module.plugin->cleanup (instance);
    return 0;
}
