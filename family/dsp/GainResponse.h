#pragma once

namespace family
{
/** What the processing between an IoStage's input and output phases does to a steady level: the
    change of the output level, in dB, that a change of the input gain by `inputChangeDb` causes
    from the state the processing is in now. Gain match uses it to follow a moving In at once:
    a compressor above its threshold lets through only a fraction of the change. */
class GainResponse
{
public:
    virtual ~GainResponse() = default;
    virtual float outputChangeDb (float inputChangeDb) const noexcept = 0;
};
} // namespace family
