/*
 * Runs a block through compressor, colour and presence in chunks, handing intermediate arrays on
 * through one shared buffer set. The compressor fills input peak, gain reduction and gain; colour
 * turns the dry input into a wet signal, and presence writes the result back over the input.
 */
#include "DynamicsEngine.h"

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
    // Tested before any stage is touched, so a refusal cannot leave the stages on mixed kernels.
    if (path == KernelPath::avx2Fma && fastestKernelPath() != KernelPath::avx2Fma)
        return false;
    const auto& kernels = engineKernels (path);
    compressor.useKernels (kernels);
    colour.useKernels (kernels);
    presence.useKernels (kernels);
    peak = kernels.peak;
    return true;
}

void DynamicsEngine::configure (const Settings& settings) noexcept
{
    compressor.configure (settings.compressor);
    colour.configure (settings.colour);
    presence.configure (settings.presence);
}

void DynamicsEngine::process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                              family::GrHistory& history) noexcept
{
    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        // With 512-sample chunks, 1200 samples run as 512, 512 and 176.
        const int n = std::min (chunkSamples, numSamples - start);
        // Null must stay null: offsetting it would make an absent channel look present from the
        // second chunk on.
        processChunk (x0 + start, x1 != nullptr ? x1 + start : nullptr,
                      k0 != nullptr ? k0 + start : nullptr, k1 != nullptr ? k1 + start : nullptr, n, history);
    }
    if (numSamples > 0)
        history.lastGr = compressor.grDb;
}

void DynamicsEngine::processChunk (float* x0, float* x1, const float* k0, const float* k1, int n,
                                   family::GrHistory& history) noexcept
{
    auto& h = handover;
    const int channels = x1 != nullptr ? 2 : 1;
    // Mono passes x0 twice, so the compressor still gets two channels.
    compressor.process ({ x0, x1 != nullptr ? x1 : x0, k0, k1 }, n, { h.inPeak, h.grDb, h.gain });
    colour.process ({ h.grDb, h.gain, { { x0, x1 }, { h.wet[0], h.wet[1] }, channels } }, n);
    presence.process ({ h.grDb, { { h.wet[0], h.wet[1] }, { x0, x1 }, channels } }, n);
    // Runs last because x0 and x1 now hold the output, while inPeak still describes the
    // overwritten input.
    history.addBlock (h.inPeak, x0, x1, h.grDb, n, peak);
}
} // namespace fet
