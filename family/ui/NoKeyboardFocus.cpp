/*
 * Walks the tree from root, root included, as it stands at the call; buttons added later need
 * another call.
 */
#include "NoKeyboardFocus.h"

namespace family
{
void noKeysOnButtons (juce::Component& root)
{
    if (auto* button = dynamic_cast<juce::Button*> (&root))
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }
    for (auto* child : root.getChildren())
        noKeysOnButtons (*child);
}
} // namespace family
