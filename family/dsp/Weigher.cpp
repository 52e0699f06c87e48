#include "Weigher.h"

#include <cmath>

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
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < samples; ++i)
        {
            const double y = runSection (sections[1], ch, runSection (sections[0], ch, (double) x[i]));
            sum += y * y;
        }
    }

    double result = sum / (double) std::max (samples, 1);
    if (channels == 2)
        result /= 2.0;
    return result;
}
} // namespace family
