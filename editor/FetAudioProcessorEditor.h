#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class FetAudioProcessor;

/** The plug-in's window. */
class FetAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 828, baseHeight = 598;

    explicit FetAudioProcessorEditor (FetAudioProcessor&);
    ~FetAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    FetAudioProcessor& processor;
};
