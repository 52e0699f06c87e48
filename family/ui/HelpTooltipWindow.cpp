/*
 * Keeps a tooltip window alive only while its tips can be seen: update() polls the pointer and
 * creates or destroys the one HelpTooltipWindow, whose getTipFor then decides whether a
 * component's text may show. Separately, a one-shot timer started by an environment variable hands
 * the panel to auditTooltips, which walks the component tree and prints the controls it finds,
 * named by typeNameOf.
 */
#include "HelpTooltipWindow.h"
#include "family/prefs/Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace family
{
namespace
{
constexpr int auditDelayMs = 120;
constexpr int smallestAudited = 4;

bool isHelpButton (juce::Component& c) { return c.getName() == "help" && dynamic_cast<juce::Button*> (&c) != nullptr; }
} // namespace

juce::String typeNameOf (const juce::Component& c)
{
    const char* mangled = typeid (c).name();
    int status = 0;
    // Demangling allocates its buffer with malloc, so it is released with free once the text is
    // copied into name. On failure the pointer is null, the mangled name serves and free does
    // nothing.
    char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    juce::String name (status == 0 && readable != nullptr ? readable : mangled);
    std::free (readable);
    return name;
}

HelpTooltipWindow::HelpTooltipWindow (juce::Component* parent) : juce::TooltipWindow (parent) {}

HelpTooltipWindow::~HelpTooltipWindow() = default;

juce::String HelpTooltipWindow::getTipFor (juce::Component& c)
{
    if (helpOn() || isHelpButton (c))
        return juce::TooltipWindow::getTipFor (c);
    return {};
}

HoverTips::HoverTips (juce::Component& panelToServe) : panel (panelToServe)
{
    auditor.auditTarget = &panel;
    if (std::getenv ("PX_TIPS") != nullptr)
        auditor.startTimer (auditDelayMs);
}

bool HoverTips::pointerOverWindow() const
{
    auto* peer = panel.getPeer();
    if (peer == nullptr)
        return false;
    // A component counts only if it lives in the same native window, so one in a pop-up with its
    // own peer counts as outside.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under != nullptr && under->getPeer() == peer)
            return true;
    return false;
}

void HoverTips::update()
{
    const bool wanted = pointerOverWindow();
    // Only a change of state acts, so the window and its tip survive repeated calls while the
    // pointer stays.
    if (wanted && ! shown.has_value())
        shown.emplace (&panel);
    else if (! wanted && shown.has_value())
        shown.reset();
}

HoverTips::Auditor::~Auditor() = default;

void HoverTips::Auditor::timerCallback()
{
    // Stopping first makes this a single listing rather than one every 120 ms.
    stopTimer();
    auto* target = auditTarget.getComponent();
    if (target == nullptr)
        return;
    std::printf ("--- help text audit of %s (%dx%d)\n", typeNameOf (*target).toRawUTF8(), target->getWidth(), target->getHeight());
    auditTooltips (*target, 0);
    std::fflush (stdout);
}

void auditTooltips (juce::Component& parent, int depth)
{
    for (auto* child : parent.getChildren())
    {
        // Skipping a child skips its whole subtree: a 3x40 strip and everything in it is left out.
        if (! child->isVisible() || child->getWidth() < smallestAudited || child->getHeight() < smallestAudited)
            continue;

        auto* tipClient = dynamic_cast<juce::TooltipClient*> (child);
        const bool isControl = dynamic_cast<juce::Slider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
                            || dynamic_cast<juce::ComboBox*> (child) != nullptr || tipClient != nullptr;
        if (! isControl)
        {
            auditTooltips (*child, depth + 1);
            continue;
        }

        // The parts a slider makes for itself (its text box) carry no tip of their own: none, or
        // the copy of the slider's that the framework hands them.
        const auto tip = tipClient != nullptr ? tipClient->getTooltip() : juce::String();
        if (auto* slider = dynamic_cast<juce::Slider*> (&parent))
            if (tip.isEmpty() || tip == slider->getTooltip())
                continue;

        const auto* button = dynamic_cast<juce::Button*> (child);
        std::printf ("%s%-28s %4d,%4d  %dx%d  [%s]  %s\n", juce::String::repeatedString ("  ", depth).toRawUTF8(),
                     typeNameOf (*child).toRawUTF8(), child->getX(), child->getY(), child->getWidth(), child->getHeight(),
                     button != nullptr ? button->getButtonText().toRawUTF8() : "",
                     tip.isNotEmpty() ? tip.toRawUTF8() : "NO HELP TEXT");
        // Controls are descended into as well, which is how a slider's parts meet the test against
        // their parent.
        auditTooltips (*child, depth + 1);
    }
}
} // namespace family
