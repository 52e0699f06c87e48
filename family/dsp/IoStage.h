#pragma once

#include "Decibels.h"
#include "GainResponse.h"
#include "MeterTap.h"
#include "Weigher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace family
{
/** The input and output section around a compressor: ramped In and Out gains, gain match on
    K-weighted loudness, a sample-aligned bypass cross-fade to the raw input, and two meter taps.

    The processor calls, once per block and in this order: storeDry; then either
    bypassedBlock (when isFullyBypassed) or inputPhase, feedMeter (input), its own processing,
    outputPhase, feedMeter (output), publishMatch. */
class IoStage
{
public:
    using MeterTap = family::MeterTap;
    using Weigher = family::Weigher;

    static constexpr int ringLength = 65536;
    /** The longest latency the dry path can be delayed by. */
    static constexpr int maxLatencySamples = ringLength / 2;
    /** The longest block the stage takes: the ring holds it together with the latency before it.
        The processor cuts longer blocks into pieces. */
    static constexpr int longestBlock = ringLength - maxLatencySamples;
    static constexpr double bypassFadeSeconds = 0.008;
    /** Gain match measures and corrects in hops of this many samples (1.3 ms at 48 kHz), counted
        from the reset whatever the host's blocks, so that a bounce sounds the same at every
        buffer size. */
    static constexpr int matchHop = 64;

    IoStage();

    /** Parameter sources; any may be null (unity gains, match and bypass off, never monitoring).
        `response` models the processing between the phases; null means it passes a change of In
        one for one. */
    void connect (const std::atomic<float>* inGain, const std::atomic<float>* outGain,
                  const std::atomic<float>* gainMatch, const std::atomic<float>* bypass,
                  const float* monitoring, const GainResponse* response = nullptr) noexcept;

    /** Clears the dry rings and resets; reads the true-peak preference given. */
    void prepare (double newSampleRate, bool truePeakPreferred) noexcept;
    /** Everything but the meter taps back to where a new instance starts. Of the dry rings only
        the latency's worth before the write position is cleared: nothing older is ever read. */
    void reset() noexcept;

    /** Called first in every block: the first block after a reset starts with the In and Out
        gains and the bypass where the parameters are now, not where they were at the reset.
        (Some hosts set the parameters only after activating the plug-in: an LV2 host's ports
        reach them at the start of its first run.) */
    void startBlock (bool bypassOn) noexcept;
    void storeDry (const juce::AudioBuffer<float>& main) noexcept;
    bool isFullyBypassed (bool bypassOn) const noexcept { return bypassOn && bypassMix >= 1.0f; }
    void bypassedBlock (juce::AudioBuffer<float>& main) noexcept;
    void inputPhase (juce::AudioBuffer<float>& main) noexcept;
    void outputPhase (juce::AudioBuffer<float>& main, bool bypassOn) noexcept;
    void publishMatch() noexcept;

    void feedMeter (MeterTap& tap, const juce::AudioBuffer<float>& buffer) noexcept;

    /** The gains, in dB, that a host's not-a-number In or Out value stands for: the parameters'
        defaults. */
    float inGainDefaultDb = 0.0f, outGainDefaultDb = 0.0f;

    /** Latency that the dry path is delayed by; this processor reports none. */
    int latencySamples = 0;

    double sampleRate = 44100.0;
    const std::atomic<float>* inGainValue = nullptr;
    const std::atomic<float>* outGainValue = nullptr;
    const std::atomic<float>* gainMatchValue = nullptr;
    const std::atomic<float>* bypassValue = nullptr;
    const float* monitoringFlag = nullptr;
    const GainResponse* gainResponse = nullptr;
    double inPower = 0.0, outPower = 0.0;
    bool matchPrimed = false;
    float matchDb = 0.0f;
    float inGainApplied = 1.0f;
    float outGainApplied = 1.0f;   // the Out gain reached at the last sample (without the correction)
    std::atomic<float> matchShownDb { 0.0f };
    MeterTap input, output;
    std::vector<float> dryRing[2];
    int dryWrite = 0;
    float bypassMix = 0.0f;
    std::atomic<bool> truePeakMode { false };
    Weigher inWeigher, outWeigher;

private:
    void copyDelayedDry (juce::AudioBuffer<float>& main) const noexcept;
    /** The In and Out gains and the bypass where the parameters (and `bypassOn`) are now, with
        no ramp from where they were. */
    void takeParameters (bool bypassOn) noexcept;
    /** Takes `n` samples from `offset` on, of this block's raw input (from the dry ring) and of
        `main`, into the current hop; a hop is weighed once it is whole. */
    void measureStretch (const juce::AudioBuffer<float>& main, int offset, int n, int channels) noexcept;
    /** The hop's raw input and result, weighed in one pass each; then moves the estimates. */
    void weighHop (const float* const (&in)[2], const float* const (&out)[2], int channels) noexcept;
    /** Moves the power estimates and the correction by a full hop's weighted sums of squares. */
    void endMatchHop (double inSum, double outSum, int channels) noexcept;
    /** The correction from the hop's start to its end, for the rest of the hop from `position`
        on: from where it stands there towards `to`. */
    void aimCorrection (float to, int position) noexcept;
    int dryBlockStart = 0;       // dryWrite before this block's input was stored
    bool matchApplied = false;   // whether the last output phase applied the correction
    bool startAtTarget = true;   // no block has run since the last reset
    GainOfDb inGainOfDb, outGainOfDb;

    // Gain match measures whole hops, so that the weighers' passes, and with them the estimate,
    // are the same whatever the host's blocks: a hop that a block boundary cuts waits here, its
    // raw input and its result (before the correction), until it is whole.
    int hopFilled = 0;                     // samples of the current hop taken so far
    int hopChannels = 0;                   // and how many channels it has
    float hopIn[2][matchHop] {}, hopOut[2][matchHop] {};
    float matchGainApplied = 1.0f;         // the linear correction reached at the hop's start

    /** The correction's straight line within the hop: `from` at hop position `start`, moving by
        `step` a sample towards `to`. Each sample's gain is worked out from its position, not
        summed from the last one, so that it is the same however the hop is cut. */
    struct CorrectionRamp
    {
        float from = 1.0f, to = 1.0f, step = 0.0f;
        int start = 0;
        float gainAt (int position) const noexcept { return from + (float) (position - start) * step; }
    };
    CorrectionRamp correction;

    /** The gain-match estimate's steps for a hop at `rate`. */
    struct MatchSmoothing
    {
        double rate = 0.0;
        double powerStep = 0.0;   // of the power estimates, with a one-second time constant
        float matchStep = 0.0f;   // of the correction, a quarter second
    };
    MatchSmoothing smoothing;
};
} // namespace family
