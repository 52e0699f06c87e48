#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The unit a parameter's plain value is counted in. */
enum class ValueUnit
{
    microseconds,
    milliseconds,
    decibels,
    percent,
    hertz
};

/** Reads what a user types into a value box ("1.1 s", "1100 ms", "120 µs", "+3 dB", "30 %",
    "1 kHz", "off") as a plain value in `unit`. A bare number is already in `unit`; a time may be
    typed in any of us, ms and s, a frequency in Hz or kHz. Empty when the text is not a value
    of that kind. Nothing is clamped here. */
std::optional<float> parseTypedValue (const juce::String& text, ValueUnit unit);
