#include "processor/engine/oversampling/ColourOversampler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fet
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** The band kept flat: up to 20 kHz, or 0.4535 of a lower rate (20 kHz at 44.1 kHz). */
double passbandEdge (double sampleRate) noexcept
{
    return std::min (20000.0, 0.4535 * sampleRate);
}

/** Rates from which the saturator needs no oversampling, and from which one doubling does. */
constexpr double noneFrom = 176000.0, oneDoublingFrom = 88000.0;

/** Coefficients per half-band: the first doubling from 44.1 or 48 kHz needs a steep one (its
    transition band is 20 to 24.1 kHz at 44.1 kHz); the second, and a doubling from 88.2 kHz,
    have wide transition bands. Enough that the colour's aliases stay below -80 dB. */
constexpr int steepCoefficients = 6, wideCoefficients = 2, singleDoublingCoefficients = 4;

void setChain (AllpassChainState& chain, const double* coefficients, int count) noexcept
{
    chain.sections = std::clamp (count, 1, AllpassChainState::maxSections);
    for (int k = 0; k < AllpassChainState::maxSections; ++k)
        chain.a[k] = k < count ? coefficients[k] : 0.0;
}

void clearChain (AllpassChainState& chain) noexcept
{
    for (int k = 0; k < AllpassChainState::maxSections; ++k)
        for (int j = 0; j < Frame::lanes; ++j)
            chain.lastIn[k][j] = chain.lastOut[k][j] = 0.0;
}

std::complex<double> chainResponse (const AllpassChainState& chain, std::complex<double> zInverse) noexcept
{
    std::complex<double> h = 1.0;
    for (int k = 0; k < chain.sections; ++k)
        h *= (chain.a[k] + zInverse) / (1.0 + chain.a[k] * zInverse);
    return h;
}
} // namespace

void HalfbandStage::setDesign (const HalfbandDesign& d) noexcept
{
    double even[HalfbandDesign::maxCoefficients] {}, odd[HalfbandDesign::maxCoefficients] {};
    int evens = 0, odds = 0;
    for (int i = 0; i < d.count; ++i)
        (i % 2 == 0 ? even[evens++] : odd[odds++]) = d.a[i];
    setChain (state.upEven, even, evens);
    setChain (state.downEven, even, evens);
    setChain (state.upOdd, odd, odds);
    setChain (state.downOdd, odd, odds);
    reset();
}

void HalfbandStage::reset() noexcept
{
    for (auto* chain : { &state.upEven, &state.upOdd, &state.downEven, &state.downOdd })
        clearChain (*chain);
    for (double& h : state.held)
        h = 0.0;
}

std::complex<double> HalfbandStage::throughResponse (double frequency) const noexcept
{
    const auto zInverse = std::polar (1.0, -2.0 * pi * frequency);
    const auto even = chainResponse (state.upEven, zInverse), odd = chainResponse (state.upOdd, zInverse);
    return 0.5 * (even * even + zInverse * odd * odd);
}

namespace
{
/** The stages for a rate, designed: how many there are. */
int designStages (double sampleRate, HalfbandStage* stages) noexcept
{
    const double edge = passbandEdge (sampleRate);
    // A half-band running at r passes up to r/4 - t/2 of it: t from the edge kept flat.
    const auto transitionAt = [edge] (double stageRate) { return 0.5 - 2.0 * edge / stageRate; };
    if (sampleRate >= noneFrom)
        return 0;
    if (sampleRate >= oneDoublingFrom)
    {
        stages[0].setDesign (designHalfband (singleDoublingCoefficients, transitionAt (2.0 * sampleRate)));
        return 1;
    }
    stages[0].setDesign (designHalfband (steepCoefficients, transitionAt (2.0 * sampleRate)));
    stages[1].setDesign (designHalfband (wideCoefficients, transitionAt (4.0 * sampleRate)));
    return 2;
}

std::complex<double> throughResponseOf (const HalfbandStage* stages, int count, double sampleRate, double hz) noexcept
{
    // Each stage acts on the band below its input's Nyquist frequency as its through response
    // at that frequency: a product over the stages, each at its own rate.
    std::complex<double> h = 1.0;
    for (int s = 0; s < count; ++s)
        h *= stages[s].throughResponse (hz / (sampleRate * (1 << s)));
    return h;
}

/** The delay at 1 kHz from the slope of the phase, in whole samples at the base rate. */
int latencyOf (const HalfbandStage* stages, int count, double sampleRate) noexcept
{
    const double f = std::min (1000.0, 0.01 * sampleRate), step = 1.0;
    const double phaseChange = std::arg (throughResponseOf (stages, count, sampleRate, f + step)
                                         / throughResponseOf (stages, count, sampleRate, f - step));
    return (int) std::lround (-phaseChange / (2.0 * pi * 2.0 * step) * sampleRate);
}
} // namespace

void ColourOversampler::useKernels (KernelPath path) noexcept
{
    kernels = &oversamplingKernels (path);
    for (auto& stage : stages)
        stage.useKernels (*kernels);
}

void ColourOversampler::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    stageCount = designStages (sampleRate, stages);
    const auto chainsOf = [this] (int stage, int sections) {
        return stages[stage].state.upEven.sections == sections && stages[stage].state.upOdd.sections == sections;
    };
    fusedDesign = stageCount == 2 && chainsOf (0, 3) && chainsOf (1, 1);
    latency = latencyOf (stages, stageCount, sampleRate);
    reset();
}

int ColourOversampler::latencyAt (double sampleRate) noexcept
{
    HalfbandStage designed[2];
    return latencyOf (designed, designStages (sampleRate, designed), sampleRate);
}

void ColourOversampler::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

void ColourOversampler::up (const Frame* in, int n, Frame* out) noexcept
{
    switch (stageCount)
    {
        case 0: std::copy (in, in + n, out); break;
        case 1: stages[0].up (in, n, out); break;
        default:
            kernels->upTwice (stages[0].state, stages[1].state, in->lane, n, out->lane, between->lane);
            break;
    }
}

void ColourOversampler::down (const Frame* in, int n, Frame* out) noexcept
{
    switch (stageCount)
    {
        case 0: std::copy (in, in + n, out); break;
        case 1: stages[0].down (in, n, out); break;
        default:
            kernels->downTwice (stages[0].state, stages[1].state, in->lane, n, out->lane, between->lane);
            break;
    }
}

void ColourOversampler::run (const SaturatorShape* shape, double* xPrev, Frame* frames, int n) noexcept
{
    const bool curved = shape != nullptr;
    if (stageCount == 0)
    {
        kernels->saturate ({ 1, curved ? *shape : SaturatorShape {}, curved, xPrev }, frames->lane, n);
        return;
    }
    if (fusedDesign && kernels->saturateTwice != nullptr)
    {
        kernels->saturateTwice (stages[0].state, stages[1].state, { factor(), curved ? *shape : SaturatorShape {}, curved, xPrev },
                                frames->lane, n);
        return;
    }
    // A stretch at a time, so that its oversampled frames stay in the first-level cache from the
    // way up to the way down (a whole block of them at four times would not fit).
    for (int start = 0; start < n; start += cachedStretch)
    {
        const int count = std::min (cachedStretch, n - start);
        const SaturatorShape part = curved ? SaturatorShape { shape->k + start, shape->b + start, shape->offset + start, shape->invK + start }
                                           : SaturatorShape {};
        up (frames + start, count, over);
        kernels->saturate ({ factor(), part, curved, xPrev }, over->lane, count);
        down (over, count, frames + start);
    }
}

void ColourOversampler::saturateWet (const SaturatorShape& shape, double* xPrev, Frame* frames, int n) noexcept
{
    kernels->saturateTwiceWet (stages[0].state, stages[1].state, { factor(), shape, true, xPrev }, frames->lane, n);
}

namespace
{
/** Lanes [first, end) of `from`'s chain states and held outputs into `to`. */
void copyLanes (const HalfbandState& from, HalfbandState& to, int first, int end) noexcept
{
    const auto chains = [] (auto& s) { return std::array { &s.upEven, &s.upOdd, &s.downEven, &s.downOdd }; };
    const auto source = chains (from);
    const auto target = chains (to);
    for (std::size_t c = 0; c < source.size(); ++c)
        for (int k = 0; k < AllpassChainState::maxSections; ++k)
            for (int lane = first; lane < end; ++lane)
            {
                target[c]->lastIn[k][lane] = source[c]->lastIn[k][lane];
                target[c]->lastOut[k][lane] = source[c]->lastOut[k][lane];
            }
    for (int lane = first; lane < end; ++lane)
        to.held[lane] = from.held[lane];
}
} // namespace

void ColourOversampler::startDryLanes (Frame* past, int n) noexcept
{
    // All lanes from silence over the past, then the wet lanes' states as they were.
    constexpr int wetLanes = 2;
    HalfbandState wet[2] = { stages[0].state, stages[1].state };
    reset();
    double xPrevUnused[2] {};
    pass (xPrevUnused, past, n);
    for (int s = 0; s < stageCount; ++s)
        copyLanes (wet[s], stages[s].state, 0, wetLanes);
}

std::complex<double> ColourOversampler::throughResponse (double hz) const noexcept
{
    return throughResponseOf (stages, stageCount, rate, hz);
}
} // namespace fet
