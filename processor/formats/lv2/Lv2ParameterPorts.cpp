/*
 * Turns changed control port values into patch:Set events, and settles which port values count as
 * changes once a state has been restored. A parameter's slot in the parallel vectors is its port
 * number less firstParameter. A port has changed when its value differs from its slot in `seen`,
 * so whatever applies a value or sets it aside must also write `seen`. Around a restore,
 * applyChangedPorts comes before the state is applied and holdRestoredState after it; a run then
 * goes through controlInput.
 */
#include "processor/formats/lv2/Lv2ParameterPorts.h"

#include "processor/formats/lv2/Lv2Ports.h"
#include "processor/formats/lv2/Lv2Sequence.h"

#include <lv2/patch/patch.h>

#include <cmath>

namespace
{
// Room for a patch:Set of every parameter and whatever the host sends besides (JUCE asks hosts
// for 9056 bytes).
constexpr size_t sequenceBytes = 32768;
} // namespace

// The store is made of 64-bit words because atoms must start on 8-byte boundaries, and it gets its
// full size here so that a run has no need to allocate.
Lv2ParameterPorts::Lv2ParameterPorts (juce::AudioProcessor& processor, LV2_URID_Map& map, const char* pluginUri)
    : sequenceStore (sequenceBytes / sizeof (uint64_t), 0)
{
    for (auto* parameter : processor.getParameters())
    {
        parameters.push_back (parameter);
        ports.push_back (nullptr);
        // Starting from the parameter's present value means that a port first connected with that
        // same value is no change.
        seen.push_back (lv2ports::portValue (*parameter, parameter->getValue()));
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        const auto id = withId != nullptr ? withId->paramID : juce::String (parameter->getParameterIndex());
        properties.push_back (map.map (map.handle, (juce::String (pluginUri) + ":" + id).toRawUTF8()));
    }
    lv2_atom_forge_init (&forge, &map);
    patchSet = map.map (map.handle, LV2_PATCH__Set);
    patchProperty = map.map (map.handle, LV2_PATCH__property);
    patchValue = map.map (map.handle, LV2_PATCH__value);
}

bool Lv2ParameterPorts::owns (uint32_t port) const noexcept
{
    // The first test keeps the unsigned subtraction from wrapping. With firstParameter at 11, port
    // 10 is refused and port 11 is slot 0.
    return port >= lv2ports::firstParameter && port - lv2ports::firstParameter < ports.size();
}

void Lv2ParameterPorts::connect (uint32_t port, const float* data) noexcept
{
    if (owns (port))
        ports[port - lv2ports::firstParameter] = data;
}

// Writes one event at frame 0 into the sequence controlInput has open; the buffer must be set and
// the sequence head written before this is called.
void Lv2ParameterPorts::forgeChange (LV2_URID property, float value) noexcept
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, patchSet);
    lv2_atom_forge_key (&forge, patchProperty);
    lv2_atom_forge_urid (&forge, property);
    lv2_atom_forge_key (&forge, patchValue);
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
}

void Lv2ParameterPorts::applyChangedPorts()
{
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i] == nullptr || std::isnan (*ports[i]) || *ports[i] == seen[i])
            continue;
        seen[i] = *ports[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        parameters[i]->setValueNotifyingHost (ranged != nullptr ? ranged->convertTo0to1 (seen[i]) : seen[i]);
    }
}

void Lv2ParameterPorts::holdRestoredState() noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
    {
        // A port at 0 with a restored value of -6 gets `seen` 0: the port is then no change and -6
        // stands, until the host writes something other than 0.
        if (ports[i] == nullptr)
            seen[i] = lv2ports::portValue (*parameters[i], parameters[i]->getValue());
        else if (! std::isnan (*ports[i]))
            seen[i] = *ports[i];
    }
}

void Lv2ParameterPorts::adoptAgreeingPorts() noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] != nullptr && *ports[i] == lv2ports::portValue (*parameters[i], parameters[i]->getValue()))
            seen[i] = *ports[i];
}

const LV2_Atom_Sequence* Lv2ParameterPorts::controlInput (const LV2_Atom_Sequence* host) noexcept
{
    bool started = false;
    LV2_Atom_Forge_Frame sequence;
    for (size_t i = 0; i < ports.size(); ++i)
    {
        if (ports[i] == nullptr)
            continue;
        const float value = *ports[i];
        // A value that is not a number is no setting; the one before stands. An infinite one
        // goes on and is clamped to the range like any value beyond it.
        if (std::isnan (value) || value == seen[i])
            continue;
        seen[i] = value;
        if (! started)
        {
            // Setting the buffer again discards the events of the run before.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequenceStore.data()), sequenceBytes);
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            started = true;
        }
        forgeChange (properties[i], value);
    }
    if (! started)
        return host;

    lv2_atom_forge_pop (&forge, &sequence);
    auto* copy = reinterpret_cast<LV2_Atom_Sequence*> (sequenceStore.data());
    // The capacity counts the body alone, without the 8-byte atom header: 32760 bytes. The changes
    // already forged take their share of it first.
    if (host != nullptr)
        pxlv2::appendShiftedEvents (*host, *copy, (uint32_t) (sequenceBytes - sizeof (LV2_Atom)), 0);
    return copy;
}
