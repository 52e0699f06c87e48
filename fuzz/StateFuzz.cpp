// Any bytes handed to setStateInformation either apply or leave every parameter unchanged,
// and never crash; the state read back afterwards is always a valid one.

#include "processor/FetAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the fuzzer exits from its own driver, after which the framework's
    // shutdown order among static objects is not ours to control.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processorObject = new FetAudioProcessor();
    juce::ignoreUnused (juce);
    auto& processor = *processorObject;

    processor.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 24));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr || xml->getNumChildElements() < 12)
        std::abort();
    return 0;
}
