#pragma once

// What every kernel of the engine agrees with its callers on: how long a run is, how far past it
// a kernel may reach, and how one or two channels are handed over.
//
// Each scratch array a kernel takes over a run of n samples it may read and write up to the end
// of the run's last whole vector (8 floats or 4 doubles on AVX2): callers give their arrays that
// much room past n (`kernelPadding`). A host's channels (the detector's input, `applyGain`'s x,
// the dry signal of presence and mix, what `peak` scans) are read and written only up to n.

namespace fet
{
/** The most samples a stage takes in one pass; the engine cuts longer blocks. */
constexpr int stageBlockSamples = 512;

/** Elements past a run that a kernel may read or write: one AVX vector of floats. */
constexpr int kernelPadding = 8;

template <typename In, typename Out>
struct ChannelRun
{
    In in[2];
    Out out[2];
    int channels;
};

/** The wet lanes (0 and 1) of frames of four doubles in, one or two channels out. */
} // namespace fet
