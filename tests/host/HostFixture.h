#pragma once

#include "hosting/HostedPlugin.h"

#include <gtest/gtest.h>

#include <functional>

namespace hosttest
{
constexpr double pi = 3.14159265358979323846;

juce::File builtBundle();

/** A plug-in instance loaded from the built bundle, as a DAW would. */
struct Hosted
{
    explicit Hosted (double rate = 48000.0, int block = 512);

    juce::AudioProcessorParameter& param (const char* id);
    /** Sets a parameter by its plain value in the plug-in's units ("6", "All", "on"). */
    void set (const char* id, const juce::String& plainText);
    juce::String text (const char* id);

    bool setLayout (const juce::AudioChannelSet& main, const juce::AudioChannelSet& side);
    void prepare();
    /** What a VST3 host does when the transport stops and starts: setProcessing (false), then
        (true), without deactivating, so the plug-in resets without preparing again. */
    void stopAndStartProcessing();

    /** Processes `seconds` of f(sample, channel) on the main channels (and sidechain g if given);
        calls `each` with every processed block. */
    void run (double seconds, const std::function<float (int, int)>& f,
              const std::function<void (const juce::AudioBuffer<float>&, int start)>& each = {},
              const std::function<float (int, int)>& side = {});

    juce::MemoryBlock state();
    void restore (const juce::MemoryBlock&);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::map<juce::String, juce::AudioProcessorParameter*> params;
    double rate;
    int block;
};

juce::MemoryBlock fileData (const juce::File&);
} // namespace hosttest
