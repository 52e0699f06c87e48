#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace family
{
/** Samples beyond this (300 dB over full scale) are no audio; their squares would overflow the
    meters' single-precision sums. */
constexpr float absurdSample = 1.0e15f;

/** Replaces NaN, infinite and absurdly large samples in the first `channels` channels with
    silence, so that none reaches a recursive state (detector, filters, gain match, meters) and
    poisons it for good. Returns whether anything was replaced. A block of ordinary audio costs
    one vectorised pass. */
bool silenceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int channels) noexcept;

} // namespace family
