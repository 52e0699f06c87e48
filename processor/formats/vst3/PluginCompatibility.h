#pragma once

// The VST3 interface through which a host asks a plug-in's compatibility class which older
// plug-ins it replaces, as JSON written into a stream. Declared here because the SDK that
// Debian's JUCE bundles predates it.

#include "processor/formats/vst3/Vst3Interfaces.h"

namespace pxvst
{
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
    static const Steinberg::FUID iid;
};

constexpr const char* compatibilityCategory = "Plugin Compatibility Class";
} // namespace pxvst

// One definition of the interface ID per module that includes this header.
#define PX_DEFINE_PLUGIN_COMPATIBILITY_IID \
    DECLARE_CLASS_IID (IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6) \
    DEF_CLASS_IID (IPluginCompatibility)
