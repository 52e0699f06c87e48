#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <functional>

namespace pxhost
{
/** Sets the main buses to mono or stereo (1 or 2 channels) and the sidechain to `keyChannels`
    (0 disables it); false if the plug-in refuses the layout. */
bool setMainAndKeyLayout (juce::AudioPluginInstance&, int mainChannels, int keyChannels);

/** Prepares the plug-in, plays `input` through it in blocks of `blockSize` as a host does (the
    sidechain, if enabled, carries `key`, its last channel repeated and silence after its end),
    releases it and returns the main output. `progress` hears the share done after each block;
    `inPlugin`, when given, adds up the time spent in the plug-in's process calls. */
juce::AudioBuffer<float> renderInBlocks (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& input,
                                         const juce::AudioBuffer<float>& key, double sampleRate, int blockSize,
                                         const std::function<void (double)>& progress = {},
                                         std::chrono::nanoseconds* inPlugin = nullptr);
} // namespace pxhost
