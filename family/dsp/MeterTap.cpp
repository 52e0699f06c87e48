#include "IoStage.h"

#include <cmath>

namespace family
{
namespace
{
// A sample this close to full scale counts towards a clip once three arrive in a row.
constexpr float nearFullScale = 0.9995f;
constexpr int flatRunToClip = 2;

inline void raiseTo (std::atomic<float>& field, float value) noexcept
{
    const float current = field.load (std::memory_order_relaxed);
    field.store (std::max (current, value), std::memory_order_relaxed);
}

inline void addTo (std::atomic<float>& field, float value) noexcept
{
    field.store (field.load (std::memory_order_relaxed) + value, std::memory_order_relaxed);
}
} // namespace

void IoStage::feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int n = std::min (buffer.getNumChannels(), 2);
    tap.channels = n;

    bool clip = false;

    for (int ch = 0; ch < n; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        const bool truePeak = truePeakMode.load (std::memory_order_relaxed);
        auto& interpolator = tap.truePeak[ch];
        int run = tap.flatRun[ch];
        float blockPeak = 0.0f, blockSum = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const float a = std::abs (x[i]);

            if (a > 1.0f)
                clip = true;
            else if (a >= nearFullScale)
                clip |= (run++ >= flatRunToClip);
            else
                run = 0;

            const float level = truePeak ? interpolator.push (x[i]) : a;
            blockPeak = std::max (blockPeak, level);
            blockSum += x[i] * x[i];
        }

        tap.flatRun[ch] = run;
        raiseTo (tap.peak[ch], blockPeak);
        addTo (tap.sumSquares[ch], blockSum);
    }

    tap.samples.store (tap.samples.load (std::memory_order_relaxed) + numSamples, std::memory_order_relaxed);

    if (clip)
        tap.clipped.store (true, std::memory_order_relaxed);
}
} // namespace family
