#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace family
{
/** The external sidechain: its Butterworth high pass, the filtered key, the dry copy of the main
    input, and whether the sidechain keys the compressor in the current block. */
class SidechainStage
{
public:
    static constexpr int minCapacity = 4096;
    static constexpr float lowestCutoff = 20.0f, highestCutoff = 1000.0f;
    static constexpr float filterOffBelow = 21.0f;   // at or below this the key is unfiltered
    static constexpr float redesignTolerance = 0.01f;
    static constexpr float silence = 1.0e-7f;
    static constexpr int maxListenDelay = 16;

    ~SidechainStage();

    /** Sizes the buffers for blocks of `blockSize` (at least minCapacity) and resets. */
    void prepare (double newSampleRate, int blockSize);
    /** Clears the filter and whether a key was ever seen; allocates nothing. */
    void reset() noexcept;
    void design (float cutoff) noexcept;

    /** Decides whether the sidechain keys this block and, if so, fills `key`.
        `sidechainChannels` are the host buffer's channels after the main bus (0 when absent or
        disabled); `inGainDb` is the In gain that the key receives too. Returns sidechainActive. */
    bool prepareKey (const juce::AudioBuffer<float>& buffer, int firstSidechainChannel,
                     int sidechainChannels, float inGainDb) noexcept;

    /** Replaces the output with the key, `listenDelay` samples later as the processed signal
        comes out, when listen is on and the sidechain keyed this block. Called for every block:
        it keeps the key's last samples for the next. */
    void applyListen (juce::AudioBuffer<float>& buffer, int processedChannels) noexcept;

    bool isActive() const noexcept { return sidechainActive.load (std::memory_order_relaxed); }
    bool listenOn() const noexcept;
    bool deltaOn() const noexcept;
    int capacity() const noexcept { return key.getNumSamples(); }

    const std::atomic<float>* scFilterValue = nullptr;
    const std::atomic<float>* scListenValue = nullptr;
    const std::atomic<float>* deltaValue = nullptr;
    juce::AudioBuffer<float> dry;
    double sampleRate = 48000.0;
    float lastCutoff = -1.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float state[2][2] {};
    juce::AudioBuffer<float> key;
    int listenDelay = 0;                          // the processed signal's latency, at most maxListenDelay
    float keyTail[2][maxListenDelay] {};          // the key's last samples (silence where it did not key)
    std::atomic<bool> sidechainActive { false };
    bool sidechainSeen = false;

private:
    // Samples since the key last filled the tail, up to its length: at its length the tail holds
    // only silence, and an unkeyed block has nothing to move.
    int unkeyedRun = maxListenDelay;
};
} // namespace family
