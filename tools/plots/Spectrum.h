#pragma once

#include <complex>
#include <vector>

namespace pxplots
{
/** Magnitude spectrum in dB of the last `size` samples (a power of two) through a 4-term
    Blackman-Harris window (sidelobes below -92 dB), relative to the largest bin. */
std::vector<double> spectrumDb (const std::vector<float>& signal, size_t size);

/** Power per bin, |X|^2 without a window, of the last `size` samples (a power of two), up to
    half the size. For a steady tone on a whole bin its harmonics and their aliases fall on whole
    bins too, and nothing leaks between bins. */
std::vector<double> binPowers (const std::vector<float>& signal, size_t size);

/** The tone nearest `hz` that lies on a whole bin of a `size`-point transform at `rate`. */
size_t toneBin (double hz, double rate, size_t size);

/** The power of every bin from 1 to `highestHz` that is not a harmonic of the tone's bin (the
    aliases, the noise), in dB relative to the tone's. */
double nonHarmonicDb (const std::vector<double>& powers, size_t tone, double rate, double highestHz);
} // namespace pxplots
