#pragma once

#include "processor/engine/compressor/Compressor.h"
#include "processor/engine/presence/PresenceAndMix.h"
#include "family/dsp/GainResponse.h"

namespace fet
{
/** The compressor's answer to a change of In, for gain match: the static curve at the present
    detector level says how much more (or less) reduction the new level asks for, and the mix
    blends that with the dry part, which follows In one for one. Colour is left out; gain match's
    own smoothing takes up what it adds. */
class CompressorResponse : public family::GainResponse
{
public:
    CompressorResponse (const Compressor& compressor, const LinearRamp& mix) noexcept;

    float outputChangeDb (float inputChangeDb) const noexcept override;

private:
    const Compressor& compressor;
    const LinearRamp& mix;
};
} // namespace fet
