#include "TextbookOversampler.h"

#include "processor/engine/oversampling/HalfbandDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace reference
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** The band each half-band keeps flat: 20 kHz, or 0.4535 of a lower rate. */
double passbandEdge (double sampleRate) { return std::min (20000.0, 0.4535 * sampleRate); }
} // namespace

double TextbookOversampler::Allpass::run (double x, int lane)
{
    const double y = a * x + lastIn[lane] - a * lastOut[lane];
    lastIn[lane] = x;
    lastOut[lane] = y;
    return y;
}

double TextbookOversampler::runChain (Chain& chain, double x, int lane)
{
    for (auto& section : chain)
        x = section.run (x, lane);
    return x;
}

TextbookOversampler::Doubling TextbookOversampler::design (int coefficients, double edgeHz, double stageRate)
{
    // The elliptic half-band's coefficients (their closed form is a design, checked by the
    // colour's response tests); the even-numbered ones make A0, the odd-numbered A1. Its
    // transition band is centred on a quarter of the rate it runs at and starts at the edge.
    const auto halfband = fet::designHalfband (coefficients, 0.5 - 2.0 * edgeHz / stageRate);
    Doubling d;
    for (int i = 0; i < halfband.count; ++i)
    {
        (i % 2 == 0 ? d.upEven : d.upOdd).push_back ({ halfband.a[i] });
        (i % 2 == 0 ? d.downEven : d.downOdd).push_back ({ halfband.a[i] });
    }
    return d;
}

void TextbookOversampler::prepare (double sampleRate)
{
    rate = sampleRate;
    doublings.clear();
    const double edge = passbandEdge (sampleRate);
    if (sampleRate < 88000.0)
    {
        // From 44.1 or 48 kHz: a steep first doubling (20 to 24.1 kHz at 44.1 kHz), then a wide one.
        doublings.push_back (design (6, edge, 2.0 * sampleRate));
        doublings.push_back (design (2, edge, 4.0 * sampleRate));
    }
    else if (sampleRate < 176000.0)
    {
        doublings.push_back (design (4, edge, 2.0 * sampleRate));
    }
    const double f = std::min (1000.0, 0.01 * sampleRate);
    latency = (int) std::lround (delayAt (f) * sampleRate);
}

void TextbookOversampler::reset()
{
    for (auto& d : doublings)
    {
        for (auto* chain : { &d.upEven, &d.upOdd, &d.downEven, &d.downOdd })
            for (auto& section : *chain)
                for (int lane = 0; lane < lanes; ++lane)
                    section.lastIn[lane] = section.lastOut[lane] = 0.0;
        for (double& h : d.held)
            h = 0.0;
    }
}

void TextbookOversampler::up (const Frame& in, Frame* out)
{
    // Each doubling in turn turns every frame it is given into two.
    Frame buffer[maxFactor];
    std::copy (in, in + lanes, buffer[0]);
    int frames = 1;
    for (auto& d : doublings)
    {
        Frame next[maxFactor];
        for (int i = 0; i < frames; ++i)
            for (int lane = 0; lane < lanes; ++lane)
            {
                next[2 * i][lane] = runChain (d.upEven, buffer[i][lane], lane);
                next[2 * i + 1][lane] = runChain (d.upOdd, buffer[i][lane], lane);
            }
        frames *= 2;
        for (int i = 0; i < frames; ++i)
            std::copy (next[i], next[i] + lanes, buffer[i]);
    }
    for (int i = 0; i < frames; ++i)
        std::copy (buffer[i], buffer[i] + lanes, out[i]);
}

void TextbookOversampler::down (const Frame* in, Frame& out)
{
    // The doublings in reverse, each turning every two frames into one.
    Frame buffer[maxFactor];
    int frames = factor();
    for (int i = 0; i < frames; ++i)
        std::copy (in[i], in[i] + lanes, buffer[i]);
    for (auto d = doublings.rbegin(); d != doublings.rend(); ++d)
    {
        frames /= 2;
        for (int i = 0; i < frames; ++i)
            for (int lane = 0; lane < lanes; ++lane)
            {
                const double even = runChain (d->downEven, buffer[2 * i][lane], lane);
                const double y = 0.5 * (even + d->held[lane]);
                d->held[lane] = runChain (d->downOdd, buffer[2 * i + 1][lane], lane);
                buffer[i][lane] = y;
            }
    }
    std::copy (buffer[0], buffer[0] + lanes, out);
}

double TextbookOversampler::delayAt (double hz) const
{
    // Up and down through one doubling, at f Hz below the Nyquist frequency of its input rate R,
    // is (A0^2 + z^-2 A1^2) / 2 with the chains in z^-2 = e^(-2 pi i f / R): the phase's slope
    // gives the delay, and the doublings' delays add (each at its own rate).
    const auto chainAt = [] (const Chain& chain, std::complex<double> zInverse) {
        std::complex<double> h = 1.0;
        for (const auto& s : chain)
            h *= (s.a + zInverse) / (1.0 + s.a * zInverse);
        return h;
    };
    const auto through = [&] (double f) {
        std::complex<double> h = 1.0;
        for (size_t s = 0; s < doublings.size(); ++s)
        {
            const auto zInverse = std::polar (1.0, -2.0 * pi * f / (rate * (double) (1 << s)));
            const auto even = chainAt (doublings[s].upEven, zInverse), odd = chainAt (doublings[s].upOdd, zInverse);
            h *= 0.5 * (even * even + zInverse * odd * odd);
        }
        return h;
    };
    const double step = 1.0;
    return -std::arg (through (hz + step) / through (hz - step)) / (2.0 * pi * 2.0 * step);
}
} // namespace reference
