#include "SidechainStage.h"
#include "Decibels.h"

#include <algorithm>
#include <cmath>

namespace family
{
SidechainStage::~SidechainStage()
{
    key.setSize (0, 0);
    dry.setSize (0, 0);
}

void SidechainStage::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    const int length = std::max (blockSize, minCapacity);

    for (auto* buffer : { &key, &dry })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != length)
            buffer->setSize (2, length);
    key.clear();
    dry.clear();
    reset();
}

void SidechainStage::reset() noexcept
{
    // The key and the dry copy are written before they are read in every block: only the filter
    // and the flags carry anything from one block to the next.
    for (auto& channel : state)
        channel[0] = channel[1] = 0.0f;
    for (auto& channel : keyTail)
        std::fill (std::begin (channel), std::end (channel), 0.0f);
    unkeyedRun = maxListenDelay;
    lastCutoff = -1.0f;
    sidechainActive.store (false);
    sidechainSeen = false;
}

// Second-order high pass with Q = 1/sqrt(2), hence sin(w)/sqrt(2) for alpha. All coefficients are
// divided by a0, and b1 is -2 * b0, which gives zero gain at DC.
void SidechainStage::design (float cutoff) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double fc = cutoff < lowestCutoff ? lowestCutoff : std::min (cutoff, highestCutoff);
    const double w = 2.0 * pi * fc / sampleRate;
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double a0 = 1.0 + alpha;
    const double cw = std::cos (w);
    b0 = (float) ((1.0 + cw) / 2.0 / a0);
    b1 = (float) (-(1.0 + cw) / a0);
    b2 = b0;
    a1 = (float) (-2.0 * cw / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

bool SidechainStage::listenOn() const noexcept { return switchIsOn (scListenValue); }
bool SidechainStage::deltaOn() const noexcept { return switchIsOn (deltaValue); }

bool SidechainStage::prepareKey (const juce::AudioBuffer<float>& buffer, int firstSidechainChannel,
                                 int sidechainChannels, float inGainDb) noexcept
{
    sidechainActive.store (false, std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    const int nSc = std::min (sidechainChannels, buffer.getNumChannels() - firstSidechainChannel);

    // A sidechain that goes away (its bus switched off, its ports disconnected) keys nothing
    // from this block on, and a silent one that comes back waits for signal as a new one does.
    if (nSc < 1)
        sidechainSeen = false;
    if (nSc < 1 || numSamples < 1 || numSamples > key.getNumSamples())
        return false;

    // A connected but silent sidechain does not take over until it has carried signal once.
    if (! sidechainSeen)
    {
        float loudest = 0.0f;
        for (int ch = 0; ch < nSc; ++ch)
            loudest = std::max (loudest, buffer.getMagnitude (firstSidechainChannel + ch, 0, numSamples));
        if (! (loudest >= silence))
            return false;
        sidechainSeen = true;
    }

    sidechainActive.store (true, std::memory_order_relaxed);

    const float inLinear = gainFromDb (inGainDb);
    const float cutoff = scFilterValue != nullptr ? scFilterValue->load (std::memory_order_relaxed) : lowestCutoff;

    if (std::abs (cutoff - lastCutoff) > redesignTolerance)
    {
        design (cutoff);
        lastCutoff = cutoff;
    }

    const bool filterOn = cutoff > filterOffBelow;

    for (int j = 0; j < 2; ++j)
    {
        const float* source = buffer.getReadPointer (firstSidechainChannel + std::min (nSc - 1, j));
        float* k = key.getWritePointer (j);

        if (filterOn)
        {
            float s1 = state[j][0], s2 = state[j][1];
            for (int i = 0; i < numSamples; ++i)
            {
                const float u = source[i] * inLinear;
                const float y = b0 * u + s1;
                s1 = b1 * u - a1 * y + s2;
                s2 = b2 * u - a2 * y;
                k[i] = y;
            }
            state[j][0] = s1;
            state[j][1] = s2;
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                k[i] = source[i] * inLinear;
        }
    }

    if (! filterOn)
        for (auto& channel : state)
            channel[0] = channel[1] = 0.0f;

    return true;
}

void SidechainStage::applyListen (juce::AudioBuffer<float>& buffer, int processedChannels) noexcept
{
    const int numSamples = std::min (key.getNumSamples(), buffer.getNumSamples());
    const int delay = juce::jlimit (0, maxListenDelay, listenDelay);
    const bool keyed = isActive();
    const int channels = std::min ({ buffer.getNumChannels(), processedChannels, 2 });
    if (listenOn() && keyed)
        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = buffer.getWritePointer (ch);
            const float* in = key.getReadPointer (ch);
            const float* tail = keyTail[ch] + maxListenDelay - delay;
            for (int i = 0; i < numSamples; ++i)
                out[i] = i < delay ? tail[i] : in[i - delay];
        }

    // The key's last samples for the next block; silence where the sidechain did not key. A
    // tail of silence stays silence while nothing keys (most blocks of most sessions).
    if (! keyed && unkeyedRun >= maxListenDelay)
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* tail = keyTail[ch];
        const int kept = std::max (0, maxListenDelay - numSamples);
        std::copy (tail + maxListenDelay - kept, tail + maxListenDelay, tail);
        const int fresh = maxListenDelay - kept;
        const float* in = key.getReadPointer (ch) + numSamples - fresh;
        for (int i = 0; i < fresh; ++i)
            tail[kept + i] = keyed ? in[i] : 0.0f;
    }
    // Once a whole tail's length has gone by unkeyed, every sample of it is silence.
    unkeyedRun = keyed ? 0 : std::min (unkeyedRun + numSamples, maxListenDelay);
}
} // namespace family
