#include "FetAudioProcessor.h"
#include "family/dsp/Decibels.h"

#include <cmath>

namespace
{
float loadOr (const std::atomic<float>* value, float absent) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : absent;
}
} // namespace

void FetAudioProcessor::processMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int nIn = std::min (getChannelCountOfBus (true, 0), buffer.getNumChannels());
    if (nIn < 1)
        return;

    const int nProc = std::min (nIn, 2);
    const int numSamples = buffer.getNumSamples();

    compressor.configure (loadOr (ratioValue, 0.0f), loadOr (attackValue, 120.0f),
                          loadOr (releaseValue, 250.0f), loadOr (colourValue, 30.0f));
    presence.mix.setTarget (std::clamp (loadOr (mixValue, 100.0f), 0.0f, 100.0f) / 100.0f);

    // The dry copy, for delta.
    const int dryChannels = std::min (buffer.getNumChannels(), nProc);
    const int drySamples = std::min (numSamples, sidechain.dry.getNumSamples());
    for (int ch = 0; ch < dryChannels; ++ch)
        sidechain.dry.copyFrom (ch, 0, buffer, ch, 0, drySamples);

    const auto* sideBus = getBus (true, 1);
    const int sideChannels = sideBus != nullptr && sideBus->isEnabled() ? sideBus->getNumberOfChannels() : 0;
    const bool keyed = sidechain.prepareKey (buffer, nIn, sideChannels, loadOr (inGainValue, 0.0f));

    runSamples (buffer, nProc, keyed);

    history.grNow.store (history.lastGr, std::memory_order_relaxed);

    const bool deltaOn = sidechain.deltaOn();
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

void FetAudioProcessor::runSamples (juce::AudioBuffer<float>& buffer, int nProc, bool keyed) noexcept
{
    const int numSamples = buffer.getNumSamples();
    auto& c = compressor;
    const auto& mode = fet::modeConstants (c.all);
    const float sampleRate = (float) c.sampleRate;
    const float peakDecay = std::exp (-1.0f / (fet::Compressor::peakFallSeconds * sampleRate));
    const float averageCoeff = std::exp (-1.0f / sampleRate);

    float* x0 = buffer.getWritePointer (0);
    float* x1 = nProc > 1 ? buffer.getWritePointer (1) : x0;
    const float* k0 = keyed ? sidechain.key.getReadPointer (0) : nullptr;
    const float* k1 = keyed ? sidechain.key.getReadPointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float in0 = x0[i], in1 = x1[i];
        const float inPeak = std::max (std::abs (in0), std::abs (in1));
        const float key = keyed ? std::max (std::abs (k0[i]), std::abs (k1[i])) : inPeak;

        c.envelope = std::max (c.envelope * peakDecay, key);
        const float levelDb = 20.0f * std::log10 (std::max (c.envelope, 1.0e-6f));
        const float target = fet::gainReductionTarget (levelDb - mode.thresholdDb, c.kneeDb, c.slope);

        if (target > c.grDb)
        {
            c.grDb = target + c.attackCoeff * (c.grDb - target);
            if (c.all)
                c.grDb = c.grDb + mode.extraAttackStep * (target - c.grDb);
        }
        else
        {
            const float factor = 1.0f + 2.0f * std::min (c.grAverageDb / fet::Compressor::releaseStretchDb, 1.0f);
            const float r = std::exp (-1.0f / (sampleRate * c.releaseSeconds * factor));
            c.grDb = target + r * (c.grDb - target);
        }

        c.grAverageDb = c.grDb + averageCoeff * (c.grAverageDb - c.grDb);
        const float gain = std::pow (10.0f, -c.grDb / 20.0f);

        // Colour, presence and mix.
        auto& s = colour;
        s.amountTarget = c.colourAmount;
        s.biasFactor = fet::ColourStage::bias;
        s.driveTarget = std::min (c.grDb * 0.125f, 1.0f);
        s.amountSmoothed += s.smoothCoeff * (s.amountTarget - s.amountSmoothed);
        s.driveSmoothed += s.smoothCoeff * (s.driveTarget - s.driveSmoothed);
        const float presenceDepth = fet::PresenceAndMix::maxDepth * std::min (c.grDb / fet::PresenceAndMix::fullDepthDb, 1.0f);
        const float m = presence.mix.next();
        const bool saturate = s.amountTarget >= fet::ColourStage::activeAbove || s.amountSmoothed >= fet::ColourStage::activeAbove;

        float outPeak = 0.0f;
        for (int ch = 0; ch < nProc; ++ch)
        {
            const float xin = ch == 0 ? in0 : in1;
            const double v = (double) (gain * xin);
            float y;

            if (saturate)
            {
                const double k = 1.0 + 4.0 * s.amountSmoothed + 2.0 * s.amountSmoothed * s.driveSmoothed;
                const double b = fet::ColourStage::bias * s.amountSmoothed;
                const double u1 = k * (v + b), u0 = k * (s.xPrev[ch] + b);
                const double F = std::abs (u1 - u0) > 1.0e-5 ? (fet::lnCosh (u1) - fet::lnCosh (u0)) / (u1 - u0)
                                                             : std::tanh ((u1 + u0) / 2.0);
                s.xPrev[ch] = v;
                const double w = (F - std::tanh (k * b)) / k;
                s.dcOut[ch] = s.dcCoeff * s.dcOut[ch] + (w - s.yPrev[ch]);
                s.yPrev[ch] = w;
                y = (float) s.dcOut[ch];
            }
            else
            {
                s.xPrev[ch] = v;
                y = (float) v;
            }

            float& lp = presence.lp[ch];
            lp = y + presence.presenceCoeff * (lp - y);
            const float z = y + presenceDepth * (y - lp);
            const float out = xin * (1.0f - m) + z * m;
            (ch == 0 ? x0 : x1)[i] = out;
            outPeak = std::max (outPeak, std::abs (out));
        }

        history.add (inPeak, outPeak, c.grDb);
        history.lastGr = c.grDb;
    }
}
