#pragma once

#include <complex>
#include <vector>

namespace pxplots
{
/** Magnitude spectrum in dB of the last `size` samples (a power of two) through a 4-term
    Blackman-Harris window (sidelobes below -92 dB), relative to the largest bin. */
std::vector<double> spectrumDb (const std::vector<float>& signal, size_t size);
} // namespace pxplots
