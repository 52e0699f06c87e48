// The block-wise engine against the per-sample engine it replaced (tests/unit/reference): the
// same input, settings changed between blocks, every kernel path. The output may differ only by
// rounding, at most 1e-5 (about -100 dBFS).

#include "reference/ReferenceEngine.h"
#include "processor/engine/DynamicsEngine.h"
#include "tools/common/DrumLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "Worst.h"

#include <limits>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float maxDeviation = 1.0e-5f;

struct Signal
{
    const char* name;
    std::function<std::vector<float> (double rate, int length, int channel)> make;
};

std::vector<float> generate (int length, const std::function<float (int)>& f)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = f (i);
    return v;
}

const Signal signals[] = {
    { "drums", [] (double rate, int length, int channel) {
          const auto loop = drumloop::demoLoop (rate);
          return generate (length, [&] (int i) { return loop.getSample (channel, i % loop.getNumSamples()); });
      } },
    { "sine sweep", [] (double rate, int length, int) {
          // 20 Hz to 20 kHz, exponentially, at -3 dBFS.
          const double seconds = length / rate, k = std::log (1000.0) / seconds;
          return generate (length, [=] (int i) {
              const double t = i / rate;
              return 0.7f * (float) std::sin (2.0 * pi * 20.0 * (std::exp (k * t) - 1.0) / k);
          });
      } },
    { "noise", [] (double, int length, int channel) {
          std::mt19937 random (7u + (unsigned) channel);
          std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
          return generate (length, [&] (int) { return uniform (random); });
      } },
    { "silence", [] (double, int length, int) { return std::vector<float> ((size_t) length, 0.0f); } },
    { "full-scale square", [] (double rate, int length, int) {
          const int half = (int) (rate / 200.0);
          return generate (length, [=] (int i) { return (i / half) % 2 == 0 ? 1.0f : -1.0f; });
      } },
};

using reference::BlockSettings;

/** Settings per block: `at(b)` gives block b's settings, so a case can change them as it runs. */
struct SettingsCase
{
    const char* name;
    std::function<BlockSettings (int block)> at;
    bool mono = false;
    bool keyed = false;
    bool keyHighPass = false;
};

BlockSettings with (std::function<void (BlockSettings&)> change)
{
    BlockSettings s;
    change (s);
    return s;
}

std::function<BlockSettings (int)> fixed (BlockSettings s)
{
    return [s] (int) { return s; };
}

const SettingsCase settingsCases[] = {
    { "default", fixed ({}) },
    { "ratio 8", fixed (with ([] (auto& s) { s.ratio = 1; })) },
    { "ratio 12", fixed (with ([] (auto& s) { s.ratio = 2; })) },
    { "ratio 20", fixed (with ([] (auto& s) { s.ratio = 3; })) },
    { "All", fixed (with ([] (auto& s) { s.ratio = 4; })) },
    { "colour 0", fixed (with ([] (auto& s) { s.colourPercent = 0; })) },
    { "colour 100", fixed (with ([] (auto& s) { s.colourPercent = 100; })) },
    { "colour 100 to 0 and back", [] (int b) { return with ([b] (auto& s) { s.colourPercent = (b / 40) % 2 == 0 ? 100.0f : 0.0f; }); } },
    // Just above and below where the saturator comes in, so that the way through the colour
    // changes often, with fades cut short and turned back by blocks of a few samples.
    { "colour flickering in and out", [] (int b) { return with ([b] (auto& s) { s.colourPercent = b % 3 == 0 ? 0.02f : 0.0f; }); } },
    { "mix 0", fixed (with ([] (auto& s) { s.mixPercent = 0; })) },
    { "mix 50", fixed (with ([] (auto& s) { s.mixPercent = 50; })) },
    { "mix ramps", [] (int b) { return with ([b] (auto& s) { s.mixPercent = (float) ((b * 37) % 101); }); } },
    // All wet for a while, where nothing takes the dry lanes, then a blend, and back.
    { "mix all wet, then 50 and back", [] (int b) { return with ([b] (auto& s) { s.mixPercent = (b / 12) % 2 == 0 ? 100.0f : 50.0f; }); } },
    { "fastest", fixed (with ([] (auto& s) { s.attackUs = 10; s.releaseMs = 20; })) },
    { "slowest", fixed (with ([] (auto& s) { s.attackUs = 800; s.releaseMs = 1500; })) },
    { "All, fastest, colour 100", fixed (with ([] (auto& s) { s.ratio = 4; s.attackUs = 10; s.releaseMs = 20; s.colourPercent = 100; })) },
    { "settings moving every block", [] (int b) {
          return with ([b] (auto& s) {
              s.ratio = (float) (b % 5);
              s.attackUs = 10.0f + (float) ((b * 53) % 790);
              s.releaseMs = 20.0f + (float) ((b * 131) % 1480);
              s.colourPercent = (float) ((b * 17) % 101);
          });
      } },
    { "mono", fixed ({}), true },
    { "keyed", fixed ({}), false, true },
    { "keyed through a high pass", fixed (with ([] (auto& s) { s.ratio = 4; })), false, true, true },
};

/** A key unlike the main signal: bursts of a low tone, optionally high-passed. */
std::vector<float> keyChannel (double rate, int length, int channel, bool highPass)
{
    auto key = generate (length, [=] (int i) {
        const double t = i / rate;
        const float burst = std::fmod (t, 0.3) < 0.1 ? 0.9f : 0.05f;
        return burst * (float) std::sin (2.0 * pi * (60.0 + 20.0 * channel) * t);
    });
    if (highPass)
    {
        const float a = std::exp (-2.0f * (float) pi * 150.0f / (float) rate);
        float previousIn = 0.0f, out = 0.0f;
        for (auto& x : key)
        {
            out = a * (out + x - previousIn);
            previousIn = x;
            x = out;
        }
    }
    return key;
}

const SettingsCase& caseNamed (const char* name)
{
    for (const auto& c : settingsCases)
        if (std::strcmp (c.name, name) == 0)
            return c;
    throw std::invalid_argument (std::string ("no settings case named ") + name);
}

struct Schedule
{
    double rate;
    std::vector<int> blockSizes;   // taken in turn
    double seconds;
};

/** One run's output channels (one for a mono case). */
using Render = std::vector<std::vector<float>>;

/** A run through the block-wise engine on the given kernels, or through the per-sample
    reference when `path` is empty. Empty when the processor cannot run the path. */
Render render (const Signal& signal, const SettingsCase& c, const Schedule& schedule, std::optional<fet::KernelPath> path)
{
    const int length = (int) (schedule.rate * schedule.seconds);
    Render out ((size_t) (c.mono ? 1 : 2));
    std::vector<float> key[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch < (int) out.size())
            out[(size_t) ch] = signal.make (schedule.rate, length, ch);
        key[ch] = keyChannel (schedule.rate, length, ch, c.keyHighPass);
    }

    fet::DynamicsEngine engine;
    if (path.has_value() && ! engine.useKernels (*path))
        return {};
    engine.prepare (schedule.rate);
    family::GrHistory history;
    history.reset (schedule.rate);
    reference::ReferenceEngine ref;
    ref.prepare (schedule.rate);

    int block = 0;
    for (int start = 0; start < length; ++block)
    {
        const int n = std::min (schedule.blockSizes[(size_t) block % schedule.blockSizes.size()], length - start);
        const auto s = c.at (block);
        const float* k0 = c.keyed ? key[0].data() + start : nullptr;
        const float* k1 = c.keyed ? key[1].data() + start : nullptr;
        float* x0 = out[0].data() + start;
        float* x1 = out.size() > 1 ? out[1].data() + start : nullptr;
        if (path.has_value())
        {
            engine.configure ({ { s.ratio, s.attackUs, s.releaseMs }, { s.colourPercent }, { s.mixPercent } });
            engine.process (x0, x1, k0, k1, n, history);
        }
        else
            ref.process (x0, x1, k0, k1, n, s);
        start += n;
    }
    return out;
}

/** The largest difference between two renders; NaN when either is missing or differs in shape. */
double largestDifference (const Render& a, const Render& b)
{
    if (a.empty() || a.size() != b.size())
        return std::numeric_limits<double>::quiet_NaN();
    double worst = 0.0;
    for (size_t ch = 0; ch < a.size(); ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
            worst = pxtest::worse (worst, std::abs ((double) a[ch][i] - (double) b[ch][i]));
    return worst;
}

/** The largest difference between the block-wise engine on `path` and the per-sample engine. */
double worstDeviation (const Signal& signal, const SettingsCase& c, const Schedule& schedule, fet::KernelPath path)
{
    return largestDifference (render (signal, c, schedule, path), render (signal, c, schedule, std::nullopt));
}

const std::vector<fet::KernelPath> paths = fet::kernelPathsHere();

const char* nameOf (fet::KernelPath path)
{
    return fet::engineKernels (path).name;
}
} // namespace

TEST (BlockEngine, MatchesThePerSampleEngineForEverySignalAndSetting)
{
    // Block sizes change from block to block, longer than a pass's chunk included.
    const Schedule run { 48000.0, { 512, 1, 7, 64, 4096, 333 }, 1.5 };
    for (const auto path : paths)
    {
        for (const auto& signal : signals)
            for (const auto& c : settingsCases)
                EXPECT_LE (worstDeviation (signal, c, run, path), maxDeviation)
                    << nameOf (path) << ", " << signal.name << ", " << c.name;
    }
}

TEST (BlockEngine, MatchesThePerSampleEngineAtEveryRateAndBlockSize)
{
    const SettingsCase& moving = caseNamed ("settings moving every block");
    for (const auto path : paths)
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (const int blockSize : { 1, 7, 64, 512, 4096 })
                for (const auto* c : { &caseNamed ("default"), &moving })
                    EXPECT_LE (worstDeviation (signals[0], *c, { rate, { blockSize }, 2.0 }, path), maxDeviation)
                        << nameOf (path) << ", " << rate << " Hz, blocks of " << blockSize << ", " << c->name;
    }
}

TEST (BlockEngine, BothPathsAgree)
{
    // Each path is held to the reference above; here they are held to each other, sample for
    // sample, on long runs, so that a drift in one of them cannot hide in the reference's
    // margin. The paths differ only where the AVX2 one fuses a multiply and an add.
    constexpr double pathsApart = 1.0e-6; // measured: up to 4.8e-7, on the drums at All, fastest, colour 100
    if (paths.size() < 2)
        GTEST_SKIP() << "this processor has one path";
    const Schedule run { 96000.0, { 512, 61 }, 4.0 };
    for (const auto& signal : signals)
        for (const char* name : { "settings moving every block", "All, fastest, colour 100", "colour 100 to 0 and back", "keyed" })
        {
            const auto& c = caseNamed (name);
            const double apart = largestDifference (render (signal, c, run, paths.front()),
                                                    render (signal, c, run, paths.back()));
            EXPECT_LE (apart, pathsApart) << signal.name << ", " << name;
        }
}
