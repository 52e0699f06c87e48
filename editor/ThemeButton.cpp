/*
 * Sets up and draws the theme switch. It holds no theme itself: the panel assigns the click
 * action, and the colours come from the current palette.
 */
#include "ThemeButton.h"
#include "family/ui/FamilyLookAndFeel.h"

ThemeButton::ThemeButton() : juce::Button ("theme")
{
    setTooltip ("Switch light / dark");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void ThemeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = familyPalette (*this);
    constexpr float icon = 16.0f;
    const juce::Rectangle<float> square ((float) (getWidth() - 16) / 2.0f, (float) (getHeight() - 16) / 2.0f, icon, icon);
    g.setColour (highlighted || down ? p.ink : p.muted);
    g.drawEllipse (square.reduced (0.75f), 1.5f);
    juce::Path half;
    const auto inner = square.reduced (2.5f);
    // Angles run clockwise from the top, so 0 to pi fills the right half.
    half.addPieSegment (inner, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}
