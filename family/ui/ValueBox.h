#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** The text box under a slider: shows its value and, clicked, opens an editor for typing one.
    People open it with a double-click as often as with a click, and expect what they type to
    replace the value: a click that completes a double-click selects the whole text, where a
    plain text box would select the word under the pointer or move the caret. The editor takes
    its colours from the look-and-feel, so it follows the theme. */
class ValueBox : public juce::Label
{
public:
    ValueBox();

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    juce::TextEditor* createEditorComponent() override;
};
} // namespace family
