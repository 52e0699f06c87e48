// Presence and mix's kernel, and the engine's peak scan.
// Compiled once per instruction set (PresenceKernelsBaseline.cpp, PresenceKernelsAvx2.cpp).

#include "processor/engine/maths/VectorMath.inl"
#include "processor/engine/presence/PresenceKernels.h"

namespace fet::kernels::PX_KERNEL_NAMESPACE
{
namespace
{
/** The presence lift's depth for a gain reduction: 0.3 from 10 dB up. */
inline VF depthOf (VF grDb) noexcept
{
    return presenceMaxDepth * vmin (grDb / presenceFullDepthDb, VF {} + 1.0f);
}

inline float depthOf (float grDb) noexcept
{
    return presenceMaxDepth * minOf (grDb / presenceFullDepthDb, 1.0f);
}

template <int channels>
void presenceAndMixLoop (const PresenceBlock& block, int n, PresenceState& presence)
{
    const auto& wet = block.wetAndDry.in;
    const auto& x = block.wetAndDry.out;
    const float* mix = block.mix;
    const float coeff = presence.coeff;
    // lp = coeff lp + (1 - coeff) y, a one-pole low pass: across a vector as a running sum in
    // which each earlier input has decayed by its distance, then the state carried in (kept in
    // every lane). The channels' recursions run side by side.
    const float oneMinus = 1.0f - coeff;
    const VF powers = powersOf<VF> (coeff);
    const float step1 = powers[0], step2 = powers[1], step4 = powers[floatLanes > 4 ? 3 : 0];
    VF state[2] {};
    for (int ch = 0; ch < channels; ++ch)
        state[ch] = VF {} + presence.lp[ch];
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
    {
        const VF d = depthOf (load<VF> (block.grDb + i)), m = load<VF> (mix + i);
        for (int ch = 0; ch < channels; ++ch)
        {
            const VF dry = load<VF> (x[ch] + i);
            const VF yi = load<VF> (wet[ch] + i);
            VF sum = oneMinus * yi;
            sum = madd (shiftUp<1> (sum), VF {} + step1, sum);
            sum = madd (shiftUp<2> (sum), VF {} + step2, sum);
            if constexpr (floatLanes > 4)
                sum = madd (shiftUp<4> (sum), VF {} + step4, sum);
            const VF low = madd (powers, state[ch], sum);
            state[ch] = broadcastLast (low);
            const VF z = madd (d, yi - low, yi);
            store (x[ch] + i, madd (z, m, dry * (1.0f - m)));
        }
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        float* xc = x[ch];
        float last = state[ch][0];
        for (int j = i; j < n; ++j)
        {
            const float yj = wet[ch][j];
            last = madd (coeff, last, oneMinus * yj);
            const float z = madd (depthOf (block.grDb[j]), yj - last, yj);
            xc[j] = madd (z, mix[j], xc[j] * (1.0f - mix[j]));
        }
        presence.lp[ch] = last;
    }
}

void presenceAndMix (const PresenceBlock& block, int n, PresenceState& state)
{
    if (block.wetAndDry.channels > 1)
        presenceAndMixLoop<2> (block, n, state);
    else
        presenceAndMixLoop<1> (block, n, state);
}

float peak (const float* x, int n)
{
    VF most {};
    int i = 0;
    for (; i + floatLanes <= n; i += floatLanes)
    {
        most = vmax (most, vabs (load<VF> (x + i)));
    }
    float p = 0.0f;
    for (int j = 0; j < floatLanes; ++j)
        p = maxOf (p, most[j]);
    for (; i < n; ++i)
        p = maxOf (p, absOf (x[i]));
    return p;
}
} // namespace

const PresenceKernels& presenceKernels() noexcept
{
    static constexpr PresenceKernels kernels { presenceAndMix };
    return kernels;
}

PeakKernel peakKernel() noexcept
{
    return peak;
}
} // namespace fet::kernels::PX_KERNEL_NAMESPACE
