#include "IoStage.h"
#include "Decibels.h"

#include <cmath>
#include <utility>

namespace family
{
namespace
{
constexpr int ringMask = IoStage::ringLength - 1;

/** Calls copy(ringIndex, offset, length) for the one or two stretches of the ring that `length`
    samples from `start` cover: up to the ring's end, then from its beginning. */
template <typename Copy>
void forRingStretches (int start, int length, Copy&& copy) noexcept
{
    for (int done = 0; done < length;)
    {
        const int at = (start + done) & ringMask;
        const int n = std::min (length - done, IoStage::ringLength - at);
        copy (at, done, n);
        done += n;
    }
}
constexpr float unityTolerance = 1.0e-6f;
constexpr double silencePower = 1.0e-7;   // a mean square 70 dB below full scale
constexpr double powerFloor = 1.0e-12;
constexpr float matchLimitDb = 24.0f;

/** Multiplies every channel by a gain moving linearly from `from` towards `to` within the block;
    the next block starts at `to`. Each sample's gain comes from its position, not from the gain
    before it, so that the loop has no chain from sample to sample (an automated In or Out ramps
    every block). */
void applyRamp (juce::AudioBuffer<float>& main, float from, float to) noexcept
{
    const int numSamples = main.getNumSamples();
    const int numChannels = main.getNumChannels();

    if (from == to)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (main.getWritePointer (ch), from, numSamples);
        return;
    }

    const float step = (to - from) / (float) numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = main.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            x[i] *= from + (float) i * step;
    }
}
} // namespace

IoStage::IoStage()
{
    for (auto& ring : dryRing)
        ring.assign (ringLength, 0.0f);
}

void IoStage::connect (const std::atomic<float>* inGain, const std::atomic<float>* outGain,
                       const std::atomic<float>* gainMatch, const std::atomic<float>* bypass,
                       const float* monitoring, const GainResponse* response) noexcept
{
    gainResponse = response;
    inGainValue = inGain;
    outGainValue = outGain;
    gainMatchValue = gainMatch;
    bypassValue = bypass;
    monitoringFlag = monitoring;
}

void IoStage::prepare (double newSampleRate, bool truePeakPreferred) noexcept
{
    truePeakMode.store (truePeakPreferred);
    sampleRate = newSampleRate;

    for (auto& ring : dryRing)
        std::fill (ring.begin(), ring.end(), 0.0f);
    dryWrite = 0;
    reset();
}

void IoStage::reset() noexcept
{
    // The delayed dry signal reads at most the latency's worth of samples stored before a block;
    // at zero latency nothing from before the reset is read, so nothing is cleared.
    const int latency = juce::jlimit (0, maxLatencySamples, latencySamples);
    for (auto& ring : dryRing)
        forRingStretches (dryWrite - latency, latency, [&] (int at, int, int n) { std::fill_n (ring.data() + at, n, 0.0f); });
    dryBlockStart = dryWrite;

    inWeigher.clearState();
    outWeigher.clearState();

    matchDb = 0.0f;
    inPower = outPower = 0.0;
    matchPrimed = false;
    hopFilled = 0;
    matchGainApplied = 1.0f;
    correction = {};
    matchApplied = false;

    takeParameters (switchIsOn (bypassValue));
    matchShownDb.store (0.0f);
    startAtTarget = true;
}

void IoStage::takeParameters (bool bypassOn) noexcept
{
    bypassMix = bypassOn ? 1.0f : 0.0f;
    inGainApplied = inGainOfDb (parameterOr (inGainValue, 0.0f, inGainDefaultDb));
    outGainApplied = outGainOfDb (parameterOr (outGainValue, 0.0f, outGainDefaultDb));
}

void IoStage::startBlock (bool bypassOn) noexcept
{
    if (std::exchange (startAtTarget, false))
        takeParameters (bypassOn);
}

void IoStage::storeDry (const juce::AudioBuffer<float>& main) noexcept
{
    const int numSamples = main.getNumSamples();
    const int channels = std::min (main.getNumChannels(), 2);
    dryBlockStart = dryWrite;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = main.getReadPointer (ch);
        float* ring = dryRing[ch].data();
        forRingStretches (dryWrite, numSamples, [&] (int at, int offset, int n) { std::copy (x + offset, x + offset + n, ring + at); });
    }

    dryWrite = (dryWrite + numSamples) & ringMask;
}

void IoStage::copyDelayedDry (juce::AudioBuffer<float>& main) const noexcept
{
    const int numSamples = main.getNumSamples();
    const int channels = std::min (main.getNumChannels(), 2);
    const int start = dryBlockStart - juce::jlimit (0, maxLatencySamples, latencySamples);

    for (int ch = 0; ch < channels; ++ch)
    {
        float* x = main.getWritePointer (ch);
        const float* ring = dryRing[ch].data();
        forRingStretches (start, numSamples, [&] (int at, int offset, int n) { std::copy (ring + at, ring + at + n, x + offset); });
    }
}

void IoStage::bypassedBlock (juce::AudioBuffer<float>& main) noexcept
{
    copyDelayedDry (main);
    feedMeter (input, main);
    feedMeter (output, main);
    matchShownDb.store (0.0f, std::memory_order_relaxed);
}

void IoStage::inputPhase (juce::AudioBuffer<float>& main) noexcept
{
    float gIn = inGainOfDb (parameterOr (inGainValue, 0.0f, inGainDefaultDb));

    // The output-power estimate and the correction follow an input-gain change at once, by what
    // the processing is expected to make of it, instead of waiting for the smoothing to catch up.
    if (matchPrimed && inGainApplied > unityTolerance && gIn > unityTolerance
        && std::abs (gIn - inGainApplied) > unityTolerance)
    {
        const float inputChangeDb = 20.0f * std::log10 (gIn / inGainApplied);
        const float outputChangeDb = gainResponse != nullptr ? gainResponse->outputChangeDb (inputChangeDb) : inputChangeDb;
        if (std::isfinite (outputChangeDb))
        {
            outPower *= std::pow (10.0, outputChangeDb / 10.0);
            matchDb = juce::jlimit (-matchLimitDb, matchLimitDb, matchDb - outputChangeDb);
        }
    }

    if (std::abs (inGainApplied - 1.0f) < unityTolerance && std::abs (gIn - 1.0f) < unityTolerance)
        gIn = 1.0f; // bit-transparent at 0 dB
    else
        applyRamp (main, inGainApplied, gIn);

    inGainApplied = gIn;
}

void IoStage::measureStretch (const juce::AudioBuffer<float>& main, int offset, int n, int channels) noexcept
{
    const int position = hopFilled;
    const int inAt = (dryBlockStart + offset) & ringMask;
    if (position == 0 && n == matchHop && inAt + matchHop <= ringLength)
    {
        // A whole hop in this block, and in one stretch of the ring: weighed where it lies.
        const float* const in[2] = { dryRing[0].data() + inAt, dryRing[1].data() + inAt };
        const float* const out[2] = { main.getReadPointer (0) + offset, main.getReadPointer (channels > 1 ? 1 : 0) + offset };
        weighHop (in, out, channels);
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* ring = dryRing[ch].data();
        forRingStretches (dryBlockStart + offset, n, [&] (int at, int from, int length) {
            std::copy (ring + at, ring + at + length, hopIn[ch] + position + from);
        });
        const float* x = main.getReadPointer (ch) + offset;
        std::copy (x, x + n, hopOut[ch] + position);
    }
    if (position + n == matchHop)
    {
        const float* const in[2] = { hopIn[0], hopIn[1] };
        const float* const out[2] = { hopOut[0], hopOut[1] };
        weighHop (in, out, channels);
    }
}

void IoStage::weighHop (const float* const (&in)[2], const float* const (&out)[2], int channels) noexcept
{
    // The raw input and the result are weighed together: the two weighers' recursions run side
    // by side instead of one after the other.
    Weigher::Channels dry, result;
    dry.count = result.count = channels;
    for (int ch = 0; ch < channels; ++ch)
    {
        dry.data[ch] = in[ch];
        result.data[ch] = out[ch];
    }
    double inSum = 0.0, outSum = 0.0;
    Weigher::sumsOfSquaresSideBySide (inWeigher, dry, outWeigher, result, matchHop, inSum, outSum);
    endMatchHop (inSum, outSum, channels);
}

void IoStage::endMatchHop (double inSum, double outSum, int channels) noexcept
{
    const double samples = (double) matchHop * channels;
    const double hopInPower = inSum / samples, hopOutPower = outSum / samples;

    // Near silence holds the correction where it is.
    if (! (hopInPower >= silencePower))
        return;

    if (sampleRate != smoothing.rate)
    {
        const double seconds = matchHop / sampleRate;
        smoothing = { sampleRate, 1.0 - std::exp (-seconds), (float) (1.0 - std::exp (-4.0 * seconds)) };
    }

    if (! matchPrimed)
    {
        inPower = hopInPower;
        outPower = std::max (hopOutPower, powerFloor);
        matchPrimed = true;
    }
    else
    {
        const double a = smoothing.powerStep;
        inPower += a * (hopInPower - inPower);
        outPower += a * (hopOutPower - outPower);
    }

    // The ratio's level in single precision, which is all the correction keeps: the float
    // logarithm costs a fraction of the double one, and this runs every hop whether gain match
    // is on or not (the estimate stays current for the moment it is switched on).
    constexpr float dbPerNeperOfPower = 4.34294481903251828f;   // 10 / ln 10
    const float ratio = (float) (inPower / std::max (outPower, powerFloor));
    const float target = juce::jlimit (-matchLimitDb, matchLimitDb, dbPerNeperOfPower * std::log (ratio));
    matchDb += smoothing.matchStep * (target - matchDb);
}

void IoStage::outputPhase (juce::AudioBuffer<float>& main, bool bypassOn) noexcept
{
    const int numSamples = main.getNumSamples();
    const int channels = std::min (main.getNumChannels(), 2);
    const bool monitoring = monitoringFlag != nullptr && *monitoringFlag > 0.5f;
    matchApplied = switchIsOn (gainMatchValue) && ! monitoring;
    inWeigher.designFor (sampleRate);
    outWeigher.designFor (sampleRate);

    // Gain match measures and corrects hop by hop, counted from the reset, so that it sounds the
    // same whatever the lengths of the host's blocks. A hop is weighed before its gains change;
    // over a hop the correction moves in a straight line to its target, which is the estimate at
    // the hop's start (the estimate moves at the end of each hop), or, where a block within the
    // hop asks for another (gain match switched, the In gain changed), from where it stands to
    // that one over the rest of the hop.
    const auto matchTarget = [this] { return matchApplied ? gainFromDb (matchDb) : 1.0f; };
    float matchTo = matchTarget();
    for (int done = 0; done < numSamples && channels > 0;)
    {
        if (hopFilled > 0 && channels != hopChannels)
            hopFilled = 0;   // the bus changed under a hop: it starts again
        if (hopFilled == 0)
        {
            correction = { matchGainApplied, matchTo, (matchTo - matchGainApplied) / (float) matchHop, 0 };
            hopChannels = channels;
        }
        else if (matchTo != correction.to)
            aimCorrection (matchTo, hopFilled);

        const int position = hopFilled;
        const int n = std::min (numSamples - done, matchHop - position);
        measureStretch (main, done, n, channels);
        if (! (std::abs (correction.from - 1.0f) < unityTolerance && std::abs (correction.to - 1.0f) < unityTolerance))
            for (int ch = 0; ch < channels; ++ch)
            {
                float* x = main.getWritePointer (ch) + done;
                for (int i = 0; i < n; ++i)
                    x[i] *= correction.gainAt (position + i);
            }
        hopFilled += n;
        done += n;
        if (hopFilled == matchHop)
        {
            hopFilled = 0;
            matchGainApplied = correction.to;
            matchTo = matchTarget();
        }
    }

    float gOut = outGainOfDb (parameterOr (outGainValue, 0.0f, outGainDefaultDb));
    if (! (std::abs (outGainApplied - 1.0f) < unityTolerance && std::abs (gOut - 1.0f) < unityTolerance))
        applyRamp (main, outGainApplied, gOut);
    else
        gOut = 1.0f;
    outGainApplied = gOut;

    if (! bypassOn && bypassMix <= 0.0f)
        return;

    const float target = bypassOn ? 1.0f : 0.0f;
    const float step = 1.0f / (float) (bypassFadeSeconds * sampleRate);
    const int start = dryBlockStart - juce::jlimit (0, maxLatencySamples, latencySamples);
    float* x[2] = { channels > 0 ? main.getWritePointer (0) : nullptr,
                    channels > 1 ? main.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        bypassMix += juce::jlimit (-step, step, target - bypassMix);
        const int r = (start + i) & ringMask;
        for (int ch = 0; ch < channels; ++ch)
            x[ch][i] = x[ch][i] * (1.0f - bypassMix) + dryRing[ch][(size_t) r] * bypassMix;
    }
}

void IoStage::aimCorrection (float to, int position) noexcept
{
    const float from = correction.gainAt (position);
    correction = { from, to, (to - from) / (float) (matchHop - position), position };
}

void IoStage::publishMatch() noexcept
{
    matchShownDb.store (matchApplied ? matchDb : 0.0f, std::memory_order_relaxed);
}
} // namespace family
