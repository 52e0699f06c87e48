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
};
} // namespace family
