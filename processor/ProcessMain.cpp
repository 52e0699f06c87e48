#include "FetAudioProcessor.h"
#include "FastMath.h"
#include "ParameterDefaults.h"
#include "family/dsp/Decibels.h"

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
    const juce::ScopedNoDenormals noDenormals;

    const int nIn = std::min (getChannelCountOfBus (true, 0), buffer.getNumChannels());
    if (nIn < 1)
        return;

    const int nProc = std::min (nIn, 2);
    const int numSamples = buffer.getNumSamples();

    compressor.configure (loadOr (ratioValue, defaults::ratioIndex), loadOr (attackValue, defaults::attackUs),
                          loadOr (releaseValue, defaults::releaseMs), loadOr (colourValue, defaults::colourPercent));
    presence.mix.setTarget (std::clamp (loadOr (mixValue, defaults::mixPercent), 0.0f, 100.0f) / 100.0f);

    // The dry copy, for delta.
    const int dryChannels = std::min (buffer.getNumChannels(), nProc);
    const int drySamples = std::min (numSamples, sidechain.dry.getNumSamples());
    for (int ch = 0; ch < dryChannels; ++ch)
        sidechain.dry.copyFrom (ch, 0, buffer, ch, 0, drySamples);

    const auto* sideBus = getBus (true, 1);
    const int sideChannels = sideBus != nullptr && sideBus->isEnabled() ? sideBus->getNumberOfChannels() : 0;
    const bool keyed = sidechain.prepareKey (buffer, nIn, sideChannels, family::parameterOr (inGainValue, 0.0f, defaults::inGainDb));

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
    namespace fast = fet::fast;
    constexpr float dbPerNeper = 8.68588963806503655f;    // 20 / ln 10
    constexpr float nepersPerDb = 0.115129254649702284f;  // ln 10 / 20

    const int numSamples = buffer.getNumSamples();
    auto& c = compressor;
    auto& s = colour;
    const auto& mode = fet::modeConstants (c.all);
    const float sampleRate = (float) c.sampleRate;
    const float peakDecay = std::exp (-1.0f / (fet::Compressor::peakFallSeconds * sampleRate));
    const float averageCoeff = std::exp (-1.0f / sampleRate);
    const float releaseSamples = sampleRate * c.releaseSeconds;
    const double amountTarget = c.colourAmount;

    float* x0 = buffer.getWritePointer (0);
    float* x1 = nProc > 1 ? buffer.getWritePointer (1) : x0;
    const float* k0 = keyed ? sidechain.key.getReadPointer (0) : nullptr;
    const float* k1 = keyed ? sidechain.key.getReadPointer (1) : nullptr;

    // Results that depend on one input only, reused while that input stays exactly the same.
    float lastEnvelope = -1.0f, target = 0.0f;
    float lastFactor = -1.0f, r = 0.0f;
    float grOfGain = -1.0f, gain = 1.0f;
    double lastKb = -1.0, tanhKb = 0.0;
    double lastK = -1.0, lastB = -1.0;
    __m128d expPrev = _mm_setzero_pd(); // e^(-2|u1|) of the previous sample, valid while k and b hold
    bool expPrevValid = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float in0 = x0[i], in1 = x1[i];
        const float inPeak = std::max (std::abs (in0), std::abs (in1));
        const float key = keyed ? std::max (std::abs (k0[i]), std::abs (k1[i])) : inPeak;

        // Detector and static curve.
        c.envelope = std::max (c.envelope * peakDecay, key);
        if (c.envelope != lastEnvelope)
        {
            lastEnvelope = c.envelope;
            const float levelDb = dbPerNeper * fast::log (std::max (c.envelope, 1.0e-6f));
            target = fet::gainReductionTarget (levelDb - mode.thresholdDb, c.kneeDb, c.slope);
        }

        // Ballistics in decibels.
        if (target > c.grDb)
        {
            c.grDb = target + c.attackCoeff * (c.grDb - target);
            if (c.all)
                c.grDb = c.grDb + mode.extraAttackStep * (target - c.grDb);
        }
        else
        {
            const float factor = 1.0f + 2.0f * std::min (c.grAverageDb / fet::Compressor::releaseStretchDb, 1.0f);
            if (factor != lastFactor)
            {
                lastFactor = factor;
                // At least 112 samples even at 8 kHz and the shortest release: a small argument.
                r = fast::expSmall (-1.0f / (releaseSamples * factor));
            }
            c.grDb = target + r * (c.grDb - target);
        }

        c.grAverageDb = c.grDb + averageCoeff * (c.grAverageDb - c.grDb);
        if (c.grDb != grOfGain)
        {
            grOfGain = c.grDb;
            gain = fast::exp (-c.grDb * nepersPerDb);
        }

        // Colour: smoothed amount and drive, shared by both channels.
        s.amountTarget = amountTarget;
        s.biasFactor = fet::ColourStage::bias;
        s.driveTarget = std::min (c.grDb * 0.125f, 1.0f);
        s.amountSmoothed += s.smoothCoeff * (s.amountTarget - s.amountSmoothed);
        s.driveSmoothed += s.smoothCoeff * (s.driveTarget - s.driveSmoothed);
        const float presenceDepth = fet::PresenceAndMix::maxDepth * std::min (c.grDb / fet::PresenceAndMix::fullDepthDb, 1.0f);
        const float m = presence.mix.next();
        const bool saturate = s.amountTarget >= fet::ColourStage::activeAbove || s.amountSmoothed >= fet::ColourStage::activeAbove;

        const __m128d v = _mm_cvtps_pd (_mm_setr_ps (gain * in0, gain * in1, 0.0f, 0.0f));
        alignas (16) double y[2];

        if (saturate)
        {
            const double k = 1.0 + 4.0 * s.amountSmoothed + 2.0 * s.amountSmoothed * s.driveSmoothed;
            const double b = fet::ColourStage::bias * s.amountSmoothed;
            const double kb = k * b;
            if (kb != lastKb)
            {
                lastKb = kb;
                tanhKb = fast::tanhPositive (kb);
            }

            const __m128d kv = _mm_set1_pd (k), bv = _mm_set1_pd (b);
            const __m128d xPrev = _mm_loadu_pd (s.xPrev);
            const __m128d u1 = _mm_mul_pd (kv, _mm_add_pd (v, bv));
            const __m128d u0 = _mm_mul_pd (kv, _mm_add_pd (xPrev, bv));
            // u0 is last sample's u1 whenever k and b are unchanged.
            const bool reuse = expPrevValid && k == lastK && b == lastB;
            const __m128d e1 = fast::expMinusTwoAbs (u1);
            const __m128d e0 = reuse ? expPrev : fast::expMinusTwoAbs (u0);
            expPrev = e1;
            expPrevValid = true;
            lastK = k;
            lastB = b;

            const __m128d d = _mm_sub_pd (u1, u0);
            alignas (16) double F[2], dd[2], mid[2];
            _mm_store_pd (F, _mm_div_pd (fast::lnCoshDifference (u1, u0, e1, e0), d));
            _mm_store_pd (dd, d);
            _mm_store_pd (mid, _mm_mul_pd (_mm_add_pd (u1, u0), _mm_set1_pd (0.5)));
            _mm_storeu_pd (s.xPrev, v);

            const double invK = 1.0 / k;
            for (int ch = 0; ch < nProc; ++ch)
            {
                // Nearly equal inputs: the derivative of ln cosh at the midpoint, by the same tanh as
                // the offset, so that silence in stays exact silence out.
                const double f = std::abs (dd[ch]) > 1.0e-5 ? F[ch]
                                                             : std::copysign (fast::tanhPositive (std::abs (mid[ch])), mid[ch]);
                const double w = (f - tanhKb) * invK;
                s.dcOut[ch] = s.dcCoeff * s.dcOut[ch] + (w - s.yPrev[ch]);
                s.yPrev[ch] = w;
                y[ch] = s.dcOut[ch];
            }
        }
        else
        {
            _mm_storeu_pd (s.xPrev, v);
            _mm_store_pd (y, v);
            expPrevValid = false;
        }

        // Presence lift and mix.
        float outPeak = 0.0f;
        for (int ch = 0; ch < nProc; ++ch)
        {
            const float yc = (float) y[ch];
            float& lp = presence.lp[ch];
            lp = yc + presence.presenceCoeff * (lp - yc);
            const float z = yc + presenceDepth * (yc - lp);
            const float xin = ch == 0 ? in0 : in1;
            const float out = xin * (1.0f - m) + z * m;
            (ch == 0 ? x0 : x1)[i] = out;
            outPeak = std::max (outPeak, std::abs (out));
        }

        history.add (inPeak, outPeak, c.grDb);
    }

    if (numSamples > 0)
        history.lastGr = c.grDb;
}
