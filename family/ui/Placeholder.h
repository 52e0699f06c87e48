#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** Holds the place, size and help text of a control that is still being built. */
class Placeholder : public juce::Component, public juce::SettableTooltipClient
{
};
} // namespace family
