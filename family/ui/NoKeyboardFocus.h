#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** Keeps key presses with the host: no button below `root` takes keyboard focus, by click or
    otherwise. */
void noKeysOnButtons (juce::Component& root);
} // namespace family
