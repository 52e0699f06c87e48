#pragma once

#include <atomic>
#include <cstdint>

namespace family
{
/** Eight seconds of gain-reduction history in 400 columns of 20 ms, written by the audio thread
    and read lock-free by the editor. */
struct GrHistory
{
    static constexpr int columns = 400;
    static constexpr double columnSeconds = 0.02;
    static constexpr int minColumnLength = 64;
    static constexpr float floorDb = -120.0f;
    static constexpr float floorLevel = 1.0e-6f;

    /** Clears every column and sets the column length for the sample rate. */
    void reset (double sampleRate) noexcept;

    /** Folds a block in: the main input's peak per sample, the output channels (`out1` null
        when mono) and the reduction per sample. `peak` gives a span's largest absolute value. */
    void addBlock (const float* inPeak, const float* out0, const float* out1, const float* grDb, int n,
                   float (*peak) (const float*, int)) noexcept;

    static float levelDb (float linear) noexcept;

    std::atomic<float> grNow { 0.0f };
    int columnLength = 960;
    int count = 0;
    float inMax = 0.0f, outMax = 0.0f, grMax = 0.0f;
    float lastGr = 0.0f;
    std::atomic<int> writeIndex { 0 };
    /** How many columns have closed since the last reset: column c sits at c % columns while it
        is one of the last `columns`. */
    std::atomic<uint32_t> columnsWritten { 0 };
    std::atomic<float> inputDb[columns];
    std::atomic<float> outputDb[columns];
    std::atomic<float> reductionDb[columns];

    GrHistory() noexcept;

private:
    void closeColumn() noexcept;
};
} // namespace family
