#include "processor/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
float ulpsApart (float a, float b)
{
    return std::abs (a - b) / std::max (std::abs (std::nextafter (b, INFINITY) - b), 1.0e-45f);
}

double relative (double a, double b) { return b == 0.0 ? std::abs (a) : std::abs (a - b) / std::abs (b); }

double lane0 (__m128d v) { return _mm_cvtsd_f64 (v); }
double lane1 (__m128d v) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
} // namespace

TEST (FastMath, SinglePrecisionWithinTwoUlpsOfTheStandardLibrary)
{
    // The ranges the compressor uses: gains of 0 to -40 dB, release coefficients, envelopes.
    const struct { const char* name; float low, high; bool isLog; } ranges[] = {
        { "exp, gains", -4.7f, 0.0f, false },
        { "exp, coefficients", -0.02f, -1.0e-7f, false },
        { "exp, wide", -80.0f, 80.0f, false },
        { "log, envelopes", 1.0e-6f, 4.0f, true },
        { "log, wide", 1.0e-30f, 1.0e30f, true },
    };
    std::mt19937 random (1);
    for (const auto& r : ranges)
    {
        float worst = 0;
        for (int i = 0; i < 200000; ++i)
        {
            const float u = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            const float x = r.isLog ? std::exp (std::log (r.low) + u * (std::log (r.high) - std::log (r.low))) : r.low + u * (r.high - r.low);
            const float ours = r.isLog ? fet::fast::log (x) : fet::fast::exp (x);
            const float theirs = r.isLog ? (float) std::log ((double) x) : (float) std::exp ((double) x);
            if (r.isLog && std::abs (theirs) < 1.0e-3f)
                continue; // ln x near x = 1: judged absolutely below
            worst = std::max (worst, ulpsApart (ours, theirs));
        }
        EXPECT_LE (worst, 2.0f) << r.name;
    }
    for (float x = -0.009f; x < 0.0f; x += 1.0e-6f)
        ASSERT_LE (ulpsApart (fet::fast::expSmall (x), (float) std::exp ((double) x)), 1.0f) << x;
    for (float x = 0.999f; x < 1.001f; x += 1.0e-5f)
        ASSERT_NEAR (fet::fast::log (x), std::log (x), 1.0e-7f) << x;
}

TEST (FastMath, DoublePrecisionLnCoshAndTanh)
{
    std::mt19937 random (2);
    double worst = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const double a = std::uniform_real_distribution<double> (-40.0, 40.0) (random);
        const double b = std::uniform_real_distribution<double> (-800.0, 800.0) (random) * (i % 2);
        const __m128d l = fet::fast::lnCosh2Lanes (_mm_setr_pd (a, b));
        const auto reference = [] (double u) { return std::abs (u) + std::log1p (std::exp (-2.0 * std::abs (u))) - std::log (2.0); };
        // Relative to the size of the terms that are added, as for any evaluation of it.
        worst = std::max (worst, std::abs (lane0 (l) - reference (a)) / std::max (1.0, std::abs (a)));
        worst = std::max (worst, std::abs (lane1 (l) - reference (b)) / std::max (1.0, std::abs (b)));
    }
    EXPECT_LE (worst, 4.0e-16);

    for (double x : { 1.0e-9, 1.0e-5, 0.01, 0.1, 0.169, 0.17, 0.5, 1.0, 3.0, 20.0, 400.0 })
        EXPECT_NEAR (fet::fast::tanhPositive (x), std::tanh (x), 4.0e-16 * std::max (1.0, std::tanh (x))) << x;

    for (double y : { -0.5, -0.3, -1.0e-9, 0.0, 1.0e-300, 1.0e-17, 1.0e-9, 0.1, 0.4142, 0.4143, 0.9, 1.0 })
    {
        const __m128d l = fet::fast::log1p2Lanes (_mm_set1_pd (y));
        EXPECT_LE (relative (lane0 (l), std::log1p (y)), 3.0e-16) << y;
    }
    for (double x : { 0.0, -1.0e-12, -0.3, -0.35, -1.0, -30.0, -699.0 })
        EXPECT_LE (relative (lane0 (fet::fast::exp2Lanes (_mm_set1_pd (x))), std::exp (x)), 3.0e-16) << x;

    // The difference form used per sample, against the plain formula.
    for (int i = 0; i < 100000; ++i)
    {
        const double u0 = std::uniform_real_distribution<double> (-8.0, 8.0) (random);
        const double u1 = u0 + std::uniform_real_distribution<double> (-0.5, 0.5) (random);
        const __m128d a = _mm_set1_pd (u1), b = _mm_set1_pd (u0);
        const double ours = lane0 (fet::fast::lnCoshDifference (a, b, fet::fast::expMinusTwoAbs (a), fet::fast::expMinusTwoAbs (b)));
        const double plain = std::log (std::cosh (u1)) - std::log (std::cosh (u0));
        ASSERT_NEAR (ours, plain, 4.0e-15 * std::max (1.0, std::abs (u0))) << u0 << " " << u1;
    }
}
