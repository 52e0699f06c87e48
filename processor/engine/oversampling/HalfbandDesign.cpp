#include "processor/engine/oversampling/HalfbandDesign.h"

#include <algorithm>
#include <cmath>

namespace fet
{
HalfbandDesign designHalfband (int count, double transition) noexcept
{
    // The classic closed form for polyphase elliptic half-bands (Valenzuela and Constantinides):
    // the elliptic modulus from the transition band, its nome q, and each section's coefficient
    // from the Jacobi theta-function series of the elliptic filter's poles.
    constexpr double pi = 3.14159265358979323846;
    HalfbandDesign design;
    design.count = std::clamp (count, 0, HalfbandDesign::maxCoefficients);
    const double t = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    const double k = t * t;
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * design.count + 1;
    for (int i = 1; i <= design.count; ++i)
    {
        double numerator = 0.0, denominator = 0.0;
        for (int m = 0; m < 12; ++m)
        {
            const double sign = (m % 2 == 0) ? 1.0 : -1.0;
            numerator += sign * std::pow (q, m * (m + 1)) * std::sin ((2 * m + 1) * pi * i / order);
            if (m > 0)
                denominator += sign * std::pow (q, m * m) * std::cos (2 * m * pi * i / order);
        }
        const double w = 2.0 * std::pow (q, 0.25) * numerator / (1.0 + 2.0 * denominator);
        const double ww = w * w;
        const double x = std::sqrt ((1.0 - ww * k) * (1.0 - ww / k)) / (1.0 + ww);
        design.a[i - 1] = (1.0 - x) / (1.0 + x);
    }
    return design;
}
} // namespace fet
