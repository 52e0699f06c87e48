#pragma once

#include <array>
#include <cstdio>
#include <string>

/** The factory presets: starting points a producer reaches for, with every parameter's plain
    value in its own units (microseconds, milliseconds, the ratio button's index 0..4 for
    4, 8, 12, 20 and All, percent, decibels, hertz, and 0 or 1 for the switches). A build step
    turns this table into VST3 preset files and LV2 presets; the processor itself keeps its one
    program. */
struct FactoryPreset
{
    const char* name;
    const char* purpose;
    float attack, release, ratio, colour, mix, inGain, outGain, gainMatch, bypass, scFilter, scListen, delta;

    /** The values in host order, paired with `presetParameterIds`. */
    std::array<float, 12> values() const noexcept
    {
        return { attack, release, ratio, colour, mix, inGain, outGain, gainMatch, bypass, scFilter, scListen, delta };
    }
};

constexpr const char* presetParameterIds[12] = { "attack", "release", "ratio", "colour", "mix", "inGain",
                                                 "outGain", "gainMatch", "bypass", "scFilter", "scListen", "delta" };

/** Parameter `index` of a preset as "ID=VALUE" in the words the host tool takes: the ratio's
    button label, "on" or "off" for a switch, else the plain number. */
inline std::string presetSetting (const FactoryPreset& preset, size_t index)
{
    static constexpr const char* ratioLabels[] = { "4", "8", "12", "20", "All" };
    const std::string id = presetParameterIds[index];
    const float value = preset.values()[index];
    if (id == "ratio")
        return id + "=" + ratioLabels[(int) value];
    if (id == "gainMatch" || id == "bypass" || id == "scListen" || id == "delta")
        return id + (value > 0.5f ? "=on" : "=off");
    char number[32];
    std::snprintf (number, sizeof (number), "%g", (double) value);
    return id + "=" + number;
}

// clang-format off
constexpr FactoryPreset factoryPresets[] = {
    //  name                 purpose                                                                                   atk   rel  ratio col  mix   in   out match byp  HP  lis del
    { "Drum Bus Glue",       "Holds a drum bus together: a few dB of reduction, slow enough to keep the hits' front.", 300,  150, 0,    25, 100, -2.0, 0.0, 1, 0,   20, 0, 0 },
    { "Drum Smash",          "Every button in: the whole kit pumps and breathes, for drums that explode.",             120,  100, 4,    60, 100,  2.0, 0.0, 1, 0,   20, 0, 0 },
    { "Room Mics",           "Brings the room up between the hits and lets it bloom, colour to taste.",               20,  250, 4,    50, 100,  4.0, 0.0, 1, 0,   20, 0, 0 },
    { "Parallel Drums",      "Smashed drums blended under the untouched ones: body and sustain, punch kept.",          20,   80, 4,    40,  40,  6.0, 0.0, 0, 0,   20, 0, 0 },
    { "Kick and Snare Bite", "A fast attack that catches the front of each hit and makes it snap.",                     20,  120, 1,    30, 100,  0.0, 0.0, 1, 0,   20, 0, 0 },
    { "Vocal Leveller",      "Evens out a vocal's loud and quiet words without drawing attention to itself.",          300,  400, 0,    20, 100, -2.0, 0.0, 1, 0,   20, 0, 0 },
    { "Vocal Aggressive",    "Pins a vocal to the front of a dense mix with bite and grit.",                            80,  120, 2,    55, 100,  4.0, 0.0, 1, 0,   20, 0, 0 },
    { "Bass Even",           "Every note of a bass line at the same weight, with a little warmth.",                    400,  300, 1,    35, 100,  0.0, 0.0, 1, 0,   20, 0, 0 },
    { "Bass Under Kick",     "Route the kick to the sidechain: the bass ducks on every kick and comes straight back.",  80,  150, 1,    10, 100,  0.0, 0.0, 0, 0,   60, 0, 0 },
    { "Acoustic Guitar",     "Smooths strumming and picking peaks and keeps the strings' air.",                        500,  300, 0,    15, 100, -4.0, 0.0, 1, 0,   20, 0, 0 },
    { "Mix Bus Gentle",      "A dB or two on the whole mix, slow attack and release, barely any colour.",              800,  600, 0,    10, 100, -8.0, 0.0, 1, 0,   20, 0, 0 },
    { "De-Harsh",            "Fast and clean: takes the edge off spiky peaks with no added colour.",                    60,   80, 0,     0, 100, -4.0, 0.0, 1, 0,   20, 0, 0 },
};
// clang-format on
