/*
 * Estimates how many dB the output moves for a given input change, reading the live compressor's
 * envelope and reduction and the mix's target at each call.
 */
#include "processor/engine/compressor/CompressorResponse.h"

#include <algorithm>
#include <cmath>

namespace fet
{
namespace
{

float gainOf (float reductionDb) noexcept { return std::pow (10.0f, -reductionDb / 20.0f); }
} // namespace

CompressorResponse::CompressorResponse (const Compressor& c, const LinearRamp& m) noexcept : compressor (c), mix (m) {}

float CompressorResponse::outputChangeDb (float inputChangeDb) const noexcept
{
    const auto& mode = modeConstants (compressor.all);
    // The floor keeps the logarithm finite when the envelope is zero.
    const float levelDb = 20.0f * std::log10 (std::max (compressor.envelope, levelFloor));
    const auto targetAt = [&] (float db) {
        return gainReductionTarget (db - mode.thresholdDb, compressor.kneeDb, compressor.slope);
    };

    // The key gets the same In gain as the main signal, sidechain or not.
    const float moreReductionDb = targetAt (levelDb + inputChangeDb) - targetAt (levelDb);
    const float before = compressor.grDb;
    // Reduction stops at zero: 2 dB now and 5 dB less asked gives 0, not -3.
    const float after = std::max (0.0f, before + moreReductionDb);

    const float wet = std::clamp (mix.target, 0.0f, 1.0f);
    const float amplitudeBefore = (1.0f - wet) + wet * gainOf (before);
    const float amplitudeAfter = (1.0f - wet) + wet * gainOf (after);
    // Fully wet, 6 dB more input that takes reduction from 3 to 7 dB gives +2 dB.
    return inputChangeDb + 20.0f * std::log10 (amplitudeAfter / amplitudeBefore);
}
} // namespace fet
