/*
 * Cuts incoming blocks into columns of equal length and keeps each one's peak input, output and
 * reduction in a ring, the newest overwriting the oldest. Running maxima carry over from block to
 * block until a column is full, then closeColumn stores them and clears them.
 */
#include "GrHistory.h"

#include <algorithm>
#include <cmath>

namespace family
{
GrHistory::GrHistory() noexcept
{
    for (int i = 0; i < columns; ++i)
    {
        inputDb[i].store (floorDb);
        outputDb[i].store (floorDb);
        reductionDb[i].store (0.0f);
    }
}

void GrHistory::reset (double sampleRate) noexcept
{
    count = 0;
    inMax = outMax = grMax = 0.0f;
    writeIndex.store (0);
    columnsWritten.store (0);
    for (int i = 0; i < columns; ++i)
    {
        inputDb[i].store (floorDb);
        outputDb[i].store (floorDb);
        reductionDb[i].store (0.0f);
    }
    grNow.store (0.0f);
    lastGr = 0.0f;
    // At 48 kHz this gives 960 samples. The minimum keeps the length above zero, without which the
    // loop in addBlock would never advance.
    columnLength = std::max ((int) std::lround (columnSeconds * sampleRate), minColumnLength);
}

void GrHistory::addBlock (const float* inPeak, const float* out0, const float* out1, const float* grDb, int n,
                          float (*peak) (const float*, int)) noexcept
{
    for (int i = 0; i < n;)
    {
        // Stops at the column's end: with 900 of 960 samples gathered, a block of 128 gives 60 to
        // this column and 68 to the next.
        const int length = std::min (n - i, columnLength - count);
        inMax = std::max (inMax, peak (inPeak + i, length));
        outMax = std::max (outMax, peak (out0 + i, length));
        if (out1 != nullptr)
            outMax = std::max (outMax, peak (out1 + i, length));
        // The reduction is never negative, so its peak is its largest value.
        grMax = std::max (grMax, peak (grDb + i, length));
        count += length;
        i += length;
        if (count >= columnLength)
            closeColumn();
    }
}

float GrHistory::levelDb (float linear) noexcept
{
    // The floor also keeps zero out of the logarithm.
    return linear < floorLevel ? floorDb : 20.0f * std::log10 (linear);
}

void GrHistory::closeColumn() noexcept
{
    const int w = writeIndex.load (std::memory_order_relaxed);
    inputDb[w].store (levelDb (inMax), std::memory_order_relaxed);
    outputDb[w].store (levelDb (outMax), std::memory_order_relaxed);
    reductionDb[w].store (grMax, std::memory_order_relaxed);
    writeIndex.store ((w + 1) % columns, std::memory_order_relaxed);
    // Stored last and with release order, so that a reader that acquires the new count also sees
    // this column's values.
    columnsWritten.store (columnsWritten.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    count = 0;
    inMax = outMax = grMax = 0.0f;
}
} // namespace family
