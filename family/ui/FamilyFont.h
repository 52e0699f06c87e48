#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one font factory of the panels: "Helvetica Neue" Light or Regular at the given height.
    Where that face is not installed (Linux), an embedded face of the same build stands in, so
    the panel looks the same on every machine. The one place that knows the framework's font API. */
juce::Font familyFont (float height, bool light);
