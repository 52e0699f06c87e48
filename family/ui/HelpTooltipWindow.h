#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace family
{
/** The editor's tooltip window, a child of the panel. Tips show only while pop-up help is on
    (the help button always explains itself). */
class HelpTooltipWindow : public juce::TooltipWindow
{
public:
    explicit HelpTooltipWindow (juce::Component* parent);
    ~HelpTooltipWindow() override;

    juce::String getTipFor (juce::Component&) override;
};

/** Owns the panel's tooltip window while the pointer is over the plug-in's window, and none
    otherwise. A tooltip window asks the X server where the pointer is about eighteen times a
    second (its own timer and the desktop's mouse watch), each a round trip; an editor that sits
    open under a host's mixer window would pay that all session for tips nobody can see. Whether
    the pointer is over the window is known without asking: the framework keeps the component
    under the mouse from the window's enter, leave and motion events.
    With PX_TIPS set in the environment, it lists every control of a new panel with its help
    text on standard output. */
class HoverTips
{
public:
    explicit HoverTips (juce::Component& panel);

    /** Makes or removes the window as the pointer has come or gone; called on the panel's tick. */
    void update();

    /** The window while there is one. */
    HelpTooltipWindow* window() noexcept { return shown.has_value() ? &*shown : nullptr; }

    class Auditor : public juce::Timer
    {
    public:
        ~Auditor() override;
        void timerCallback() override;
        juce::Component::SafePointer<juce::Component> auditTarget;
    };

    Auditor auditor;

private:
    bool pointerOverWindow() const;

    juce::Component& panel;
    std::optional<HelpTooltipWindow> shown;
};

/** Prints one line per control below `parent` (type, bounds, button text, help text). */
void auditTooltips (juce::Component& parent, int depth);

/** A readable class name of the object's dynamic type. */
juce::String typeNameOf (const juce::Component&);
} // namespace family
