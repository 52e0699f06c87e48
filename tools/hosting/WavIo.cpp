/*
 * Moves whole audio files between disk and float buffers through JUCE's format classes. Reading
 * checks the file's properties before sizing the buffer, and writing hands the file stream over to
 * a format writer.
 */
#include "WavIo.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace pxhost
{
bool readAudio (const juce::File& file, Audio& audio, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "not a readable audio file: " + file.getFullPathName();
        return false;
    }

    // Buffer sizes are `int`, so the longest accepted length, 2147483647 samples, still fits the
    // casts below.
    constexpr juce::int64 maxSamples = (juce::int64) 1 << 31;
    if (reader->numChannels < 1 || reader->lengthInSamples < 0 || reader->lengthInSamples >= maxSamples
        || reader->sampleRate <= 0)
    {
        error = "unsupported audio file: " + file.getFullPathName();
        return false;
    }

    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    audio.samples.clear();
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
               int bitsPerSample, juce::String& error)
{
    // JUCE's file streams start at the end of an existing file, so without this the new WAV would
    // be appended to the old one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // Rounds up to a depth offered here: 8 becomes 16, 20 becomes 24, and anything above 24
    // becomes 32.
    const int bits = juce::jlimit (16, 32, bitsPerSample <= 16 ? 16 : bitsPerSample <= 24 ? 24 : 32);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) samples.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write WAV at this rate or depth: " + file.getFullPathName();
        return false;
    }
    // Released only once a writer exists: when creation fails, the stream still belongs to this
    // function and is freed on return.
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}
} // namespace pxhost
