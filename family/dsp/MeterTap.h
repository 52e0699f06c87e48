#pragma once

#include "TruePeak.h"

#include <atomic>

namespace family
{
/** Hand-over record of one meter between the audio thread (sole writer) and a level meter,
    which empties it with atomic exchanges. */
struct MeterTap
{
    std::atomic<float> peak[2] {};
    std::atomic<float> sumSquares[2] {};
    std::atomic<int> samples { 0 };   // samples fed since the meter last emptied it; stops at INT_MAX
    std::atomic<int> channels { 2 };  // written by the audio thread, read by the meter
    std::atomic<bool> clipped { false };
    int flatRun[2] {};
    TruePeak truePeak[2];
    /** Meters reading the tap. While there are none (the editor is closed), no reading can show
        a block's interpolated peaks (a meter empties the tap unseen when it opens), and the
        audio thread feeds the true-peak interpolators their history only. (A block already
        under way when a meter opens may still fold in its sample peaks alone: the new meter's
        first reading can miss that one block's overshoot between the samples.) */
    std::atomic<int> readers { 0 };
};

/** Counts its owner as a reader of a tap for as long as it lives. */
class MeterTapReader
{
public:
    explicit MeterTapReader (MeterTap& t) noexcept : tap (t) { tap.readers.fetch_add (1); }
    ~MeterTapReader() { tap.readers.fetch_sub (1); }
    MeterTapReader (const MeterTapReader&) = delete;
    MeterTapReader& operator= (const MeterTapReader&) = delete;

private:
    MeterTap& tap;
};
} // namespace family
