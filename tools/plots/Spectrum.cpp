/*
 * Turns the tail of a signal into per-bin levels or powers using one in-place transform, and
 * derives a tone's bin and its non-harmonic residue from such bins. Bin k stands for k * rate /
 * size Hz throughout.
 */
#include "Spectrum.h"

#include <algorithm>
#include <cmath>

namespace pxplots
{
namespace
{
// Forward radix-2 transform; the length must be a power of two.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Reorders into bit-reversed positions, with j tracking the reversal of i. For n = 8, 1 swaps
    // with 4 and 3 with 6; testing i < j stops a pair being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * M_PI / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}
} // namespace

std::vector<double> spectrumDb (const std::vector<float>& signal, size_t size)
{
    std::vector<std::complex<double>> bins (size);
    // The signal must hold at least `size` samples.
    const size_t offset = signal.size() - size;
    for (size_t i = 0; i < size; ++i)
    {
        const double t = 2.0 * M_PI * (double) i / (double) size;
        const double window = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        bins[i] = signal[offset + i] * window;
    }
    fft (bins);

    std::vector<double> db (size / 2);
    // The tiny start value keeps silence from dividing by zero; all bins then read -240 dB.
    double largest = 1e-30;
    for (size_t i = 0; i < db.size(); ++i)
        largest = std::max (largest, std::abs (bins[i]));
    for (size_t i = 0; i < db.size(); ++i)
        db[i] = 20.0 * std::log10 (std::max (std::abs (bins[i]) / largest, 1e-12));
    return db;
}

std::vector<double> binPowers (const std::vector<float>& signal, size_t size)
{
    std::vector<std::complex<double>> bins (size);
    const size_t offset = signal.size() - size;
    for (size_t i = 0; i < size; ++i)
        bins[i] = signal[offset + i];
    fft (bins);
    std::vector<double> powers (size / 2);
    for (size_t i = 0; i < powers.size(); ++i)
        powers[i] = std::norm (bins[i]);
    return powers;
}

size_t toneBin (double hz, double rate, size_t size)
{
    // 750 Hz at 48 kHz with 65536 points gives bin 1024.
    return (size_t) std::lround (hz / rate * (double) size);
}

double nonHarmonicDb (const std::vector<double>& powers, size_t tone, double rate, double highestHz)
{
    const size_t size = 2 * powers.size();
    const auto last = std::min (powers.size() - 1, (size_t) (highestHz / rate * (double) size));
    double rest = 0.0;
    // Bin 0, the constant offset, is left out. The tone's bin must not be 0; with 1024, bins 1024,
    // 2048, 3072 and so on are skipped.
    for (size_t bin = 1; bin <= last; ++bin)
        if (bin % tone != 0)
            rest += powers[bin];
    return 10.0 * std::log10 (std::max (rest, 1e-300) / powers[tone]);
}
} // namespace pxplots
