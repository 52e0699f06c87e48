#include "processor/FetAudioProcessor.h"
#include "processor/ParameterDefaults.h"
#include "family/dsp/Decibels.h"
#include "family/dsp/FlushDenormals.h"

#include <cmath>

namespace
{
// A parameter that is missing, or that a host has set to something not finite, reads as its
// default.
float loadOr (const std::atomic<float>* value, float absent) noexcept
{
    return family::parameterOr (value, absent);
}
} // namespace

void FetAudioProcessor::processMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const family::FlushDenormals noDenormals;
    processMainFlushed (buffer);
}

void FetAudioProcessor::processMainFlushed (juce::AudioBuffer<float>& buffer) noexcept
{
    const int nIn = std::min (getChannelCountOfBus (true, 0), buffer.getNumChannels());
    if (nIn < 1)
        return;

    const int nProc = std::min (nIn, 2);
    const int numSamples = buffer.getNumSamples();

    engine.configure ({ { loadOr (ratioValue, defaults::ratioIndex), loadOr (attackValue, defaults::attackUs),
                          loadOr (releaseValue, defaults::releaseMs) },
                        { loadOr (colourValue, defaults::colourPercent) },
                        { loadOr (mixValue, defaults::mixPercent) } });

    // The dry input, delayed as the processed signal is, for delta; only delta reads it, so it
    // is only taken when delta is on (the switch is read once, so the copy and its use agree).
    const bool deltaOn = sidechain.deltaOn();
    const int dryChannels = std::min (buffer.getNumChannels(), nProc);
    const int drySamples = std::min (numSamples, sidechain.dry.getNumSamples());
    fet::DynamicsEngine::DryTap dryTap {};
    if (deltaOn)
        dryTap = { { sidechain.dry.getWritePointer (0), dryChannels > 1 ? sidechain.dry.getWritePointer (1) : nullptr },
                   drySamples };

    const auto* sideBus = getBus (true, 1);
    const int sideChannels = sideBus != nullptr && sideBus->isEnabled()
                                 ? std::min (sideBus->getNumberOfChannels(), connectedSidechainChannels)
                                 : 0;
    const bool keyed = sidechain.prepareKey (buffer, nIn, sideChannels, family::parameterOr (inGainValue, 0.0f, defaults::inGainDb));

    engine.process (buffer.getWritePointer (0), nProc > 1 ? buffer.getWritePointer (1) : nullptr,
                    keyed ? sidechain.key.getReadPointer (0) : nullptr, keyed ? sidechain.key.getReadPointer (1) : nullptr,
                    numSamples, history, dryTap);

    history.grNow.store (history.lastGr, std::memory_order_relaxed);

    if (deltaOn)
        for (int ch = 0; ch < dryChannels; ++ch)
        {
            float* out = buffer.getWritePointer (ch);
            const float* dry = sidechain.dry.getReadPointer (ch);
            for (int i = 0; i < drySamples; ++i)
                out[i] = dry[i] - out[i];
        }

    sidechain.applyListen (buffer, nProc);
    monitoring = (deltaOn || (sidechain.listenOn() && keyed)) ? 1.0f : 0.0f;

    blockCounter.fetch_add (1);
}
