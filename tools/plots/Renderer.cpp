/*
 * Runs one mono signal through a newly loaded plug-in and returns the result as a plain vector.
 * Layout, settings and playback follow in that order, and a refusal at any setup step becomes an
 * exception, so callers get either audio or an error.
 */
#include "Renderer.h"

#include "hosting/Rendering.h"

#include <stdexcept>

namespace pxplots
{
Renderer::Renderer (juce::File b) : bundle (std::move (b)) {}

std::vector<float> Renderer::render (const std::vector<float>& input, const juce::StringArray& settings, double rate) const
{
    juce::String error;
    auto plugin = pxhost::loadPlugin (bundle, rate, blockSize, error);
    if (plugin == nullptr)
        throw std::runtime_error (error.toStdString());

    if (! pxhost::setMainAndKeyLayout (*plugin, 1, 0))
        throw std::runtime_error ("the plug-in refused a mono layout");
    if (! pxhost::applySettings (*plugin, settings, error))
        throw std::runtime_error (error.toStdString());

    juce::AudioBuffer<float> mono (1, (int) input.size());
    mono.copyFrom (0, 0, input.data(), (int) input.size());
    const auto output = pxhost::renderInBlocks (*plugin, mono, {}, rate, blockSize);
    // Copies channel 0 out, since the buffer ends with this call.
    return { output.getReadPointer (0), output.getReadPointer (0) + output.getNumSamples() };
}
} // namespace pxplots
