#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** The one tooltip window of the editor, a child of the panel. Tips show only while pop-up help
    is on (the help button always explains itself). With PX_TIPS set in the environment, it lists
    every control of a new panel with its help text on standard output. */
class HelpTooltipWindow : public juce::TooltipWindow
{
public:
    explicit HelpTooltipWindow (juce::Component* parent);
    ~HelpTooltipWindow() override;

    juce::String getTipFor (juce::Component&) override;

    class Auditor : public juce::Timer
    {
    public:
        ~Auditor() override;
        void timerCallback() override;
        juce::Component::SafePointer<juce::Component> auditTarget;
    };

    Auditor auditor;
};

/** Prints one line per control below `parent` (type, bounds, button text, help text). */
void auditTooltips (juce::Component& parent, int depth);

/** A readable class name of the object's dynamic type. */
juce::String typeNameOf (const juce::Component&);
} // namespace family
