/*
 * Runs audio in place through the compressor, the colour, then presence and mix. process cuts a
 * host block into chunks that fit the handover buffers, and processChunk passes gain reduction,
 * gain and the wet signal from stage to stage through them. prepare has to come before the first
 * block, and configure before a block that is to use new settings. The history gets each chunk's
 * input peaks, finished output and gain reduction.
 */
#include "processor/engine/DynamicsEngine.h"

#include <algorithm>

namespace fet
{
void DynamicsEngine::prepare (double sampleRate) noexcept
{
    compressor.prepare (sampleRate);
    colour.prepare (sampleRate);
    presence.prepare (sampleRate);
}

void DynamicsEngine::reset() noexcept
{
    compressor.reset();
    colour.reset();
    presence.reset();
}

bool DynamicsEngine::useKernels (KernelPath path) noexcept
{
    // Every processor runs the baseline; a wider path only where it is the fastest.
    if (path != KernelPath::baseline && path != fastestKernelPath())
        return false;
    compressor.useKernels (path);
    colour.useKernels (path);
    presence.useKernels (path);
    peak = peakKernel (path);
    return true;
}

void DynamicsEngine::configure (const Settings& settings) noexcept
{
    compressor.configure (settings.compressor);
    colour.configure (settings.colour);
    presence.configure (settings.presence);
}

void DynamicsEngine::process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                              family::GrHistory& history, const DryTap& dryTap) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        const int n = std::min (chunkSamples, numSamples - start);
        DryTap chunkTap {};
        // The tap may be shorter than the block: with chunks of 64 and a tap of 100 samples, the
        // second chunk copies 36 and the third none.
        if (dryTap.channel[0] != nullptr && start < dryTap.samples)
            chunkTap = { { dryTap.channel[0] + start, dryTap.channel[1] != nullptr ? dryTap.channel[1] + start : nullptr },
                         std::min (n, dryTap.samples - start) };
        processChunk (x0 + start, x1 != nullptr ? x1 + start : nullptr,
                      k0 != nullptr ? k0 + start : nullptr, k1 != nullptr ? k1 + start : nullptr, n, history, chunkTap);
    }
    // An empty block runs no compressor pass, so the last reading stands.
    if (numSamples > 0)
        history.lastGr = compressor.grDb;
}

void DynamicsEngine::processChunk (float* x0, float* x1, const float* k0, const float* k1, int n,
                                   family::GrHistory& history, const DryTap& dryTap) noexcept
{
    auto& h = handover;
    const int channels = x1 != nullptr ? 2 : 1;
    // On a mono bus the one channel is passed as both inputs, so the compressor still gets two
    // valid pointers.
    compressor.process ({ x0, x1 != nullptr ? x1 : x0, k0, k1 }, n, { h.inPeak, h.grDb, h.gain });
    // The colour leaves the dry input in the channels delayed as the wet signal is, for the mix
    // and delta, when either takes it.
    const bool dryWanted = dryTap.channel[0] != nullptr || presence.mixesDry();
    colour.process ({ h.grDb, h.gain, { { x0, x1 }, { h.wet[0], h.wet[1] }, channels }, { x0, x1 }, dryWanted }, n);
    // The tap has to be filled before presence runs, because that stage writes the finished signal
    // over x0 and x1.
    for (int ch = 0; ch < channels; ++ch)
        if (dryTap.channel[ch] != nullptr)
            std::copy_n (ch == 0 ? x0 : x1, dryTap.samples, dryTap.channel[ch]);
    presence.process ({ h.grDb, { { h.wet[0], h.wet[1] }, { x0, x1 }, channels } }, n);
    history.addBlock (h.inPeak, x0, x1, h.grDb, n, peak);
}
} // namespace fet
