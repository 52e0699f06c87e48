#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colours of one theme. Callers replace a colour's alpha (`accent` at 0x8C) with
    juce::Colour::withAlpha ((juce::uint8) 0x8C). */
struct FamilyPalette
{
    juce::Colour backgroundTop, backgroundBottom, panel, sheen, ink, muted, divider, accent, warning,
                 onAccent, knob, well, raised, positive;
    float shadow = 1.0f;

    static FamilyPalette light();
    static FamilyPalette dark();
};
