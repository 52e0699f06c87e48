#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The light/dark switch in the panel's header: a circle with its right half filled. */
class ThemeButton : public juce::Button
{
public:
    ThemeButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
