/*
 * Loads the built plug-in through the hosting library and drives it block by block with generated
 * samples, so tests can read its output, parameter texts and state. A test constructs the host,
 * sets the layout and parameters, calls prepare(), then run() as often as it likes. The rate and
 * block size given at construction serve both loading and processing. Failed loads, lookups and
 * conversions throw, which GoogleTest reports as a failed test.
 */
#include "HostFixture.h"

#include "processor/formats/vst3/Vst3Interfaces.h"

namespace hosttest
{
juce::File builtBundle()
{
    // Two levels up from a folder such as X.vst3/Contents/aarch64-linux is X.vst3 itself.
    return juce::File (PX_BUILT_BINARY_DIR).getParentDirectory().getParentDirectory();
}

Hosted::Hosted (double r, int b) : rate (r), block (b)
{
    juce::String error;
    plugin = pxhost::loadPlugin (builtBundle(), rate, block, error);
    if (plugin == nullptr)
        throw std::runtime_error (error.toStdString());
    // The map holds plain pointers into the plug-in's parameters, so they last only as long as
    // `plugin`.
    params = pxhost::parametersById (*plugin, pxhost::knownParameterIds());
}

juce::AudioProcessorParameter& Hosted::param (const char* id)
{
    auto found = params.find (id);
    if (found == params.end())
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *found->second;
}

void Hosted::set (const char* id, const juce::String& plainText)
{
    float normalised = 0;
    juce::String error;
    if (! pxhost::normalisedValueFor (param (id), plainText, normalised, error))
        throw std::runtime_error (error.toStdString());
    pxhost::setParameter (param (id), normalised);
}

juce::String Hosted::text (const char* id) { return param (id).getCurrentValueAsText(); }

bool Hosted::setLayout (const juce::AudioChannelSet& main, const juce::AudioChannelSet& side)
{
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = main;
    // Input and output get the same channel set; false comes back if the plug-in refuses the
    // layout.
    layout.outputBuses.getReference (0) = main;
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = side;
    return plugin->setBusesLayout (layout);
}

void Hosted::prepare()
{
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
}

void Hosted::stopAndStartProcessing()
{
    // JUCE's VST3 hosting hands out the component as its platform-specific data.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin->getPlatformSpecificData());
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        throw std::runtime_error ("the component is no audio processor");
    processor->setProcessing (false);
    processor->setProcessing (true);
    // queryInterface added a reference, which this gives back.
    processor->release();
}

void Hosted::run (double seconds, const std::function<float (int, int)>& f,
                  const std::function<void (const juce::AudioBuffer<float>&, int)>& each,
                  const std::function<float (int, int)>& side)
{
    const int mainChannels = plugin->getChannelCountOfBus (true, 0);
    const int sideChannels = plugin->getBusCount (true) > 1 ? plugin->getChannelCountOfBus (true, 1) : 0;
    // Processing is in place: inputs go in with the sidechain after the main channels, and outputs
    // replace them.
    juce::AudioBuffer<float> b (std::max (mainChannels + sideChannels, plugin->getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    const int total = (int) (seconds * rate);

    // Blocks are always whole, so the length rounds up: 1 s at 48 kHz in 512s is 94 blocks, 48128
    // samples. `start` begins at 0 on each call.
    for (int start = 0; start < total; start += block)
    {
        // The buffer still holds the last block's output, which would otherwise feed a sidechain
        // that has no generator.
        b.clear();
        for (int i = 0; i < block; ++i)
        {
            for (int ch = 0; ch < mainChannels; ++ch)
                b.setSample (ch, i, f (start + i, ch));
            for (int ch = 0; ch < sideChannels && side; ++ch)
                b.setSample (mainChannels + ch, i, side (start + i, ch));
        }
        plugin->processBlock (b, midi);
        if (each)
            each (b, start);
    }
}

juce::MemoryBlock Hosted::state()
{
    juce::MemoryBlock m;
    plugin->getStateInformation (m);
    return m;
}

void Hosted::restore (const juce::MemoryBlock& m) { plugin->setStateInformation (m.getData(), (int) m.getSize()); }

juce::MemoryBlock fileData (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}
} // namespace hosttest
