/*
 * Draws random inputs over several ranges, runs them through the fast exp and log, and measures
 * each result against the double-precision standard function rounded to float. The worst distance
 * per range must stay within two ulps, while expSmall and log near 1 get dense sweeps with bounds
 * of their own.
 */
#include "processor/engine/maths/FastMath.h"

#include "Worst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// The spacing is taken at b, so the reference value goes second. The floor keeps the divisor above
// zero.
float ulpsApart (float a, float b)
{
    return std::abs (a - b) / std::max (std::abs (std::nextafter (b, INFINITY) - b), 1.0e-45f);
}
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
            // Log ranges are drawn evenly in ln x; a linear draw from 1e-30 to 1e30 would hardly
            // ever land below 1.
            const float x = r.isLog ? std::exp (std::log (r.low) + u * (std::log (r.high) - std::log (r.low))) : r.low + u * (r.high - r.low);
            const float ours = r.isLog ? fet::fast::log (x) : fet::fast::exp (x);
            const float theirs = r.isLog ? (float) std::log ((double) x) : (float) std::exp ((double) x);
            if (r.isLog && std::abs (theirs) < 1.0e-3f)
                continue; // ln x near x = 1: judged absolutely below
            worst = (float) pxtest::worse (worst, ulpsApart (ours, theirs));
        }
        EXPECT_LE (worst, 2.0f) << r.name;
    }
    for (float x = -0.009f; x < 0.0f; x += 1.0e-6f)
        ASSERT_LE (ulpsApart (fet::fast::expSmall (x), (float) std::exp ((double) x)), 1.0f) << x;
    for (float x = 0.999f; x < 1.001f; x += 1.0e-5f)
        ASSERT_NEAR (fet::fast::log (x), std::log (x), 1.0e-7f) << x;
}
