/*
 * Switches the shared help setting and draws its state. A click writes the setting, then goes
 * through refresh(), the same path the panel's tick uses, so shownOn changes in one place after
 * construction.
 */
#include "HelpButton.h"
#include "family/prefs/Preferences.h"
#include "family/ui/FamilyLookAndFeel.h"

HelpButton::HelpButton() : juce::Button ("help")
{
    setTooltip ("Pop-up help: on or off");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    shownOn = family::helpOn();
    onClick = [this] {
        // Toggled from the file as it is now, not from a value read up to half a second ago.
        family::forgetHelpSetting();
        // The cached value is dropped again after writing, so refresh() reads the new setting and
        // the mark changes with the click.
        family::writeSharedSetting (family::keys::help, ! family::helpOn());
        family::forgetHelpSetting();
        refresh();
    };
}

bool HelpButton::refresh()
{
    const bool on = family::helpOn();
    if (on == shownOn)
        return false;
    // Stored before returning, so a change is reported once and the next tick finds nothing new.
    shownOn = on;
    repaint();
    return true;
}

void HelpButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    constexpr float icon = 18.0f;
    const juce::Rectangle<float> square ((float) (getWidth() - 18) / 2.0f, (float) (getHeight() - 18) / 2.0f, icon, icon);
    juce::Colour mark;
    if (shownOn)
    {
        g.setColour (p.accent);
        g.fillEllipse (square);
        mark = p.onAccent;
    }
    else
    {
        mark = highlighted || down ? p.ink : p.muted;
        g.setColour (mark);
        // Inset by half the stroke width, which keeps the ring within the 18-pixel square.
        g.drawEllipse (square.reduced (0.75f), 1.5f);
    }
    g.setColour (mark);
    g.setFont (familyFont (13.0f, false));
    g.drawText ("?", square.toNearestInt(), juce::Justification::centred, true);
}
