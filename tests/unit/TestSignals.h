#pragma once

#include "processor/FetAudioProcessor.h"

#include <cmath>
#include <functional>

namespace pxtest
{
constexpr double pi = 3.14159265358979323846;

/** Sets a parameter by its plain value, as the host or the editor would. */
inline void setPlain (FetAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline float plain (FetAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Fills every channel with f(sample index, channel). */
inline void fill (juce::AudioBuffer<float>& b, const std::function<float (int, int)>& f, int offset = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, f (offset + i, ch));
}

inline std::function<float (int, int)> sine (double hz, double rate, float amplitude, double phase = 0.0)
{
    return [=] (int i, int) { return amplitude * (float) std::sin (2.0 * pi * hz * i / rate + phase); };
}

inline float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

/** A processor prepared with a stereo main bus and the sidechain off. */
struct Prepared
{
    explicit Prepared (double sampleRate = 48000.0, int blockSize = 512, int mainChannels = 2, int sideChannels = 0)
        : rate (sampleRate), block (blockSize)
    {
        auto layout = p.getBusesLayout();
        const auto set = juce::AudioChannelSet::canonicalChannelSet (mainChannels);
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        layout.inputBuses.getReference (1) = sideChannels == 0 ? juce::AudioChannelSet::disabled()
                                                               : juce::AudioChannelSet::canonicalChannelSet (sideChannels);
        p.setBusesLayout (layout);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    }

    void prepare() { p.prepareToPlay (rate, block); }

    /** Runs `seconds` of a signal through the processor in blocks; returns the last block. */
    juce::AudioBuffer<float> run (double seconds, const std::function<float (int, int)>& f, int channels = 2)
    {
        juce::AudioBuffer<float> b (channels, block);
        juce::MidiBuffer midi;
        const int total = (int) (seconds * rate);
        for (int start = 0; start < total; start += block)
        {
            fill (b, f, start);
            p.processBlock (b, midi);
        }
        return b;
    }

    FetAudioProcessor p;
    double rate;
    int block;
};
} // namespace pxtest
