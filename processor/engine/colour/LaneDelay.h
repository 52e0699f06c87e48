#pragma once

#include "processor/engine/oversampling/ColourOversampler.h"

namespace fet
{
/** The colour's four lanes (wet left and right, dry left and right) delayed by whole samples:
    the way through the colour stage while the saturator is out, which costs a copy where the
    oversampling filters would cost their recursions. It also keeps each lane's recent past, from
    which the filters are run up to speed when the saturator comes back in. */
class LaneDelay
{
public:
    static constexpr int lanes = Frame::lanes;
    /** Holds a stage block and the longest latency after it, and the filters' run-up before it. */
    static constexpr int capacity = 1024;
    static constexpr int longestPast = capacity - stageBlockSamples;

    /** The lanes' outputs (null: that lane nowhere). */
    struct Lanes
    {
        float* lane[lanes];
    };

    void setDelay (int samples) noexcept;
    void reset() noexcept;

    /** n samples (at most `stageBlockSamples`) of each lane become its newest; only the last
        `kept` of them need be kept (the ones before read as anything until overwritten). */
    void push (const float* const (&in)[lanes], int n, int kept) noexcept;
    /** The n newest samples of each lane as they were `delay` samples earlier, into `out`. May
        write over what `push` just took. */
    void read (const Lanes& out, int n) const noexcept;
    /** The `count` (at most `longestPast`) newest samples of the lanes, as frames. */
    void newest (int count, Frame* frames) const noexcept;

private:
    static constexpr int mask = capacity - 1;
    static_assert ((capacity & mask) == 0 && longestPast >= 128);

    int delay = 0;
    int end = 0;   // where the next sample goes
    alignas (32) float past[lanes][capacity] {};
};
} // namespace fet
