#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The "?" in the panel's header: switches pop-up help on and off for every family plug-in. */
class HelpButton : public juce::Button
{
public:
    HelpButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** Follows the shared setting, which another editor may have switched: repaints only when
        what is shown changed, and says whether it did. The panel calls it on every tick. */
    bool refresh();

    /** The setting as last drawn. */
    bool shownOn = true;
};
