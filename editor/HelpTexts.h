/*
 * Holds the wording of the panel's tooltips as string literals, so plain pointers to them stay
 * valid for the whole run. The editor takes the four knob texts through its setup table and sets
 * those for the ratio switch and the display directly.
 */
#pragma once

// What each control of the panel says about itself in the pop-up help.
namespace help
{
// The microseconds named here match the unit the knob itself shows.
constexpr const char* attack = "How fast the compressor grabs a loud sound. Very fast (20 microseconds) takes the very front off a drum hit, which is the bite of this kind of compressor; slower (a few hundred) lets the front of each hit through and keeps the punch.";
constexpr const char* release = "How fast it lets go. Fast is lively and can pump; slow is smooth. After hard work it takes up to three times longer to let go.";
constexpr const char* colour = "A little saturation after the compressor, more of it the harder the compressor is working. At 0 it is only the compressor.";
constexpr const char* mix = "How much of the compressed sound is blended with the original. Below 100 % is parallel compression: the body comes up while the original's punch stays.";
// "All" must stay the same word as the switch's last label. Shown text spells "color", while the
// identifiers use "colour".
constexpr const char* ratio = "How firmly the compressor holds the sound once it is over the threshold: 4 to 1 is gentle, 20 to 1 is close to a limiter. All is every button at once: much firmer, a little faster, and more color. The threshold is fixed: push the sound into it with the In slider along the bottom.";
constexpr const char* grView = "What the compressor is doing, over the last few seconds. Grey: the level coming in. The line: the level going out. The orange bars hanging from the top are the gain being taken off, and the number on the right is the amount now. The compressor's threshold is fixed; the In slider along the bottom pushes the sound into it.";
} // namespace help
