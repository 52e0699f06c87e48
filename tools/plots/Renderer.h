#pragma once

#include "hosting/HostedPlugin.h"

#include <vector>

namespace pxplots
{
/** Renders mono signals through the plug-in in a VST3 bundle, loaded as a DAW loads it: a
    fresh instance per render, settings applied before playback, blocks of 512 at 48 kHz unless
    a render asks for another rate. */
class Renderer
{
public:
    explicit Renderer (juce::File bundle);

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** The output for `input`, with settings written "ID=VALUE"; throws std::runtime_error if
        the bundle cannot be loaded or a setting is refused. */
    std::vector<float> render (const std::vector<float>& input, const juce::StringArray& settings, double rate = sampleRate) const;

private:
    juce::File bundle;
};
} // namespace pxplots
