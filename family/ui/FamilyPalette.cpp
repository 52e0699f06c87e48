/*
 * Fills in the colours and shadow strength of the two themes. Both are returned by value, so a
 * copy held elsewhere does not follow a theme switch. A colour added to the struct needs a value
 * in both functions: a juce::Colour left unset is transparent black.
 */
#include "FamilyPalette.h"

FamilyPalette FamilyPalette::light()
{
    FamilyPalette p;
    p.backgroundTop = juce::Colour (0xFFF8F4EC);
    p.backgroundBottom = juce::Colour (0xFFEEE9DF);
    p.panel = juce::Colour (0xFFFDFBF6);
    p.sheen = juce::Colours::transparentBlack;
    p.ink = juce::Colour (0xFF26231E);
    p.muted = juce::Colour (0xFF8F897E);
    p.divider = juce::Colour (0xFFE6E0D4);
    p.accent = juce::Colour (0xFFEF7D2D);
    p.warning = juce::Colour (0xFFD8444F);
    p.onAccent = juce::Colours::white;
    p.knob = juce::Colours::white;
    p.well = juce::Colour (0xFFEDE8DE);
    p.raised = juce::Colours::white;
    p.positive = juce::Colour (0xFF5F9A48);
    p.shadow = 1.0f;
    return p;
}

FamilyPalette FamilyPalette::dark()
{
    FamilyPalette p;
    p.backgroundTop = juce::Colour (0xFF1F1D1A);
    p.backgroundBottom = juce::Colour (0xFF151412);
    p.panel = juce::Colour (0xFF2A2724);
    // White at 15 of 255, about 6 percent; the light theme's sheen is fully transparent.
    p.sheen = juce::Colour (0x0FFFFFFF);
    p.ink = juce::Colour (0xFFEFECE6);
    p.muted = juce::Colour (0xFF958E83);
    p.divider = juce::Colour (0xFF3B3833);
    p.accent = juce::Colour (0xFFFF9447);
    p.warning = juce::Colour (0xFFFF6B7A);
    p.onAccent = juce::Colour (0xFF1F1005);
    p.knob = juce::Colour (0xFFF2F3F5);
    p.well = juce::Colour (0xFF1B1A17);
    p.raised = juce::Colour (0xFF403C36);
    p.positive = juce::Colour (0xFF86C065);
    // Multiplies each drawing's own shadow factor, before drawShadow's cap.
    p.shadow = 3.2f;
    return p;
}
