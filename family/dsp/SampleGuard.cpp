/*
 * A read-only pass tests each channel first, and just a channel that fails it is rewritten, with
 * zeros in place of the offending samples and the others left as they are.
 */
#include "SampleGuard.h"

namespace family
{
namespace
{
bool allOrdinary (const float* x, int n) noexcept
{
    // NaN fails the comparison, so it counts as not ordinary too.
    int ordinary = 1;
    // There is no early exit: one bad sample clears the flag for good, and the branch-free body
    // can be vectorised.
    for (int i = 0; i < n; ++i)
        ordinary &= (int) (std::abs (x[i]) < absurdSample);
    return ordinary != 0;
}
} // namespace

bool silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    const int n = buffer.getNumSamples();
    bool replaced = false;

    for (int ch = 0; ch < std::min (channels, buffer.getNumChannels()); ++ch)
    {
        const float* read = buffer.getReadPointer (ch);
        if (allOrdinary (read, n))
            continue;

        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! (std::abs (x[i]) < absurdSample))
                x[i] = 0.0f;
        replaced = true;
    }

    return replaced;
}
} // namespace family
