#pragma once

#include "FamilyLookAndFeel.h"
#include "family/dsp/IoHost.h"

namespace family
{
/** The strip below the panel. For now it draws its background in the host's theme; the In and
    Out knobs, gain match and bypass come with the strip itself. */
class IoStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int height = 78;

    explicit IoStrip (IoHost& host);
    ~IoStrip() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    IoHost& host;
    StripLook look;
};
} // namespace family
