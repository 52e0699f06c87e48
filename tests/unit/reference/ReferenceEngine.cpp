/*
 * Compresses audio one sample at a time, with saturating colour, a presence lift and a dry/wet
 * mix, using constants and curves taken from the engine's own stages. prepare must run before
 * process, since it sets the coefficients and clears the history. For each sample, process follows
 * the key's peak, turns it into gain reduction, and sends wet and dry together either through a
 * plain delay or through the oversampling filters. choosePath picks that route at chunk starts and
 * sets up the crossfades. The lane history serves both routes: it supplies the delayed samples and
 * primes the filters when they come back into use.
 */
#include "ReferenceEngine.h"

#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/compressor/Compressor.h"
#include "processor/engine/maths/FastMath.h"

#include <algorithm>
#include <cmath>

namespace reference
{
// Uses ln cosh u = |u| + ln(1 + e^(-2|u|)) - ln 2, so no exponential grows with u: at u = 1000 the
// result is about 999.307, although cosh 1000 overflows a double.
double lnCosh (double u) noexcept
{
    const double a = std::abs (u);
    return a + std::log1p (std::exp (-2.0 * a)) - 0.69314718055994530942;
}

void ReferenceEngine::prepare (double rate) noexcept
{
    sampleRate = rate;
    envelope = gr = grAverage = 0.0f;
    fet::ColourStage colour;
    colour.prepare (rate);
    smoothCoeff = colour.smoothCoeff;
    dcCoeff = colour.dc.coeff;
    amountSmoothed = colourAmount;
    driveSmoothed = driveTarget;
    for (int ch = 0; ch < 2; ++ch)
        xPrev[ch] = yPrev[ch] = dcOut[ch] = 0.0;
    oversampler.prepare (rate);
    for (auto& lane : past)
        std::fill (std::begin (lane), std::end (lane), 0.0f);
    pastEnd = 0;
    // Undecided lets the first choosePath take its route outright; any later change goes through a
    // fade.
    route = fet::ColourStage::Path::undecided;
    fadeDone = 0;
    fet::PresenceAndMix presence;
    presence.prepare (rate);
    presenceCoeff = presence.lift.coeff;
    lp[0] = lp[1] = 0.0f;
    mix = presence.mix;
    firstBlock = true;
}

void ReferenceEngine::choosePath (bool filtersWanted) noexcept
{
    using Path = fet::ColourStage::Path;
    if (route == Path::undecided)
    {
        route = filtersWanted ? Path::filtered : Path::delayed;
    }
    else if (route == Path::delayed && filtersWanted)
    {
        // The filters run from silence over the lanes' last samples before fading in; the DC
        // blocker starts from silence with the fade.
        oversampler.reset();
        for (int ch = 0; ch < 2; ++ch)
            yPrev[ch] = dcOut[ch] = 0.0;
        // pastEnd is the next slot to write, so this runs from the oldest sample needed to the
        // newest, at pastEnd - 1. The mask wraps negative positions, which needs pastSize to be a
        // power of two.
        for (int i = fet::ColourStage::runUpSamples; i > 0; --i)
        {
            const int at = (pastEnd - i) & (pastSize - 1);
            const TextbookOversampler::Frame frame = { past[0][at], past[1][at], past[2][at], past[3][at] };
            TextbookOversampler::Frame over[TextbookOversampler::maxFactor], down;
            oversampler.up (frame, over);
            oversampler.down (over, down);
            // Leaves the saturator's previous input at the last oversampled value, so its first
            // difference spans one real step instead of a jump from zero.
            for (int ch = 0; ch < 2; ++ch)
                xPrev[ch] = over[oversampler.factor() - 1][ch];
        }
        route = Path::fadingIn;
        fadeDone = 0;
    }
    else if (route == Path::filtered && ! filtersWanted)
    {
        route = Path::fadingOut;
        fadeDone = 0;
    }
    else if ((route == Path::fadingIn && ! filtersWanted) || (route == Path::fadingOut && filtersWanted))
    {
        route = filtersWanted ? Path::fadingIn : Path::fadingOut;
        // A fade that turns round keeps its place: a fade-in with 10 samples done becomes a
        // fade-out with all but 10 done.
        fadeDone = fet::ColourStage::pathFadeSamples - fadeDone;
    }
}

void ReferenceEngine::process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                               const BlockSettings& settings) noexcept
{
    namespace fast = fet::fast;
    constexpr float dbPerNeper = 8.68588963806503655f;
    constexpr float nepersPerDb = 0.115129254649702284f;

    // Block settings, as the compressor's configure reads them.
    const int index = (int) std::lround (settings.ratio);
    all = index >= fet::allIndex;
    slope = fet::slopeOf (index);
    const auto& mode = fet::modeConstants (all);
    kneeDb = mode.kneeDb;
    const float attack = std::clamp (settings.attackUs, 10.0f, 800.0f);
    attackCoeff = std::exp (-1.0f / (attack * mode.attackTimeFactor * 1.0e-6f * (float) sampleRate));
    releaseSeconds = std::clamp (settings.releaseMs, 20.0f, 1500.0f) * 0.001f * mode.releaseTimeFactor;
    colourAmount = std::clamp (settings.colourPercent, 0.0f, 100.0f) / 100.0f;
    const float wet = std::clamp (settings.mixPercent, 0.0f, 100.0f) / 100.0f;
    // The first block after prepare starts at the set colour and mix; later ones glide.
    if (firstBlock)
    {
        amountSmoothed = colourAmount;
        mix.reset (mix.length, wet);
    }
    else
    {
        mix.setTarget (wet);
    }
    firstBlock = false;

    const bool keyed = k0 != nullptr;
    // Mono aliases x1 to x0 so the reads below need no branch, while nProc keeps the second
    // channel from being processed and written.
    const int nProc = x1 != nullptr ? 2 : 1;
    if (x1 == nullptr)
        x1 = x0;

    const float rate = (float) sampleRate;
    const float peakDecay = std::exp (-1.0f / (0.0015f * rate));
    const float averageCoeff = std::exp (-1.0f / rate);
    const float releaseSamples = rate * releaseSeconds;
    const double amountTarget = colourAmount;

    using Path = fet::ColourStage::Path;
    const int latency = oversampler.latencySamples();
    for (int i = 0; i < numSamples; ++i)
    {
        // The way through the colour is chosen where the block-wise engine takes each chunk.
        if (i % fet::stageBlockSamples == 0)
            choosePath (amountTarget >= 1.0e-4 || amountSmoothed >= 1.0e-4);
        const float in0 = x0[i], in1 = x1[i];
        const float inPeak = std::max (std::abs (in0), std::abs (in1));
        const float key = keyed ? std::max (std::abs (k0[i]), std::abs (k1[i])) : inPeak;

        // Rises to a new peak at once and decays with a 1.5 ms time constant, 72 samples at 48
        // kHz. The 1e-6 floor below holds the level at -120 dB, away from the log of zero.
        envelope = std::max (envelope * peakDecay, key);
        const float levelDb = dbPerNeper * fast::log (std::max (envelope, 1.0e-6f));
        const float target = fet::gainReductionTarget (levelDb - mode.thresholdDb, kneeDb, slope);

        if (target > gr)
        {
            gr = target + attackCoeff * (gr - target);
            if (all)
                gr = gr + mode.extraAttackStep * (target - gr);
        }
        else
        {
            // Release slows with the one-second average of gain reduction: the factor is 1 at 0
            // dB, 2 at 6 dB and 3 from 12 dB up.
            const float factor = 1.0f + 2.0f * std::min (grAverage / 12.0f, 1.0f);
            const float r = fast::expSmall (-1.0f / (releaseSamples * factor));
            gr = target + r * (gr - target);
        }
        grAverage = gr + averageCoeff * (grAverage - gr);
        const float gain = fast::exp (-gr * nepersPerDb);

        driveTarget = std::min (gr * 0.125f, 1.0f);
        // Smoothed on both routes, as is the mix, so the glides stay current while the filters are
        // idle.
        amountSmoothed += smoothCoeff * (amountTarget - amountSmoothed);
        driveSmoothed += smoothCoeff * (driveTarget - driveSmoothed);
        const float presenceDepth = 0.3f * std::min (gr / 10.0f, 1.0f);
        const float m = mix.next();

        float* outs[2] = { x0, x1 };
        const float v0 = gain * in0, v1 = gain * (nProc > 1 ? in1 : in0);
        // Lanes are wet left, wet right, dry left, dry right. Dry takes the same delay or filters
        // as wet, so the two stay aligned when mixed.
        const float lanes[4] = { v0, v1, in0, nProc > 1 ? in1 : in0 };
        float delayed[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            past[lane][pastEnd] = lanes[lane];
            delayed[lane] = past[lane][(pastEnd - latency) & (pastSize - 1)];
        }
        pastEnd = (pastEnd + 1) & (pastSize - 1);

        if (route == Path::delayed)
        {
            for (int ch = 0; ch < nProc; ++ch)
            {
                const float y = delayed[ch];
                lp[ch] = y + presenceCoeff * (lp[ch] - y);
                const float z = y + presenceDepth * (y - lp[ch]);
                outs[ch][i] = delayed[2 + ch] * (1.0f - m) + z * m;
            }
            // The oversampler gets no input on this route, which is why choosePath must run it
            // over past samples before fading in.
            continue;
        }

        // Wet and dry side by side through the oversampling; the saturator at the high rate.
        const TextbookOversampler::Frame base = { lanes[0], lanes[1], lanes[2], lanes[3] };
        TextbookOversampler::Frame over[TextbookOversampler::maxFactor];
        oversampler.up (base, over);
        // Drive into the curve grows from 1 with no colour to 5 at full colour, and to 7 once gain
        // reduction reaches 8 dB.
        const double k = 1.0 + 4.0 * amountSmoothed + 2.0 * amountSmoothed * driveSmoothed;
        const double b = 0.1 * amountSmoothed;
        for (int r = 0; r < oversampler.factor(); ++r)
            for (int ch = 0; ch < nProc; ++ch)
            {
                // The saturator runs whenever the filters do, however little the colour.
                const double v = over[r][ch];
                // xPrev holds the unscaled sample, so both ends use the current k and b and a
                // gliding colour adds no false step.
                const double u1 = k * (v + b), u0 = k * (xPrev[ch] + b);
                const double d = u1 - u0;
                const double mid = (u1 + u0) * 0.5;
                // The mean of tanh between the two inputs, from its integral ln cosh, which
                // reduces aliasing. For nearly equal inputs the quotient would lose its precision,
                // so tanh at the midpoint stands in.
                const double f = std::abs (d) > 1.0e-5
                                     ? (lnCosh (u1) - lnCosh (u0)) / d
                                     : std::copysign (std::tanh (std::abs (mid)), mid);
                // Subtracting tanh(k * b) makes zero input give zero output despite the bias, and
                // dividing by k undoes the drive for small signals. The dry lanes are left as they
                // are.
                over[r][ch] = (f - std::tanh (k * b)) * (1.0 / k);
                xPrev[ch] = v;
            }
        TextbookOversampler::Frame down;
        oversampler.down (over, down);

        for (int ch = 0; ch < nProc; ++ch)
        {
            // Whenever the filters run, the DC blocker runs, the saturator in or not.
            const double w = down[ch];
            dcOut[ch] = dcCoeff * dcOut[ch] + (w - yPrev[ch]);
            yPrev[ch] = w;
            float y = (float) dcOut[ch];
            float dry = (float) down[2 + ch];
            if (route == Path::fadingIn || route == Path::fadingOut)
            {
                // The count advances after both channels are done, so the +1 makes the fade's last
                // sample use the full pathFadeSamples.
                const float share = fet::ColourStage::filteredShare (route, fadeDone + 1);
                y = delayed[ch] + share * (y - delayed[ch]);
                dry = delayed[2 + ch] + share * (dry - delayed[2 + ch]);
            }
            // Both routes feed the same low-pass state, here with the blended signal, so the
            // presence lift carries on unbroken when the route changes.
            lp[ch] = y + presenceCoeff * (lp[ch] - y);
            const float z = y + presenceDepth * (y - lp[ch]);
            outs[ch][i] = dry * (1.0f - m) + z * m;
        }
        if ((route == Path::fadingIn || route == Path::fadingOut) && ++fadeDone >= fet::ColourStage::pathFadeSamples)
            route = route == Path::fadingIn ? Path::filtered : Path::delayed;
    }
}
} // namespace reference
