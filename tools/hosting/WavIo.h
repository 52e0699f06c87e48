#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace pxhost
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

/** Reads a whole audio file (WAV, AIFF, FLAC, ...); false with `error` set if it cannot. */
bool readAudio (const juce::File& file, Audio& audio, juce::String& error);

/** Writes a WAV file at the given bit depth (32 means floating point). */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
               int bitsPerSample, juce::String& error);
} // namespace pxhost
