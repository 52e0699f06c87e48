#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace family
{
#if defined(__SSE__)
/** Flushes denormal results to zero and treats denormal inputs as zero for its lifetime, and
    restores the previous mode when it ends (an exception included). Where both modes are on
    already (a host that sets them, or a guard further out) it leaves the control register alone:
    loading that register costs more than a block of 16 samples of the whole I/O stage does. */
class FlushDenormals
{
public:
    FlushDenormals() noexcept : previous (_mm_getcsr())
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous | flushBits);
    }

    ~FlushDenormals()
    {
        if ((previous & flushBits) != flushBits)
            _mm_setcsr (previous);
    }

    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    static constexpr unsigned flushBits = 0x8040; // flush to zero (bit 15), denormals are zero (bit 6)
    const unsigned previous;
};
#else
using FlushDenormals = juce::ScopedNoDenormals;
#endif
} // namespace family
