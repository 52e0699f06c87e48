#include "TruePeak.h"

#include <cmath>
#include <emmintrin.h>

namespace family
{
namespace
{
struct InterpolationFilter
{
    float c[TruePeak::taps * TruePeak::phases];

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
    }
};

const InterpolationFilter& filter()
{
    static const InterpolationFilter f;
    return f;
}
} // namespace

TruePeak::TruePeak() noexcept
{
    const auto& f = filter();
    for (int i = 0; i < taps * phases; ++i)
        coefficients[i] = f.c[i];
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
    __m128 acc = _mm_setzero_ps();
    for (int m = 0; m < taps; ++m)
        acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (coefficients + 4 * m),
                                           _mm_set1_ps (recent[(position - m) & (taps - 1)])));

    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 magnitudes = _mm_max_ps (_mm_andnot_ps (signMask, acc),
                                          _mm_andnot_ps (signMask, _mm_set1_ps (x)));
    __m128 m = _mm_max_ps (magnitudes, _mm_shuffle_ps (magnitudes, magnitudes, _MM_SHUFFLE (2, 3, 0, 1)));
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
    return _mm_cvtss_f32 (m);
}
} // namespace family
