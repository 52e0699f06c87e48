#pragma once

// The audio component as hosts see it: JUCE's VST3 component behind a thin layer that passes
// every call through, except that a process call longer than the maximum block size the host
// set up is split into blocks of that size. JUCE 7's wrapper sizes its channel scratch at set-up
// and would write past it; the VST3 contract forbids such calls, but a host that makes one
// should get audio, not a crash.

#include "processor/formats/vst3/Vst3Interfaces.h"

namespace pxvst
{
/** Wraps `component`, whose reference passes to the wrapper, and returns the wrapper with one
    reference; returns `component` itself if it is not an audio component. */
Steinberg::FUnknown* wrapComponent (Steinberg::FUnknown* component);
} // namespace pxvst
