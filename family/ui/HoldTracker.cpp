/*
 * Records the pressed component until release, and lets that press outrank hovering when a
 * component asks whether it is active.
 */
#include "HoldTracker.h"

namespace family
{
void HoldTracker::mouseDown (const juce::MouseEvent& e) { heldComponent = e.eventComponent; }
void HoldTracker::mouseUp (const juce::MouseEvent&) { heldComponent = nullptr; }

bool HoldTracker::on (juce::Component& c) const
{
    // While something else is held, c answers false even under the pointer.
    if (auto* held = heldComponent.getComponent())
        return held == &c || c.isParentOf (held);
    return c.isMouseOverOrDragging (true);
}

juce::String guideText (const juce::String& label, const juce::String& value)
{
    return label.toUpperCase() + "  " + value;
}
} // namespace family
