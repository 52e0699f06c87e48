#include "IoStrip.h"

namespace family
{
IoStrip::IoStrip (IoHost& h) : host (h)
{
    look.setDark (host.ioDark());
    setLookAndFeel (&look);
    startTimer (125);
}

IoStrip::~IoStrip()
{
    setLookAndFeel (nullptr);
}

void IoStrip::timerCallback()
{
    if (look.dark != host.ioDark())
    {
        look.setDark (host.ioDark());
        sendLookAndFeelChange();
    }
}

void IoStrip::paint (juce::Graphics& g)
{
    g.fillAll (look.palette.backgroundBottom);
}
} // namespace family
