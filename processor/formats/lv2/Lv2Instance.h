#pragma once

// One plug-in instance as the bundle's LV2 layer keeps it, in front of JUCE's: the host's
// connections as the host made them, and the entry points of the plug-in's descriptor that run
// it (instantiate, connect, activate, run, deactivate, cleanup).
//
// The LV2 standard lets a host leave a port marked connectionOptional unconnected (a null
// buffer), reconnect ports between runs and run zero samples. JUCE's wrapper copies every input
// channel from its port without looking, and writes its control output without looking, so a
// host that leaves the sidechain unconnected would crash it. The instance keeps the host's
// connections itself and hands JUCE a silent buffer for an unconnected input and a private
// sequence for an unconnected control output, so every run reads and writes valid memory. A run
// longer than the block length the host announced is taken in pieces of that length, and what
// each piece sends the host joins the run's control output at its place in the run.
//
// LV2 hosts activate an instance to start it afresh (after deactivating it, around a bounce, say);
// JUCE's wrapper does nothing there, so the instance resets the processor itself.

#include "processor/FetAudioProcessor.h"
#include "processor/formats/lv2/Lv2InlineDisplay.h"
#include "processor/formats/lv2/Lv2ParameterPorts.h"
#include "processor/formats/lv2/Lv2Ports.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <vector>

// JUCE's entry point, renamed at compile time so that the bundle's can stand in front of it.
extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace lv2entry
{
using lv2ports::audioInputs;
using lv2ports::audioPorts;
using lv2ports::controlIn;
using lv2ports::controlOut;

// Room for the parameter messages the plug-in may send in one run (JUCE asks hosts for 9056).
constexpr size_t privateSequenceBytes = 16384;

inline const LV2_Descriptor& juceDescriptor() { return *juceLv2Descriptor (0); }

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

    LV2_Atom_Sequence* privateSequence();

    /** Adds the events a later piece of a long run wrote to the host's control output, at
        their place in the whole run, as far as the capacity the host offered allows. */
    void forwardPieceEvents (uint32_t offset, uint32_t hostCapacity);

    /** Silences the host's outputs for `n` samples from `offset` on. */
    void silenceOutputs (uint32_t offset, uint32_t n) noexcept;

    /** Connects JUCE's ports for `n` samples from `offset` on, then runs it. */
    void runPiece (uint32_t offset, uint32_t n, bool first);
};

inline Instance* instanceOf (LV2_Handle handle) { return static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features);
void connectPort (LV2_Handle handle, uint32_t port, void* data);
void run (LV2_Handle handle, uint32_t sampleCount);
void activate (LV2_Handle handle);
void deactivate (LV2_Handle handle);
void cleanup (LV2_Handle handle);
} // namespace lv2entry
