#include "processor/TypedValue.h"

namespace
{
/** The lowest setting of the sidechain filter, which the box shows as "off". */
constexpr float filterOffHz = 20.0f;

struct Suffix
{
    const char* text;
    float scale;   // plain units per typed unit
};

/** The suffixes a unit accepts besides none, with what one typed unit is worth in it. */
std::initializer_list<Suffix> suffixesFor (ValueUnit unit)
{
    static const std::initializer_list<Suffix> us = { { "us", 1.0f }, { "usec", 1.0f }, { "ms", 1.0e3f }, { "msec", 1.0e3f }, { "s", 1.0e6f }, { "sec", 1.0e6f } };
    static const std::initializer_list<Suffix> ms = { { "us", 1.0e-3f }, { "usec", 1.0e-3f }, { "ms", 1.0f }, { "msec", 1.0f }, { "s", 1.0e3f }, { "sec", 1.0e3f } };
    static const std::initializer_list<Suffix> db = { { "db", 1.0f } };
    static const std::initializer_list<Suffix> percent = { { "%", 1.0f } };
    static const std::initializer_list<Suffix> hz = { { "hz", 1.0f }, { "khz", 1.0e3f }, { "k", 1.0e3f } };

    switch (unit)
    {
        case ValueUnit::microseconds: return us;
        case ValueUnit::milliseconds: return ms;
        case ValueUnit::decibels: return db;
        case ValueUnit::percent: return percent;
        case ValueUnit::hertz: return hz;
    }
    return {};
}

/** The leading number of `s` (sign, digits, one decimal point or comma); its length in `used`. */
std::optional<double> leadingNumber (const juce::String& s, int& used)
{
    int i = 0;
    const int n = s.length();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    double value = 0.0, scale = 1.0;
    bool digits = false, point = false;
    for (; i < n; ++i)
    {
        const auto c = s[i];
        if (c >= '0' && c <= '9')
        {
            digits = true;
            if (point)
                value += (scale *= 0.1) * (c - '0');
            else
                value = value * 10.0 + (c - '0');
        }
        else if ((c == '.' || c == ',') && ! point)
            point = true;
        else
            break;
    }

    used = i;
    if (! digits)
        return std::nullopt;
    return negative ? -value : value;
}
} // namespace

std::optional<float> parseTypedValue (const juce::String& text, ValueUnit unit)
{
    // Case, spaces and the micro sign in either of its code points do not matter.
    auto s = text.toLowerCase().removeCharacters (" \t\r\n")
                 .replace (juce::CharPointer_UTF8 ("\xc2\xb5"), "u")
                 .replace (juce::CharPointer_UTF8 ("\xce\xbc"), "u");

    if (unit == ValueUnit::hertz && s == "off")
        return filterOffHz;

    int used = 0;
    const auto number = leadingNumber (s, used);
    if (! number.has_value())
        return std::nullopt;

    const auto suffix = s.substring (used);
    if (suffix.isEmpty())
        return (float) *number;

    for (const auto& known : suffixesFor (unit))
        if (suffix == known.text)
            return (float) (*number * known.scale);

    return std::nullopt;
}
