#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace family
{
/** Asks a component for a repaint only when what it would show now differs from what the last
    repaint it asked for was to show, so that a timer can tick without drawing while nothing
    changes. `Shown` holds what a paint shows, in the steps it can show it. */
template <typename Shown>
struct RepaintOnChange
{
    /** Repaints `area` of `component` (all of it when the area is empty) if `now` differs from
        what was last asked for; returns whether it asked. */
    bool operator() (juce::Component& component, const Shown& now, juce::Rectangle<int> area = {})
    {
        if (drawn.has_value() && *drawn == now)
            return false;
        drawn = now;
        ++asked;
        if (area.isEmpty())
            component.repaint();
        else
            component.repaint (area);
        return true;
    }

    std::optional<Shown> drawn;
    int asked = 0; // repaints asked for, for tests
};
} // namespace family
