#pragma once

#include "processor/engine/oversampling/OversamplingKernels.h"
#include "processor/engine/oversampling/HalfbandDesign.h"

#include <complex>

namespace fet
{
/** Four signals side by side, sample by sample: the colour's two wet channels and the two dry
    channels that must come out with the same phase. */
struct alignas (32) Frame
{
    static constexpr int lanes = 4;
    double lane[lanes];
};

/** One doubling of the rate and its way back: a polyphase half-band interpolator and decimator
    of the same design, each with its own state. */
class HalfbandStage
{
public:
    void useKernels (const OversamplingKernels& k) noexcept { kernels = &k; }
    void setDesign (const HalfbandDesign& design) noexcept;
    void reset() noexcept;

    /** n frames in, 2n out. */
    void up (const Frame* in, int n, Frame* out) noexcept { kernels->up (state, in->lane, n, out->lane); }
    /** 2n frames in, n out. */
    void down (const Frame* in, int n, Frame* out) noexcept { kernels->down (state, in->lane, n, out->lane); }

    /** Up then down with nothing between, at a frequency given as a fraction of the stage's
        input rate: (A0^2 + z^-1 A1^2) / 2, an allpass in the passband. */
    std::complex<double> throughResponse (double frequency) const noexcept;

private:
    friend class ColourOversampler;   // runs two stages' filters in one loop

    HalfbandState state {};
    const OversamplingKernels* kernels = &oversamplingKernels (family::chosenKernelPath());
};

/** The colour's oversampling: up by 4 at 44.1 and 48 kHz, by 2 at 88.2 and 96 kHz, none from
    176.4 kHz, so that the saturator always runs at 176.4 kHz or more. Its images and aliases are
    filtered more than 80 dB below the signal; what passes keeps its level up to 20 kHz within a
    thousandth of a decibel and is delayed by the filters' phase, which the dry channels share. */
class ColourOversampler
{
public:
    static constexpr int maxFactor = 4;

    /** The kernels to run (by default the path chosen at load). */
    void useKernels (KernelPath path) noexcept;

    /** Designs the filters for a rate; called where allocating is allowed, resets. */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    int factor() const noexcept { return 1 << stageCount; }

    /** The filters' delay at low frequencies, rounded to whole samples: the latency to report. */
    int latencySamples() const noexcept { return latency; }

    /** The latency a preparation for this rate will give, before any preparation. */
    static int latencyAt (double sampleRate) noexcept;

    /** n frames (at most `stageBlockSamples`) to factor() × n. */
    void up (const Frame* in, int n, Frame* out) noexcept;
    /** factor() × n frames to n. */
    void down (const Frame* in, int n, Frame* out) noexcept;

    /** n frames in place: up, the wet lanes of the oversampled frames through the saturator
        (`shape` per base sample; `xPrev` its last input per wet channel), and down: the same as
        up, the curve and down in turn. With the two doublings of 44.1 and 48 kHz this runs in one
        kernel in single precision (the same to about -129 dB). */
    void saturate (const SaturatorShape& shape, double* xPrev, Frame* frames, int n) noexcept { run (&shape, xPrev, frames, n); }
    /** The same without the curve: the frames only pass the filters, and `xPrev` follows them. */
    void pass (double* xPrev, Frame* frames, int n) noexcept { run (nullptr, xPrev, frames, n); }

    /** Whether this path has a kernel for the wet lanes alone at this rate. */
    bool runsWetAlone() const noexcept { return fusedDesign && kernels->saturateTwiceWet != nullptr; }
    /** saturate for the wet lanes alone, where `runsWetAlone`: they come out as saturate gives
        them; the dry lanes of the frames are neither read nor written, and their filters stand
        still until `startDryLanes`. */
    void saturateWet (const SaturatorShape& shape, double* xPrev, Frame* frames, int n) noexcept;

    /** The dry lanes' filters started from silence and run over n frames of the dry lanes' past
        (the frames are overwritten), so that they follow the signal again; the wet lanes'
        filters are left as they are. */
    void startDryLanes (Frame* past, int n) noexcept;

    /** Up then down with nothing between at a frequency in Hz: the dry channels' response. */
    std::complex<double> throughResponse (double hz) const noexcept;

private:
    void run (const SaturatorShape* shape, double* xPrev, Frame* frames, int n) noexcept;

    const OversamplingKernels* kernels = &oversamplingKernels (family::chosenKernelPath());
    double rate = 48000.0;
    HalfbandStage stages[2];
    int stageCount = 0;
    /** Whether the two doublings' designs are those the one-loop kernel runs. */
    bool fusedDesign = false;
    int latency = 0;
    /** Base samples taken through the saturator at a time: 8 KB of oversampled frames. */
    static constexpr int cachedStretch = 64;

    Frame between[2 * stageBlockSamples];
    Frame over[maxFactor * cachedStretch];
};
} // namespace fet
