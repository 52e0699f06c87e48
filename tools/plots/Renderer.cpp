#include "Renderer.h"

#include <stdexcept>

namespace pxplots
{
Renderer::Renderer (juce::File b) : bundle (std::move (b)) {}

std::vector<float> Renderer::render (const std::vector<float>& input, const juce::StringArray& settings) const
{
    juce::String error;
    auto plugin = pxhost::loadPlugin (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
        throw std::runtime_error (error.toStdString());

    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    if (! plugin->setBusesLayout (layout))
        throw std::runtime_error ("the plug-in refused a mono layout");
    if (! pxhost::applySettings (*plugin, settings, error))
        throw std::runtime_error (error.toStdString());

    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);

    std::vector<float> output (input.size());
    juce::AudioBuffer<float> block (std::max (1, plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        view.clear();
        view.copyFrom (0, 0, input.data() + start, n);
        plugin->processBlock (view, midi);
        std::copy_n (view.getReadPointer (0), n, output.begin() + (long) start);
    }
    plugin->releaseResources();
    return output;
}
} // namespace pxplots
