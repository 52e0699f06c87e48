#include "TruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KernelPath.h"
#include "SimdLanes.h"

#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace family
{
namespace
{
struct InterpolationFilter
{
    float c[TruePeak::taps * TruePeak::phases];
    // Each tap's four phases twice over, for the eight-lane form (two samples side by side).
    alignas (32) float paired[TruePeak::taps * 2 * TruePeak::phases];
    // The largest sum of one phase's absolute coefficients, rounded up by far more than 32
    // single-precision additions can lose.
    float gainBound = 0.0f;

    InterpolationFilter()
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr int length = TruePeak::taps * TruePeak::phases - 1; // 127 windowed-sinc taps

        for (int i = 0; i < length; ++i)
        {
            const double x = (i - 63) * pi / 4.0;
            const double s = i == 63 ? 1.0 : std::sin (x) / x;
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * i / 126.0) + 0.08 * std::cos (4.0 * pi * i / 126.0);
            c[i] = (float) (s * w);
        }

        c[length] = 0.0f;

        // Unity gain at 0 Hz for every phase.
        for (int k = 0; k < TruePeak::phases; ++k)
        {
            float sum = 0.0f;
            for (int m = 0; m < TruePeak::taps; ++m)
                sum += c[4 * m + k];
            for (int m = 0; m < TruePeak::taps; ++m)
                c[4 * m + k] /= sum;
        }
        for (int m = 0; m < TruePeak::taps; ++m)
            for (int j = 0; j < 2 * TruePeak::phases; ++j)
                paired[8 * m + j] = c[4 * m + j % TruePeak::phases];
        for (int k = 0; k < TruePeak::phases; ++k)
        {
            double sum = 0.0;
            for (int m = 0; m < TruePeak::taps; ++m)
                sum += std::abs ((double) c[4 * m + k]);
            gainBound = std::max (gainBound, (float) (sum * 1.001));
        }
    }
};

const InterpolationFilter& filter()
{
    static const InterpolationFilter f;
    return f;
}

constexpr int blockChunk = 64;

#if defined(__x86_64__)
/** The block interpolator eight lanes wide, where the processor has AVX: two consecutive
    samples' four phases side by side. Each lane still sums a product at a time from m = 0
    upward, with no fused multiply-add, so every phase value is exactly the SSE form's. */
__attribute__ ((target ("avx"))) float pushBlockAvx (const float* paired, float* recent, int& position,
                                                    const float* x, int n) noexcept
{
    constexpr int taps = TruePeak::taps;
    // The history as a straight line, oldest first, and as pairs: pair[t] holds sample t in its
    // low four lanes and sample t + 1 in its high four.
    alignas (32) float line[taps + blockChunk + 1];
    alignas (32) __m256 pair[taps + blockChunk];
    const auto* c = reinterpret_cast<const __m256*> (paired);
    for (int i = 0; i < taps; ++i)
        line[i] = recent[(position + 1 + i) & (taps - 1)];

    const __m256 signMask = _mm256_set1_ps (-0.0f);
    __m256 best = _mm256_setzero_ps();
    for (int done = 0; done < n;)
    {
        const int count = std::min (blockChunk, n - done);
        for (int j = 0; j < count; ++j)
            line[taps + j] = x[done + j];
        line[taps + count] = 0.0f; // read only by the last pair's unused half
        for (int t = 1; t < taps + count; ++t)
            pair[t] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (line[t])), _mm_set1_ps (line[t + 1]), 1);

        int j = 0;
        // Eight samples at once: four pairs, each over m = 0 upward.
        for (; j + 8 <= count; j += 8)
        {
            const __m256* newest = pair + taps + j;
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
            for (int m = 0; m < taps; ++m)
            {
                a0 = _mm256_add_ps (a0, _mm256_mul_ps (c[m], newest[-m]));
                a1 = _mm256_add_ps (a1, _mm256_mul_ps (c[m], newest[2 - m]));
                a2 = _mm256_add_ps (a2, _mm256_mul_ps (c[m], newest[4 - m]));
                a3 = _mm256_add_ps (a3, _mm256_mul_ps (c[m], newest[6 - m]));
            }
            best = _mm256_max_ps (best, _mm256_max_ps (_mm256_max_ps (_mm256_andnot_ps (signMask, a0), _mm256_andnot_ps (signMask, a1)),
                                                       _mm256_max_ps (_mm256_andnot_ps (signMask, a2), _mm256_andnot_ps (signMask, a3))));
        }
        for (; j < count; j += 2)
        {
            const __m256* newest = pair + taps + j;
            __m256 a = _mm256_setzero_ps();
            for (int m = 0; m < taps; ++m)
                a = _mm256_add_ps (a, _mm256_mul_ps (c[m], newest[-m]));
            // A last sample alone: only its low half is a sample of this block.
            const __m256 magnitude = _mm256_andnot_ps (signMask, a);
            best = _mm256_max_ps (best, j + 1 < count ? magnitude
                                                      : _mm256_insertf128_ps (magnitude, _mm256_castps256_ps128 (magnitude), 1));
        }

        std::memmove (line, line + count, sizeof (float) * taps);
        done += count;
    }

    for (int i = 0; i < taps; ++i)
        recent[i] = line[i];
    position = taps - 1;

    const __m128 both = _mm_max_ps (_mm256_castps256_ps128 (best), _mm256_extractf128_ps (best, 1));
    __m128 m = _mm_max_ps (both, _mm_shuffle_ps (both, both, _MM_SHUFFLE (2, 3, 0, 1)));
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
    return _mm_cvtss_f32 (m);
}
#endif
} // namespace

TruePeak::TruePeak() noexcept
{
    const auto& f = filter();
    for (int i = 0; i < taps * phases; ++i)
        coefficients[i] = f.c[i];
}

void TruePeak::pushQuietly (const float* x, int n) noexcept
{
    if (n >= taps)
    {
        std::memcpy (recent, x + n - taps, sizeof (recent));
        position = taps - 1;
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        position = (position + 1) & (taps - 1);
        recent[position] = x[j];
    }
}

float TruePeak::historyPeak() const noexcept
{
    float most = 0.0f;
    for (float v : recent)
        most = std::max (most, std::abs (v));
    return most;
}

float TruePeak::peakBound (float windowPeak) noexcept
{
    return filter().gainBound * windowPeak;
}

float TruePeak::phaseOutput (int k) const noexcept
{
    float y = 0.0f;
    for (int m = 0; m < taps; ++m)
        y += coefficients[4 * m + k] * recent[(position - m) & (taps - 1)];
    return y;
}

float TruePeak::push (float x) noexcept
{
    position = (position + 1) & (taps - 1);
    recent[position] = x;

    // The four phases side by side: lane k accumulates phase k from m = 0 upward, so each
    // lane sums in exactly the order of the scalar form.
    using namespace lanes;
    Float4 acc {};
    for (int m = 0; m < taps; ++m)
        acc = acc + load4 (coefficients + 4 * m) * splat4 (recent[(position - m) & (taps - 1)]);
    return largest4 (max4 (magnitude4 (acc), magnitude4 (splat4 (x))));
}

float TruePeak::pushBlock (const float* x, int n) noexcept
{
#if defined(__x86_64__)
    if (chosenPathIsAvx2())
        return pushBlockAvx (filter().paired, recent, position, x, n);
#endif

    using namespace lanes;
    constexpr int chunk = blockChunk;
    constexpr int group = 4;

    // The history as a straight line of broadcast samples, oldest first, so that the taps of
    // several consecutive samples can be read without wrapping.
    alignas (16) Float4 h[taps + chunk];
    for (int i = 0; i < taps; ++i)
        h[i] = splat4 (recent[(position + 1 + i) & (taps - 1)]);

    Float4 best {};
    const auto* c = reinterpret_cast<const Float4*> (coefficients);

    for (int done = 0; done < n;)
    {
        const int count = std::min (chunk, n - done);
        for (int j = 0; j < count; ++j)
            h[taps + j] = splat4 (x[done + j]);

        int j = 0;
        // Four samples at once: four independent sums, each over m = 0 upward as in push.
        for (; j + group <= count; j += group)
        {
            const Float4* newest = h + taps + j;
            Float4 a0 {}, a1 {}, a2 {}, a3 {};
            for (int m = 0; m < taps; ++m)
            {
                a0 = a0 + c[m] * newest[-m];
                a1 = a1 + c[m] * newest[1 - m];
                a2 = a2 + c[m] * newest[2 - m];
                a3 = a3 + c[m] * newest[3 - m];
            }
            best = max4 (best, max4 (max4 (magnitude4 (a0), magnitude4 (a1)), max4 (magnitude4 (a2), magnitude4 (a3))));
        }
        for (; j < count; ++j)
        {
            const Float4* newest = h + taps + j;
            Float4 a {};
            for (int m = 0; m < taps; ++m)
                a = a + c[m] * newest[-m];
            best = max4 (best, magnitude4 (a));
        }

        std::memmove (h, h + count, sizeof (Float4) * taps);
        done += count;
    }

    for (int i = 0; i < taps; ++i)
        recent[i] = h[i][0];
    position = taps - 1;

    return largest4 (best);
}
} // namespace family
