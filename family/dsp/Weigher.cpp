#include "Weigher.h"

#include <cmath>
#include <emmintrin.h>

namespace family
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// BS.1770 pre-filter: a high shelf of about +4 dB above 1.7 kHz ...
constexpr double shelfFrequency = 1681.97445;
constexpr double shelfQ = 0.70717524;
constexpr double shelfA = 1.258914095721333; // 10^(3.99984385 / 40)

// ... and the RLB high pass at 38 Hz.
constexpr double highPassFrequency = 38.13547;
constexpr double highPassQ = 0.50032704;

inline double runSection (Weigher::Section& s, int ch, double x) noexcept
{
    const double y = s.b0 * x + s.s1[ch];
    s.s1[ch] = s.b1 * x - s.a1 * y + s.s2[ch];
    s.s2[ch] = s.b2 * x - s.a2 * y;
    return y;
}
} // namespace

void Weigher::design (double sampleRate) noexcept
{
    {
        const double w = 2.0 * pi * shelfFrequency / sampleRate;
        const double alpha = std::sin (w) / (2.0 * shelfQ);
        const double cw = std::cos (w), A = shelfA, sqA = std::sqrt (A);
        const double a0 = (A + 1) - (A - 1) * cw + 2 * sqA * alpha;
        auto& s = sections[0];
        s.b0 = A * ((A + 1) + (A - 1) * cw + 2 * sqA * alpha) / a0;
        s.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
        s.b2 = A * ((A + 1) + (A - 1) * cw - 2 * sqA * alpha) / a0;
        s.a1 = 2 * ((A - 1) - (A + 1) * cw) / a0;
        s.a2 = ((A + 1) - (A - 1) * cw - 2 * sqA * alpha) / a0;
    }
    {
        const double w = 2.0 * pi * highPassFrequency / sampleRate;
        const double alpha = std::sin (w) / (2.0 * highPassQ);
        const double cw = std::cos (w);
        const double a0 = 1 + alpha;
        auto& s = sections[1];
        s.b0 = (1 + cw) / 2 / a0;
        s.b1 = -(1 + cw) / a0;
        s.b2 = s.b0;
        s.a1 = -2 * cw / a0;
        s.a2 = (1 - alpha) / a0;
    }
    designedRate = sampleRate;
}

void Weigher::clearState() noexcept
{
    for (auto& s : sections)
        s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.0;
}

double Weigher::power (const juce::AudioBuffer<float>& buffer, double sampleRate) noexcept
{
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int samples = buffer.getNumSamples();

    if (channels <= 0 || samples <= 0)
        return 0.0;

    if (sampleRate != designedRate)
        design (sampleRate);

    double sum = 0.0;

    if (channels == 2)
    {
        // Both channels side by side, each lane running exactly the scalar recursion.
        const float* x0 = buffer.getReadPointer (0);
        const float* x1 = buffer.getReadPointer (1);
        const auto& p = sections[0];
        const auto& q = sections[1];
        const __m128d pb0 = _mm_set1_pd (p.b0), pb1 = _mm_set1_pd (p.b1), pb2 = _mm_set1_pd (p.b2),
                      pa1 = _mm_set1_pd (p.a1), pa2 = _mm_set1_pd (p.a2);
        const __m128d qb0 = _mm_set1_pd (q.b0), qb1 = _mm_set1_pd (q.b1), qb2 = _mm_set1_pd (q.b2),
                      qa1 = _mm_set1_pd (q.a1), qa2 = _mm_set1_pd (q.a2);
        __m128d ps1 = _mm_loadu_pd (p.s1), ps2 = _mm_loadu_pd (p.s2);
        __m128d qs1 = _mm_loadu_pd (q.s1), qs2 = _mm_loadu_pd (q.s2);
        __m128d total = _mm_setzero_pd();

        for (int i = 0; i < samples; ++i)
        {
            const __m128d x = _mm_cvtps_pd (_mm_setr_ps (x0[i], x1[i], 0.0f, 0.0f));
            const __m128d y = _mm_add_pd (_mm_mul_pd (pb0, x), ps1);
            ps1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (pb1, x), _mm_mul_pd (pa1, y)), ps2);
            ps2 = _mm_sub_pd (_mm_mul_pd (pb2, x), _mm_mul_pd (pa2, y));
            const __m128d z = _mm_add_pd (_mm_mul_pd (qb0, y), qs1);
            qs1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (qb1, y), _mm_mul_pd (qa1, z)), qs2);
            qs2 = _mm_sub_pd (_mm_mul_pd (qb2, y), _mm_mul_pd (qa2, z));
            total = _mm_add_pd (total, _mm_mul_pd (z, z));
        }

        _mm_storeu_pd (sections[0].s1, ps1);
        _mm_storeu_pd (sections[0].s2, ps2);
        _mm_storeu_pd (sections[1].s1, qs1);
        _mm_storeu_pd (sections[1].s2, qs2);
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, total);
        sum = lanes[0] + lanes[1];
    }
    else
    {
        const float* x = buffer.getReadPointer (0);
        for (int i = 0; i < samples; ++i)
        {
            const double y = runSection (sections[1], 0, runSection (sections[0], 0, (double) x[i]));
            sum += y * y;
        }
    }

    double result = sum / (double) std::max (samples, 1);
    if (channels == 2)
        result /= 2.0;
    return result;
}
} // namespace family
