// The engine's passes one by one, on the busy material at 48 kHz in chunks of the engine's own
// length for each kernel path, and in runs of 64 and 16 on the fastest: ns per stereo frame.
// "ballistics" is the loop-carried recursion (detector level -> attack or release -> average ->
// release factor) that no vector width shortens: the floor under the whole engine.
// Run: build/bench/px_bench --benchmark_filter=pass  (figures in the README)

#include "BusyMaterial.h"
#include "processor/engine/oversampling/ColourOversampler.h"
#include "processor/engine/compressor/Compressor.h"
#include "processor/engine/DynamicsEngine.h"
#include "processor/engine/maths/FastMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int chunk = fet::DynamicsEngine::chunkSamples;
constexpr int padding = 8;

/** Every pass's input and output for the whole material, filled once by running the passes. */
struct Lanes
{
    explicit Lanes (const fet::EngineKernels& k)
    {
        const auto material = busyMaterial (rate);
        length = material.getNumSamples() / chunk * chunk;
        for (auto* array : { &x0, &x1, &inPeak, &envelope, &target, &grDb, &gain, &wet, &wet1, &mix, &y })
            array->assign ((size_t) (length + padding), 0.0f);
        for (auto* array : { &amount, &drive, &kk, &b, &offset, &invK, &w, &v, &wetDouble, &wet1Double })
            array->assign ((size_t) (length + padding + 1), 0.0);
        for (int i = 0; i < length; ++i)
        {
            x0[(size_t) i] = material.getSample (0, i);
            x1[(size_t) i] = material.getSample (1, i);
        }
        std::fill (mix.begin(), mix.end(), 1.0f);

        float env = 0.0f;
        fet::BallisticsState state {};
        fet::SmoothedColour smoothed { 0.3, 0.0 };
        for (int i = 0; i < length; i += chunk)
        {
            const auto at = (size_t) i;
            k.compressor.detect (detectorInput (i), chunk, peakDecay, env, { &inPeak[at], &envelope[at] });
            k.compressor.targets (&envelope[at], chunk, curve, &target[at]);
            k.compressor.ballistics (&target[at], chunk, settings, state, &grDb[at]);
            k.compressor.gains (&grDb[at], chunk, &gain[at]);
            k.colour.applyGain (&x0[at], &gain[at], chunk, &wet[at]);
            k.colour.applyGain (&x1[at], &gain[at], chunk, &wet1[at]);
            k.colour.smooth (&grDb[at], chunk, smoothing, smoothed, &amount[at], &drive[at]);
            k.colour.shape (&amount[at], &drive[at], chunk, shape (i));
        }
        // The saturator takes the wet signal in double precision, as the oversampler gives it;
        // the DC blocker reads it from frames of four lanes (wet and dry side by side).
        std::copy (wet.begin(), wet.end(), wetDouble.begin());
        std::copy (wet1.begin(), wet1.end(), wet1Double.begin());
        frames.assign (4 * (size_t) (length + padding), 0.0);
        for (int i = 0; i < length; ++i)
        {
            frames[4 * (size_t) i] = wet[(size_t) i];
            frames[4 * (size_t) i + 1] = wet1[(size_t) i];
        }
    }

    fet::DetectorInput detectorInput (int i) const { return { &x0[(size_t) i], &x1[(size_t) i], nullptr, nullptr }; }
    fet::SaturatorShape shape (int i) { return { &kk[(size_t) i], &b[(size_t) i], &offset[(size_t) i], &invK[(size_t) i] }; }

    const float peakDecay = std::exp (-1.0f / (0.0015f * (float) rate));
    const fet::CurveSettings curve { -18.0f, 4.0f, 0.75f };
    const float releaseSamples = (float) rate * 0.2f;
    const fet::BallisticsSettings settings { std::exp (-1.0f / (400.0e-6f * (float) rate)), std::exp (-1.0f / (float) rate),
                                             releaseSamples, fet::fast::expSmall (-1.0f / releaseSamples),
                                             fet::fast::expSmall (-1.0f / (3.0f * releaseSamples)) };
    const fet::SmootherSettings smoothing { 0.000694, 0.3 };
    int length = 0;
    std::vector<float> x0, x1, inPeak, envelope, target, grDb, gain, wet, wet1, mix, y;
    std::vector<double> amount, drive, kk, b, offset, invK, w, v, wetDouble, wet1Double, frames;
};

/** The lanes of one path, made the first time that path runs: making them runs its kernels, so
    the AVX2 lanes are never made on a processor without AVX2. */
Lanes& lanesFor (fet::KernelPath path)
{
    if (path == fet::KernelPath::baseline)
    {
        static Lanes baseline (fet::engineKernels (fet::KernelPath::baseline));
        return baseline;
    }
    static Lanes fastest (fet::engineKernels (fet::fastestKernelPath()));
    return fastest;
}

/** One pass over the run of `n` samples at `offset`. */
using Pass = std::function<void (const fet::EngineKernels&, Lanes&, int offset, int n)>;

void runPass (benchmark::State& state, fet::KernelPath path, const Pass& pass, int run)
{
    const auto& k = fet::engineKernels (path);
    auto& lanes = lanesFor (path);
    const juce::ScopedNoDenormals noDenormals;
    int offset = 0;
    for (auto _ : state)
    {
        pass (k, lanes, offset, run);
        offset = (offset + run) % lanes.length;
    }
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * run,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** The oversampled saturator on the run's frames: wet and dry lanes, or the wet ones alone where
    the path has a kernel for them (mix at 100 %, delta off). */
void oversampledSaturator (const fet::EngineKernels& k, Lanes& l, int i, int n, bool wetAlone)
{
    // One oversampler per path and form; the frames are copied first, so that every round
    // saturates the material, not its last round's output.
    static std::map<std::pair<const fet::EngineKernels*, bool>, fet::ColourOversampler> perPath;
    auto [at, made] = perPath.try_emplace ({ &k, wetAlone });
    auto& oversampler = at->second;
    if (made)
    {
        oversampler.useKernels (&k == &fet::engineKernels (fet::KernelPath::baseline) ? fet::KernelPath::baseline
                                                                                  : fet::fastestKernelPath());
        oversampler.prepare (rate);
    }
    alignas (32) static fet::Frame frames[chunk];
    static double xPrev[2] {};
    std::copy_n (&l.frames[4 * (size_t) i], 4 * n, frames->lane);
    if (wetAlone && oversampler.runsWetAlone())
        oversampler.saturateWet (l.shape (i), xPrev, frames, n);
    else
        oversampler.saturate (l.shape (i), xPrev, frames, n);
}

const std::pair<const char*, Pass> passes[] = {
    { "detector", [] (auto& k, Lanes& l, int i, int n) {
          static float env = 0.0f;
          k.compressor.detect (l.detectorInput (i), n, l.peakDecay, env, { &l.inPeak[(size_t) i], &l.envelope[(size_t) i] });
      } },
    { "static curve", [] (auto& k, Lanes& l, int i, int n) { k.compressor.targets (&l.envelope[(size_t) i], n, l.curve, &l.target[(size_t) i]); } },
    { "ballistics (the recursion)", [] (auto& k, Lanes& l, int i, int n) {
          static fet::BallisticsState s {};
          if (i == 0)
              s = {};
          k.compressor.ballistics (&l.target[(size_t) i], n, l.settings, s, &l.grDb[(size_t) i]);
      } },
    { "gain", [] (auto& k, Lanes& l, int i, int n) { k.compressor.gains (&l.grDb[(size_t) i], n, &l.gain[(size_t) i]); } },
    { "wet signal, two channels", [] (auto& k, Lanes& l, int i, int n) {
          k.colour.applyGain (&l.x0[(size_t) i], &l.gain[(size_t) i], n, &l.wet[(size_t) i]);
          k.colour.applyGain (&l.x1[(size_t) i], &l.gain[(size_t) i], n, &l.y[(size_t) i]);
      } },
    { "colour smoothers", [] (auto& k, Lanes& l, int i, int n) {
          static fet::SmoothedColour s { 0.3, 0.0 };
          k.colour.smooth (&l.grDb[(size_t) i], n, l.smoothing, s, &l.amount[(size_t) i], &l.drive[(size_t) i]);
      } },
    { "saturator shape", [] (auto& k, Lanes& l, int i, int n) { k.colour.shape (&l.amount[(size_t) i], &l.drive[(size_t) i], n, l.shape (i)); } },
    { "saturator, two channels", [] (auto& k, Lanes& l, int i, int n) {
          double xPrev = 0.0;
          k.colour.saturate (&l.wetDouble[(size_t) i], l.shape (i), n, xPrev, l.v.data(), &l.w[(size_t) i]);
          k.colour.saturate (&l.wet1Double[(size_t) i], l.shape (i), n, xPrev, l.v.data(), &l.w[(size_t) i]);
      } },
    { "oversampled saturator (up, curve, down), two channels", [] (auto& k, Lanes& l, int i, int n) {
          oversampledSaturator (k, l, i, n, false);
      } },
    { "oversampled saturator, the wet lanes alone (mix at 100 %)", [] (auto& k, Lanes& l, int i, int n) {
          oversampledSaturator (k, l, i, n, true);
      } },
    { "DC blocker, two channels", [] (auto& k, Lanes& l, int i, int n) {
          static fet::DcBlockerState dc { 0.998953, {}, {} };
          k.colour.blockDc ({ &l.frames[4 * (size_t) i], { &l.y[(size_t) i], &l.mix[(size_t) i] }, 2 }, n, dc);
      } },
    { "presence and mix, two channels", [] (auto& k, Lanes& l, int i, int n) {
          static fet::PresenceState lift { 0.675f, {} };
          const fet::PresenceBlock block { { { &l.x0[(size_t) i], &l.x1[(size_t) i] }, { &l.y[(size_t) i], &l.inPeak[(size_t) i] }, 2 },
                                           &l.grDb[(size_t) i], &l.target[(size_t) i] };
          k.presence.presenceAndMix (block, n, lift);
      } },
    { "history peaks", [] (auto& k, Lanes& l, int i, int n) {
          benchmark::DoNotOptimize (k.peak (&l.inPeak[(size_t) i], n) + k.peak (&l.x0[(size_t) i], n)
                                    + k.peak (&l.x1[(size_t) i], n) + k.peak (&l.grDb[(size_t) i], n));
      } },
};

const bool registered = [] {
    for (const auto path : fet::kernelPathsHere())
    {
        // Every pass in runs of the engine's chunk on both paths; in the short runs of small
        // host blocks on the fastest path, where what a call costs besides its samples shows.
        for (const int run : { chunk, 64, 16 })
        {
            if (run != chunk && path != fet::fastestKernelPath())
                continue;
            const std::string prefix = std::string ("pass ") + fet::engineKernels (path).name
                                     + (run == chunk ? std::string() : ", runs of " + std::to_string (run)) + ": ";
            for (const auto& [name, pass] : passes)
                benchmark::RegisterBenchmark ((prefix + name).c_str(),
                                              [path, p = pass, run] (benchmark::State& s) { runPass (s, path, p, run); });
        }
    }
    return true;
}();
} // namespace
