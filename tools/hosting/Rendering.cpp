/*
 * Negotiates a plug-in's bus layout and streams whole buffers through it offline. A layout has to
 * be chosen before rendering, because the render reads the plug-in's current bus and channel
 * counts to size its work buffer. Main input, key and output share that buffer: the key sits right
 * behind the main channels, and the output replaces the input in place.
 */
#include "Rendering.h"

namespace pxhost
{
namespace
{
juce::AudioChannelSet setOf (int channels)
{
    return channels == 0 ? juce::AudioChannelSet::disabled()
                         : channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

bool setMainAndKeyLayout (juce::AudioPluginInstance& plugin, int mainChannels, int keyChannels)
{
    auto layout = plugin.getBusesLayout();
    layout.inputBuses.getReference (0) = setOf (mainChannels);
    layout.outputBuses.getReference (0) = setOf (mainChannels);
    // A plug-in without a second input bus keeps its layout there, so `keyChannels` has no effect
    // on it.
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = setOf (keyChannels);
    return plugin.setBusesLayout (layout);
}

juce::AudioBuffer<float> renderInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                         const juce::AudioBuffer<float>& key, double sampleRate, int blockSize,
                                         const std::function<void (double)>& progress, std::chrono::nanoseconds* inPlugin)
{
    const int channels = input.getNumChannels(), total = input.getNumSamples();
    const int keyChannels = plugin.getBusCount (true) > 1 && key.getNumChannels() > 0 ? plugin.getChannelCountOfBus (true, 1) : 0;
    // The buffer must hold all inputs or all outputs, whichever is more: stereo with a mono key
    // and stereo output needs max (2 + 1, 2) = 3 channels.
    const int width = std::max (channels + keyChannels, plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (width, blockSize);
    juce::AudioBuffer<float> output (channels, total);
    juce::MidiBuffer midi;

    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), width, n);
        // The view shares memory with `block`, which still holds the previous output; uncleared,
        // it would feed back wherever no input is copied.
        view.clear();
        for (int ch = 0; ch < channels; ++ch)
            view.copyFrom (ch, 0, input, ch, start, n);
        for (int ch = 0; ch < keyChannels; ++ch)
        {
            const int source = std::min (ch, key.getNumChannels() - 1);
            // With a 700-sample key and blocks of 512, the second block gets at most 188 key
            // samples; later ones clamp to 0.
            const int available = juce::jlimit (0, n, key.getNumSamples() - start);
            if (available > 0)
                view.copyFrom (channels + ch, 0, key, source, start, available);
        }

        const auto started = std::chrono::steady_clock::now();
        plugin.processBlock (view, midi);
        if (inPlugin != nullptr)
            *inPlugin += std::chrono::steady_clock::now() - started;

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, view, ch, 0, n);
        if (progress)
            progress ((double) (start + n) / (double) total);
    }

    plugin.releaseResources();
    return output;
}
} // namespace pxhost
