#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** Remembers which component the mouse went down on, so that a knob keeps its read-out while it
    is dragged outside itself and a press on the background suppresses every read-out. */
class HoldTracker : public juce::MouseListener
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Whether `c` is in the user's hand: held (or a part of it held), or, when nothing is held,
        under the pointer or being dragged. */
    bool on (juce::Component& c) const;

    juce::Component::SafePointer<juce::Component> heldComponent;
};

/** "ATTACK  120 us": the label in upper case, two spaces, the value. */
juce::String guideText (const juce::String& label, const juce::String& value);
} // namespace family
