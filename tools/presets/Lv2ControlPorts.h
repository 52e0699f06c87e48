#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Rewrites the description JUCE wrote into an LV2 bundle (dsp.ttl) so that the processor's
    parameters are control input ports after JUCE's own, numbered from lv2ports::firstParameter
    in the processor's order: each with the parameter's ID as symbol, its name, range, default and
    unit; switches toggled, a choice an integer enumeration with its choices as scale points.
    JUCE's declarations of the parameters as patch properties go, so that no host shows a
    parameter twice. False when the description is not the one expected. */
bool writeLv2ControlPorts (const juce::File& bundle, const juce::AudioProcessor& processor);
