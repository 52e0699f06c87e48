#pragma once

#include "FamilyLookAndFeel.h"
#include "family/dsp/IoHost.h"

namespace family
{
/** The input or output level meter beside the panel. For now it draws its background in the
    host's theme; the bars, hold, clip mark and mode word come with the meter itself. */
class LevelMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int width = 64;

    LevelMeter (IoHost& host, bool isOutput);
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    IoHost& host;
    const bool output;
    FamilyLookAndFeel look;
};
} // namespace family
