#include "IoStage.h"

#include "KernelPath.h"
#include "SimdLanes.h"

#include <cmath>
#include <limits>

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace family
{
namespace
{
// A sample this close to full scale counts towards a clip once three arrive in a row.
constexpr float nearFullScale = 0.9995f;
constexpr int flatRunToClip = 2;

// The tap's fields change by read-modify-writes (lock-free compare-and-swap loops): a meter's
// exchange that came between a plain read and write would be overwritten with what the meter
// had already taken, and that would count twice. Returns what the field held just before.
template <typename T, typename Next>
inline T modify (std::atomic<T>& field, Next next) noexcept
{
    T current = field.load (std::memory_order_relaxed);
    while (! field.compare_exchange_weak (current, next (current), std::memory_order_relaxed))
    {
    }
    return current;
}

/** Raises a field to `value` and returns what it held just before. Where the field already holds
    at least `value` the raise changes nothing and needs no write: it takes effect at the load,
    before any exchange that may follow, and the reading that exchange takes already has a peak
    at least as high. Most blocks raise nothing, so most blocks make no locked write. */
inline float raiseTo (std::atomic<float>& field, float value) noexcept
{
    const float current = field.load (std::memory_order_relaxed);
    if (current >= value)
        return current;
    return modify (field, [value] (float held) { return std::max (held, value); });
}

/** Largest magnitude and sum of squares of a block, four lanes at a time, in two running maxima
    and sums that take every other four, so that neither waits on its own last step each time. */
void peakAndSumFour (const float* x, int n, float& peak, float& sum) noexcept
{
    using namespace lanes;
    Float4 most {}, squares {}, mostToo {}, squaresToo {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const Float4 v = load4 (x + i), w = load4 (x + i + 4);
        most = max4 (most, magnitude4 (v));
        squares = squares + v * v;
        mostToo = max4 (mostToo, magnitude4 (w));
        squaresToo = squaresToo + w * w;
    }
    most = max4 (most, mostToo);
    squares = squares + squaresToo;
    for (; i + 4 <= n; i += 4)
    {
        const Float4 v = load4 (x + i);
        most = max4 (most, magnitude4 (v));
        squares = squares + v * v;
    }
    float m[4] = { most[0], most[1], most[2], most[3] }, q[4] = { squares[0], squares[1], squares[2], squares[3] };
    for (; i < n; ++i)
    {
        m[0] = std::max (m[0], std::abs (x[i]));
        q[0] += x[i] * x[i];
    }
    peak = std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    sum = (q[0] + q[1]) + (q[2] + q[3]);
}

#if defined(__x86_64__)
/** The same eight lanes at a time, where the processor has AVX. */
__attribute__ ((target ("avx"))) void peakAndSumAvx (const float* x, int n, float& peak, float& sum) noexcept
{
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    __m256 most = _mm256_setzero_ps(), squares = _mm256_setzero_ps();
    __m256 mostToo = _mm256_setzero_ps(), squaresToo = _mm256_setzero_ps();
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        const __m256 v = _mm256_loadu_ps (x + i), w = _mm256_loadu_ps (x + i + 8);
        most = _mm256_max_ps (most, _mm256_and_ps (v, absMask));
        squares = _mm256_add_ps (squares, _mm256_mul_ps (v, v));
        mostToo = _mm256_max_ps (mostToo, _mm256_and_ps (w, absMask));
        squaresToo = _mm256_add_ps (squaresToo, _mm256_mul_ps (w, w));
    }
    most = _mm256_max_ps (most, mostToo);
    squares = _mm256_add_ps (squares, squaresToo);
    for (; i + 8 <= n; i += 8)
    {
        const __m256 v = _mm256_loadu_ps (x + i);
        most = _mm256_max_ps (most, _mm256_and_ps (v, absMask));
        squares = _mm256_add_ps (squares, _mm256_mul_ps (v, v));
    }
    // The lanes folded with shuffles, then the last few samples.
    __m128 most4 = _mm_max_ps (_mm256_castps256_ps128 (most), _mm256_extractf128_ps (most, 1));
    __m128 squares4 = _mm_add_ps (_mm256_castps256_ps128 (squares), _mm256_extractf128_ps (squares, 1));
    most4 = _mm_max_ps (most4, _mm_movehl_ps (most4, most4));
    squares4 = _mm_add_ps (squares4, _mm_movehl_ps (squares4, squares4));
    most4 = _mm_max_ss (most4, _mm_shuffle_ps (most4, most4, 1));
    squares4 = _mm_add_ss (squares4, _mm_shuffle_ps (squares4, squares4, 1));
    peak = _mm_cvtss_f32 (most4);
    sum = _mm_cvtss_f32 (squares4);
    for (; i < n; ++i)
    {
        peak = std::max (peak, std::abs (x[i]));
        sum += x[i] * x[i];
    }
}

#endif

void peakAndSum (const float* x, int n, float& peak, float& sum) noexcept
{
#if defined(__x86_64__)
    if (chosenPathIsAvx2())
        return peakAndSumAvx (x, n, peak, sum);
#endif
    peakAndSumFour (x, n, peak, sum);
}

inline void addTo (std::atomic<float>& field, float value) noexcept
{
    modify (field, [value] (float current) { return current + value; });
}

/** Adds to a count that stops at its largest value instead of running over. */
inline void countUp (std::atomic<int>& field, int value) noexcept
{
    modify (field, [value] (int current) {
        return (int) std::min ((juce::int64) current + value, (juce::int64) std::numeric_limits<int>::max());
    });
}
} // namespace

void IoStage::feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int n = std::min (buffer.getNumChannels(), 2);
    tap.channels.store (n, std::memory_order_relaxed);

    bool clip = false;

    for (int ch = 0; ch < n; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        const bool truePeak = truePeakMode.load (std::memory_order_relaxed);
        auto& interpolator = tap.truePeak[ch];
        int run = tap.flatRun[ch];
        float blockPeak = 0.0f, blockSum = 0.0f;
        peakAndSum (x, numSamples, blockPeak, blockSum);

        if (blockPeak >= nearFullScale)
        {
            // Only a block that comes near full scale needs the sample-by-sample clip test, and
            // only where a group of four does.
            int i = 0;
            for (; i < numSamples; i += 4)
            {
                if (i + 4 <= numSamples && ! lanes::any4 (lanes::magnitude4 (lanes::load4 (x + i)) >= nearFullScale))
                {
                    run = 0;
                    continue;
                }
                for (int j = i; j < std::min (i + 4, numSamples); ++j)
                {
                    const float a = std::abs (x[j]);
                    if (a > 1.0f)
                        clip = true;
                    else if (a >= nearFullScale)
                        clip |= (run++ >= flatRunToClip);
                    else
                        run = 0;
                }
            }
        }
        else if (numSamples > 0)
            run = 0;

        tap.flatRun[ch] = run;
        const float shown = std::max (raiseTo (tap.peak[ch], blockPeak), blockPeak);
        addTo (tap.sumSquares[ch], blockSum);

        // The interpolation is skipped where it could not change what a meter shows: while no
        // meter reads the tap, and where the peak the tap holds for the meter's next reading is
        // already as high as the bound on this block's interpolated values (its window's peak
        // times the filter's gain bound). Else its peak is added too.
        if (truePeak)
        {
            if (tap.readers.load (std::memory_order_relaxed) <= 0
                || TruePeak::peakBound (std::max (interpolator.historyPeak(), blockPeak)) <= shown)
                interpolator.pushQuietly (x, numSamples);
            else if (const float interpolated = interpolator.pushBlock (x, numSamples); interpolated > blockPeak)
                raiseTo (tap.peak[ch], interpolated);
        }
    }

    // Nothing empties the tap while no meter is open: the count stops at its largest value
    // instead of running over (12 hours at 48 kHz would do it).
    countUp (tap.samples, std::max (numSamples, 0));

    if (clip)
        tap.clipped.store (true, std::memory_order_relaxed);
}
} // namespace family
