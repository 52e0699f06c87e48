#pragma once

// The plug-in's parameters as LV2 control input ports, on the plug-in's side. The host owns the
// ports' values; in every run each value the host changed is handed to JUCE's wrapper as the
// patch:Set message it already understands, ahead of the host's own messages. JUCE applies those
// without reporting them back to the host, so a host's change never returns to it as an echo.
//
// A restored state and the ports. The rule: a restored state stands against the values the
// ports hold when it is restored, and a port whose value changes after the restore is the host's
// new setting, played from the next run on. The LV2 state extension makes restore an
// instantiation-class call, never beside run, so the ports are read inside it. It holds in every
// order hosts use:
// - restore, then write the ports (lilv's state loading, jalv -l STATE -c SYMBOL=VALUE, Qtractor,
//   mod-host, Ardour loading a preset): a port the host then sets to a new value plays it, even
//   when the host runs nothing in between (Qtractor while stopped); ports written with the values
//   saved beside the state change nothing the state did not already set;
// - restore, write the ports with the values saved beside the state, activate, and only later
//   set a port, before any run (Qtractor reopening a session, then a change in its dialog or a
//   preset picked while stopped): at activation each port that holds its parameter's value is
//   taken as applied, so that a later change back to the value the port held at the restore (a
//   default, 0 dB) is still a change;
// - write the ports, then restore (Ardour loading a session): the ports the host changed take
//   effect first and the state is applied over them, so a parameter the state does not set
//   keeps the host's value;
// - a session or preset saved before the parameters were ports holds its ports at their
//   defaults, before and after the restore: they change nothing, and the restored values stand.
// - restore, write the ports, and only then connect them (jalv): a port not connected at the
//   restore stands against the restored value itself, so one the host set to another value
//   plays, and one holding the restored value changes nothing.
// A restore that fails leaves the ports in force: nothing is held against them.

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

class Lv2ParameterPorts
{
public:
    Lv2ParameterPorts (juce::AudioProcessor& processor, LV2_URID_Map& map, const char* pluginUri);

    /** True for the port numbers of the parameters. */
    bool owns (uint32_t port) const noexcept;
    void connect (uint32_t port, const float* data) noexcept;

    /** Called inside a restore, before the state is applied: the ports the host changed since
        the last run take effect first, so that a parameter the state does not set keeps the
        host's value. */
    void applyChangedPorts();
    /** Called inside a restore, after the state was applied: it stands against the ports'
        present values (see above). */
    void holdRestoredState() noexcept;

    /** Called at activation: a port that holds its parameter's value is taken as applied, so
        that the value it held before is a change again (see above). */
    void adoptAgreeingPorts() noexcept;

    /** The control input JUCE reads in this run: `host` itself when no port changed, otherwise
        this object's copy with a patch:Set for each change in front of the host's events. */
    const LV2_Atom_Sequence* controlInput (const LV2_Atom_Sequence* host) noexcept;

private:
    void forgeChange (LV2_URID property, float value) noexcept;

    std::vector<juce::AudioProcessorParameter*> parameters;   // by port, in the processor's order
    std::vector<const float*> ports;   // null until the host connects one
    std::vector<float> seen;           // the value each port had when last applied
    std::vector<LV2_URID> properties;  // each parameter's URI, as JUCE's wrapper names it
    std::vector<uint64_t> sequenceStore;
    LV2_Atom_Forge forge {};
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;
};
