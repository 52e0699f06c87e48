#pragma once

// Reading and writing the format tests' sound files (libsndfile): interleaved samples in
// floating point, whatever the file's own format.

#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace pxformats
{
struct Wav
{
    int channels = 0;
    std::vector<float> samples;
};

inline Wav readWav (const std::filesystem::path& path)
{
    SF_INFO info {};
    Wav wav;
    if (SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info))
    {
        wav.channels = info.channels;
        wav.samples.resize ((size_t) (info.frames * info.channels));
        sf_readf_float (f, wav.samples.data(), info.frames);
        sf_close (f);
    }
    return wav;
}

/** Writes `wav` as 32-bit floating point at 48 kHz. */
inline void writeFloatWav (const std::filesystem::path& path, const Wav& wav)
{
    SF_INFO info {};
    info.channels = wav.channels;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (SNDFILE* f = sf_open (path.c_str(), SFM_WRITE, &info))
    {
        sf_writef_float (f, wav.samples.data(), (sf_count_t) wav.samples.size() / wav.channels);
        sf_close (f);
    }
}
} // namespace pxformats
