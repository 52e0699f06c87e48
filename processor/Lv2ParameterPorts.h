#pragma once

// The plug-in's parameters as LV2 control input ports, on the plug-in's side. The host owns the
// ports' values; in every run each value the host changed is handed to JUCE's wrapper as the
// patch:Set message it already understands, ahead of the host's own messages. JUCE applies those
// without reporting them back to the host, so a host's change never returns to it as an echo.
//
// After a state restore the restored values stand: a host that saved no port values (a session
// or preset of a release before the ports) holds its ports at their defaults, and those must not
// undo what was restored. The ports' values at the next run are taken as seen, and only later
// changes apply.

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <vector>

class Lv2ParameterPorts
{
public:
    Lv2ParameterPorts (juce::AudioProcessor& processor, LV2_URID_Map& map, const char* pluginUri);

    /** True for the port numbers of the parameters. */
    bool owns (uint32_t port) const noexcept;
    void connect (uint32_t port, const float* data) noexcept;

    /** The restored state stands against the ports' present values (see above). */
    void adoptPortValues() noexcept { adoptNextValues.store (true); }

    /** The control input JUCE reads in this run: `host` itself when no port changed, otherwise
        this object's copy with a patch:Set for each change in front of the host's events. */
    const LV2_Atom_Sequence* controlInput (const LV2_Atom_Sequence* host) noexcept;

private:
    void forgeChange (LV2_URID property, float value) noexcept;

    std::vector<const float*> ports;   // null until the host connects one
    std::vector<float> seen;           // the value each port had when last applied
    std::vector<LV2_URID> properties;  // each parameter's URI, as JUCE's wrapper names it
    std::vector<uint64_t> sequenceStore;
    LV2_Atom_Forge forge {};
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;
    std::atomic<bool> adoptNextValues { false };
};
