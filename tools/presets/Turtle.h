#pragma once

// Literals of the Turtle the preset writer puts into the LV2 bundle's description files.

#include <juce_core/juce_core.h>

namespace turtle
{
/** A string literal, its backslashes and quotes escaped. */
inline juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** A decimal literal, which hosts read as a float (a bare "300" is an integer). */
inline juce::String decimal (float value)
{
    const juce::String text (value);
    return text.containsAnyOf (".e") ? text : text + ".0";
}
} // namespace turtle
