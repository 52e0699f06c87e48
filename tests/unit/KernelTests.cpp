// The engine's passes on known values, on every kernel path the processor runs: each against
// the formula it stands for, evaluated plainly in long double.

#include "processor/engine/oversampling/ColourOversampler.h"
#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/compressor/Compressor.h"
#include "processor/engine/DynamicsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include "Worst.h"

namespace
{
constexpr int padding = 8;
/** How far the curve's tanh may be from the exact one: a rational form in single precision,
    about -130 dB. */
constexpr double tanhError = 3.0e-7;

std::vector<fet::KernelPath> pathsHere()
{
    return fet::kernelPathsHere();
}

long double lnCosh (long double u)
{
    const long double a = std::fabs (u);
    return a + std::log1p (std::exp (-2.0L * a)) - std::log (2.0L);
}

template <typename T>
std::vector<T> padded (std::vector<T> v)
{
    v.resize (v.size() + padding, T {});
    return v;
}
} // namespace

TEST (EngineKernels, StaticCurveAndGainAgainstTheirFormulas)
{
    // Levels from the detector's floor to far above full scale, across the knee of both modes.
    std::vector<float> envelope;
    for (float db = -130.0f; db <= 30.0f; db += 0.0625f)
        envelope.push_back (std::pow (10.0f, db / 20.0f));
    const int n = (int) envelope.size();
    envelope = padded (envelope);

    for (const auto path : pathsHere())
    {
        const auto& k = fet::engineKernels (path);
        for (const fet::CurveSettings curve : { fet::CurveSettings { -18.0f, 4.0f, 0.75f }, fet::CurveSettings { -22.0f, 2.0f, 0.975f } })
        {
            std::vector<float> target ((size_t) n + padding), gain ((size_t) n + padding);
            k.compressor.targets (envelope.data(), n, curve, target.data());
            k.compressor.gains (target.data(), n, gain.data());
            for (int i = 0; i < n; ++i)
            {
                const float levelDb = 20.0f * (float) std::log10 (std::max ((double) envelope[(size_t) i], 1.0e-6));
                const float expected = fet::gainReductionTarget (levelDb - curve.thresholdDb, curve.kneeDb, curve.slope);
                ASSERT_NEAR (target[(size_t) i], expected, 2.0e-5f) << k.name << " at " << levelDb << " dB";
                const double expectedGain = std::pow (10.0, -target[(size_t) i] / 20.0);
                ASSERT_NEAR (gain[(size_t) i] / expectedGain, 1.0, 3.0e-7) << k.name << " at " << target[(size_t) i] << " dB";
            }
        }
    }
}

TEST (EngineKernels, SaturatorAgainstTheAntiderivativeQuotient)
{
    // Consecutive inputs close together (the series about the midpoint), just inside where the
    // series is used (curve inputs 0.19 apart at k = 3.5), far apart (the difference of ln cosh
    // values), equal (tanh of the midpoint), and close and far lanes side by side.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    const struct { const char* name; double step; } cases[] = {
        { "close", 0.004 }, { "near the switch-over", -2.0 }, { "apart", 0.5 }, { "mixed", -1.0 }, { "equal", 0.0 },
    };
    constexpr int n = 512;

    for (const auto path : pathsHere())
    {
        const auto& kern = fet::engineKernels (path);
        for (const auto& c : cases)
        {
            std::vector<double> x ((size_t) n + padding);
            double value = 0.3;
            for (int i = 0; i < n; ++i)
            {
                if (c.step == -2.0)
                    value = std::clamp (value + (uniform (random) < 0.0 ? -0.0543 : 0.0543), -1.2, 1.2);
                else
                    value = std::clamp (value + (c.step >= 0.0 ? c.step : (i % 2 == 0 ? 0.002 : 0.6)) * uniform (random), -1.2, 1.2);
                x[(size_t) i] = value;
            }
            std::vector<double> amount ((size_t) n + padding), drive ((size_t) n + padding);
            std::fill (amount.begin(), amount.end(), 0.5);   // k = 1 + 4 × 0.5 + 2 × 0.5 × 0.5 = 3.5
            std::fill (drive.begin(), drive.end(), 0.5);
            std::vector<double> kk ((size_t) n + padding), b ((size_t) n + padding), offset ((size_t) n + padding),
                invK ((size_t) n + padding), v ((size_t) n + padding + 1), w ((size_t) n + padding);
            const fet::SaturatorShape shape { kk.data(), b.data(), offset.data(), invK.data() };
            kern.colour.shape (amount.data(), drive.data(), n, shape);

            double xPrev = 0.25;
            const double first = xPrev;
            kern.colour.saturate (x.data(), shape, n, xPrev, v.data(), w.data());
            EXPECT_EQ (xPrev, (double) x[n - 1]);

            double worst = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const long double k = 1.0L + 4.0L * amount[(size_t) i] + 2.0L * amount[(size_t) i] * drive[(size_t) i];
                const long double bias = 0.1L * amount[(size_t) i];
                ASSERT_NEAR ((double) offset[(size_t) i], (double) std::tanh (k * bias), tanhError) << kern.name;
                const long double previous = i == 0 ? first : (long double) x[(size_t) i - 1];
                const long double u1 = k * ((long double) x[(size_t) i] + bias), u0 = k * (previous + bias);
                const long double f = std::fabs (u1 - u0) > 1.0e-7L ? (lnCosh (u1) - lnCosh (u0)) / (u1 - u0) : std::tanh ((u1 + u0) / 2.0L);
                const long double expected = (f - std::tanh (k * bias)) / k;
                worst = pxtest::worse (worst, (double) std::fabs (w[(size_t) i] - expected));
            }
            // The series runs in single precision; the offset's error and the curve's largely
            // cancel: measured 6.7e-8 at most (-143 dB).
            EXPECT_LE (worst, 1.0e-7) << kern.name << ", " << c.name;
        }
    }
}

TEST (EngineKernels, SilenceThroughTheSaturatorStaysSilence)
{
    constexpr int n = 64;
    for (const auto path : pathsHere())
    {
        const auto& kern = fet::engineKernels (path);
        std::vector<double> x ((size_t) n + padding, 0.0);
        std::vector<double> amount ((size_t) n + padding, 1.0), drive ((size_t) n + padding, 0.25), kk ((size_t) n + padding),
            b ((size_t) n + padding), offset ((size_t) n + padding), invK ((size_t) n + padding), v ((size_t) n + padding + 1),
            w ((size_t) n + padding, 1.0);
        const fet::SaturatorShape shape { kk.data(), b.data(), offset.data(), invK.data() };
        kern.colour.shape (amount.data(), drive.data(), n, shape);
        double xPrev = 0.0;
        kern.colour.saturate (x.data(), shape, n, xPrev, v.data(), w.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (w[(size_t) i], 0.0) << kern.name << " at " << i;
    }
}

TEST (EngineKernels, WhatLiesPastARunChangesNothingInIt)
{
    // The saturator works to the end of its last vector; whatever the scratch holds there
    // (values far apart, an infinity, a NaN) must not change a sample of the run: not the
    // formula its lanes take, not a table read out of bounds. Short runs, inputs close together
    // (the series), the padding once quiet and once wild: bit for bit the same.
    for (const auto path : pathsHere())
    {
        const auto& kern = fet::engineKernels (path);
        for (const int n : { 1, 2, 3, 5, 7 })
        {
            std::vector<double> outputs[2];
            for (const int wild : { 0, 1 })
            {
                const double junk = wild != 0 ? 1.0e3 : 0.0;
                std::vector<double> x ((size_t) n + padding, wild != 0 ? 1.0e4 : 0.0);
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] = 0.3 + 0.001 * i;
                std::vector<double> amount ((size_t) n + padding, 0.5), drive ((size_t) n + padding, 0.5), kk ((size_t) n + padding),
                    b ((size_t) n + padding), offset ((size_t) n + padding), invK ((size_t) n + padding),
                    v ((size_t) n + padding + 1, junk), w ((size_t) n + padding, junk);
                const fet::SaturatorShape shape { kk.data(), b.data(), offset.data(), invK.data() };
                kern.colour.shape (amount.data(), drive.data(), n, shape);
                for (size_t i = (size_t) n; i < kk.size(); ++i)
                {
                    kk[i] = wild != 0 ? std::numeric_limits<double>::infinity() : 1.0;
                    b[i] = wild != 0 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
                }
                double xPrev = 0.3;
                kern.colour.saturate (x.data(), shape, n, xPrev, v.data(), w.data());
                outputs[wild].assign (w.begin(), w.begin() + n);
            }
            for (int i = 0; i < n; ++i)
                EXPECT_EQ (std::memcmp (&outputs[0][(size_t) i], &outputs[1][(size_t) i], sizeof (double)), 0)
                    << kern.name << ", a run of " << n << ", sample " << i;
        }
    }
}

/** Frames for the one-loop colour (wet lanes with steps far apart, then a walk, and a stretch of
    silence; dry lanes of noise and a walk) and a curve per base sample. */
struct OneLoopFixture
{
    static constexpr int total = 2048;
    static constexpr int runs[] = { 1, 31, 32, 33, 64, 100, 211, 512 };
    std::vector<fet::Frame> input;
    std::vector<double> amount, drive, kk, b, offset, invK;

    OneLoopFixture()
        : input ((size_t) total), amount ((size_t) total + padding), drive ((size_t) total + padding), kk ((size_t) total + padding),
          b ((size_t) total + padding), offset ((size_t) total + padding), invK ((size_t) total + padding)
    {
        std::mt19937 random (11);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        double walk = 0.0;
        for (int i = 0; i < total; ++i)
        {
            const bool silent = i >= 700 && i < 900;
            walk = std::clamp (walk + 0.05 * uniform (random), -0.5, 0.5);
            const double loud = (i / 128) % 2 == 0 ? 1.4 * std::sin (0.9 * i) : walk;
            input[(size_t) i] = { { silent ? 0.0 : loud, silent ? 0.0 : 0.5 * std::sin (0.37 * i), 0.8 * uniform (random), walk } };
            amount[(size_t) i] = 0.3 + 0.7 * i / total;
            drive[(size_t) i] = 0.5 + 0.5 * std::sin (0.01 * i);
        }
    }

    /** The curve for a path's kernels. */
    void shapeFor (const fet::EngineKernels& kern) { kern.colour.shape (amount.data(), drive.data(), total, { kk.data(), b.data(), offset.data(), invK.data() }); }
    fet::SaturatorShape shapeFrom (int start) { return { &kk[(size_t) start], &b[(size_t) start], &offset[(size_t) start], &invK[(size_t) start] }; }

    /** Each run's start and length in turn. */
    template <typename Run>
    static void forRuns (Run&& run)
    {
        for (int start = 0, r = 0; start < total; start += runs[r], r = (r + 1) % (int) std::size (runs))
            run (start, std::min (runs[r], total - start));
    }
};

TEST (EngineKernels, TheColourInOneLoopIsUpCurveAndDownInTurn)
{
    // At 44.1 and 48 kHz the oversampler runs both doublings and the curve in one loop in single
    // precision. It must give what the double-precision kernels give one after the other: wet
    // and dry lanes, with the curve and without, over runs of every length around its stretch of
    // base samples (state carried from run to run), with pairs far apart and exact silence.
    OneLoopFixture fixture;
    for (const auto path : pathsHere())
    {
        const auto& kern = fet::engineKernels (path);
        if (kern.oversampling.saturateTwice == nullptr)
            continue;   // this path runs the kernels in turn
        fixture.shapeFor (kern);
        for (const double rate : { 44100.0, 48000.0 })
            for (const bool curved : { true, false })
            {
                fet::ColourOversampler oneLoop, inTurn;
                for (auto* o : { &oneLoop, &inTurn })
                {
                    o->useKernels (path);
                    o->prepare (rate);
                }
                auto frames = fixture.input, expected = fixture.input;
                std::vector<fet::Frame> over ((size_t) fet::ColourOversampler::maxFactor * fet::stageBlockSamples);
                double xPrev[2] { 0.1, -0.1 }, xPrevInTurn[2] { 0.1, -0.1 };
                double worst = 0.0;
                OneLoopFixture::forRuns ([&] (int start, int n) {
                    const auto shape = fixture.shapeFrom (start);
                    if (curved)
                        oneLoop.saturate (shape, xPrev, &frames[(size_t) start], n);
                    else
                        oneLoop.pass (xPrev, &frames[(size_t) start], n);
                    inTurn.up (&expected[(size_t) start], n, over.data());
                    kern.oversampling.saturate ({ oneLoop.factor(), curved ? shape : fet::SaturatorShape {}, curved, xPrevInTurn },
                                                over.data()->lane, n);
                    inTurn.down (over.data(), n, &expected[(size_t) start]);
                    for (int i = start; i < start + n; ++i)
                        for (int lane = 0; lane < fet::Frame::lanes; ++lane)
                            worst = pxtest::worse (worst, std::fabs (frames[(size_t) i].lane[lane] - expected[(size_t) i].lane[lane]));
                    for (int ch = 0; ch < 2; ++ch)
                        worst = pxtest::worse (worst, std::fabs (xPrev[ch] - xPrevInTurn[ch]));
                });
                // Single precision through the allpass sections and the curve: measured 5.2e-7
                // at most (-126 dB).
                EXPECT_LE (worst, 2.0e-6) << kern.name << ", " << rate << " Hz" << (curved ? "" : ", without the curve");
            }
    }
}

TEST (EngineKernels, TheWetLanesAloneComeOutAsWithTheDryOnes)
{
    // While nothing takes the dry lanes, a path may run the wet ones alone: they must come out the
    // same to the bit, the dry lanes of the frames untouched. When the dry lanes are wanted again
    // they are run up over their past, and from there follow what filters that never stopped give;
    // the wet lanes, run up or not, stay the same to the bit.
    constexpr int runUp = fet::ColourStage::dryRunUpSamples;
    OneLoopFixture fixture;
    for (const auto path : pathsHere())
    {
        const auto& kern = fet::engineKernels (path);
        fixture.shapeFor (kern);
        for (const double rate : { 44100.0, 48000.0 })
        {
            fet::ColourOversampler both, alone;
            for (auto* o : { &both, &alone })
            {
                o->useKernels (path);
                o->prepare (rate);
            }
            auto withDry = fixture.input, wetAlone = fixture.input;
            double xPrev[2] { 0.1, -0.1 }, xPrevAlone[2] { 0.1, -0.1 };
            bool ranAlone = false, dryAgain = false;
            int wetDifferences = 0, dryTouched = 0;
            double dryWorst = 0.0;
            OneLoopFixture::forRuns ([&] (int start, int n) {
                const auto shape = fixture.shapeFrom (start);
                both.saturate (shape, xPrev, &withDry[(size_t) start], n);
                const bool wanted = start >= OneLoopFixture::total / 2;
                if (wanted && ! dryAgain && ranAlone)
                {
                    std::vector<fet::Frame> past (fixture.input.begin() + (start - runUp), fixture.input.begin() + start);
                    alone.startDryLanes (past.data(), runUp);
                    dryAgain = true;
                }
                const bool runAlone = ! wanted && alone.runsWetAlone();
                ranAlone |= runAlone;
                if (runAlone)
                    alone.saturateWet (shape, xPrevAlone, &wetAlone[(size_t) start], n);
                else
                    alone.saturate (shape, xPrevAlone, &wetAlone[(size_t) start], n);
                for (int i = start; i < start + n; ++i)
                {
                    const auto& a = withDry[(size_t) i].lane;
                    const auto& w = wetAlone[(size_t) i].lane;
                    wetDifferences += std::memcmp (a, w, 2 * sizeof (double)) != 0;
                    for (int lane = 2; lane < fet::Frame::lanes; ++lane)
                        if (! wanted)
                            dryTouched += std::memcmp (&w[lane], &fixture.input[(size_t) i].lane[lane], sizeof (double)) != 0;
                        else
                            dryWorst = pxtest::worse (dryWorst, std::fabs (w[lane] - a[lane]));
                }
                wetDifferences += std::memcmp (xPrev, xPrevAlone, sizeof xPrev) != 0;
            });
            if (! ranAlone)
                continue;   // this path has no kernel for the wet lanes alone at this rate
            EXPECT_EQ (wetDifferences, 0) << kern.name << ", " << rate << " Hz";
            EXPECT_EQ (dryTouched, 0) << kern.name << ", " << rate << " Hz";
            EXPECT_TRUE (dryAgain);
            // Measured: none at all (half the run-up leaves 1.7e-4 at 44.1 kHz).
            EXPECT_LE (dryWorst, 1.0e-6) << kern.name << ", " << rate << " Hz";
        }
    }
}
