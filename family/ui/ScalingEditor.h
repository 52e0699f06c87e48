#pragma once

#include "IoStrip.h"
#include "LevelMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

namespace family
{
/** The editor handed to the host: the plug-in's panel with the level meters beside it and the
    I/O strip below, laid out once at a fixed base size and scaled as one picture by a transform.
    It reopens at the scale it was last closed with. */
class ScalingEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr double minScale = 0.7, maxScale = 2.5;

    ScalingEditor (juce::AudioProcessor& processor, std::unique_ptr<juce::Component> panel);
    ~ScalingEditor() override;

    void resized() override;

    /** The shared preference file, opened for one access. */
    std::unique_ptr<juce::PropertiesFile> sharedOptions() const;

    juce::Component holder;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<IoStrip> strip;
    std::unique_ptr<LevelMeter> inMeter;
    std::unique_ptr<LevelMeter> outMeter;
    int baseWidth = 0, baseHeight = 0, contentHeight = 0;
};
} // namespace family
