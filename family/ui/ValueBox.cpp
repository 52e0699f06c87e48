#include "ValueBox.h"

namespace family
{
namespace
{
/** A text editor that, opened by the first click of a double-click, takes the second as a
    request to select everything, and selects everything on any double-click. */
class ValueEditor : public juce::TextEditor
{
public:
    ValueEditor() : opened (juce::Time::getMillisecondCounter()) {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        secondClickOfOpening = e.mods.isLeftButtonDown()
                            && juce::Time::getMillisecondCounter() - opened <= (juce::uint32) juce::MouseEvent::getDoubleClickTimeout();
        opened = 0;
        if (secondClickOfOpening)
            selectAll();
        else
            juce::TextEditor::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! secondClickOfOpening)
            juce::TextEditor::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (secondClickOfOpening, false))
            juce::TextEditor::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent&) override { selectAll(); }

private:
    juce::uint32 opened;
    bool secondClickOfOpening = false;
};
} // namespace

ValueBox::ValueBox() : juce::Label ({}, {}) {}

std::unique_ptr<juce::AccessibilityHandler> ValueBox::createAccessibilityHandler()
{
    // The slider speaks for its value; the box would say it twice.
    return createIgnoredAccessibilityHandler (*this);
}

juce::TextEditor* ValueBox::createEditorComponent()
{
    auto* editor = new ValueEditor();
    editor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    editor->setJustification (getJustificationType());
    copyAllExplicitColoursTo (*editor);
    return editor;
}
} // namespace family
