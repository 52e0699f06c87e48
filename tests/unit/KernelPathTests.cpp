// The one choice of vector path: what PX_KERNELS asks for, and every stage following the path
// chosen at load. The suite runs twice (ctest "unit" and "unit-baseline", the second with
// PX_KERNELS=baseline), so both paths are checked on a machine that has both.

#include "processor/engine/DynamicsEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using family::KernelPath;

/** Two seconds of stereo drum-like bursts at 48 kHz through an engine at the defaults, in blocks
    of 256; `path` set: on that path, else on whatever the engine takes by itself. */
std::vector<float> renderOn (const KernelPath* path)
{
    fet::DynamicsEngine engine;
    if (path != nullptr)
        EXPECT_TRUE (engine.useKernels (*path));
    engine.prepare (48000.0);
    family::GrHistory history;
    history.reset (48000.0);
    std::vector<float> out (2 * 96000);
    for (size_t i = 0; i < 96000; ++i)
    {
        const double t = (double) (i % 12000) / 48000.0;
        const float hit = (float) (0.9 * std::exp (-t * 30.0) * std::sin (2.0 * M_PI * 80.0 * t + 3.0 * std::sin (2.0 * M_PI * 1900.0 * t)));
        out[i] = hit;
        out[96000 + i] = 0.7f * hit;
    }
    for (int start = 0; start < 96000; start += 256)
    {
        engine.configure ({ { 0.0f, 400.0f, 200.0f }, { 30.0f }, { 100.0f } });
        engine.process (out.data() + start, out.data() + 96000 + start, nullptr, nullptr, 256, history);
    }
    return out;
}
} // namespace

TEST (KernelPath, TheEnvironmentAsksForAPathTheProcessorHas)
{
    struct Case
    {
        const char* requested;
        KernelPath fastest;
        KernelPath expected;
    };
    std::vector<Case> cases {
        { nullptr, KernelPath::baseline, KernelPath::baseline },
        { "baseline", KernelPath::baseline, KernelPath::baseline },
        { "avx2", KernelPath::baseline, KernelPath::baseline },   // not on this processor
        { "", KernelPath::baseline, KernelPath::baseline },
    };
#if defined(__x86_64__)
    cases.insert (cases.end(), {
        { nullptr, KernelPath::avx2Fma, KernelPath::avx2Fma },
        { "baseline", KernelPath::avx2Fma, KernelPath::baseline },
        { "avx2", KernelPath::avx2Fma, KernelPath::avx2Fma },
        { "BASELINE", KernelPath::avx2Fma, KernelPath::avx2Fma },   // unknown: the fastest
        { "sse2", KernelPath::avx2Fma, KernelPath::avx2Fma },
        { "baseline ", KernelPath::avx2Fma, KernelPath::avx2Fma },
    });
#endif
    for (const auto& c : cases)
        EXPECT_EQ (family::kernelPathFor (c.requested, c.fastest), c.expected)
            << (c.requested != nullptr ? c.requested : "(unset)") << ", fastest " << family::instructionSetOf (c.fastest);

    EXPECT_EQ (family::chosenKernelPath(), family::kernelPathFor (std::getenv ("PX_KERNELS"), family::fastestKernelPath()));
}

TEST (KernelPath, AnEngineLeftToItselfRendersOnTheChosenPath)
{
    const KernelPath chosen = family::chosenKernelPath();
    const auto byItself = renderOn (nullptr);
    const auto onChosen = renderOn (&chosen);
    ASSERT_EQ (byItself.size(), onChosen.size());
    size_t differing = 0;
    for (size_t i = 0; i < byItself.size(); ++i)
        differing += ! (byItself[i] == onChosen[i]);   // a NaN differs too
    EXPECT_EQ (differing, 0u) << "left to itself, the engine ran another path than " << family::instructionSetOf (chosen);

    // Where the processor has two paths they round differently: the render above tells them apart.
    for (const auto other : family::kernelPathsHere())
        if (other != chosen)
        {
            const auto onOther = renderOn (&other);
            size_t apart = 0;
            for (size_t i = 0; i < byItself.size(); ++i)
                apart += ! (byItself[i] == onOther[i]);
            EXPECT_GT (apart, 0u) << family::instructionSetOf (other) << " renders exactly as " << family::instructionSetOf (chosen);
        }
}
