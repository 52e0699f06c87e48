#include "LevelMeter.h"

namespace family
{
LevelMeter::LevelMeter (IoHost& h, bool isOutput) : host (h), output (isOutput)
{
    look.setDark (host.ioDark());
    startTimer (33);
}

LevelMeter::~LevelMeter() = default;

void LevelMeter::timerCallback()
{
    if (look.dark != host.ioDark())
    {
        look.setDark (host.ioDark());
        repaint();
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (look.palette.backgroundTop);
}
} // namespace family
