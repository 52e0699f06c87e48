#pragma once

/** The plain value each parameter starts at, in its own units. The layout declares them and the
    audio thread falls back on them when a host hands it a value that is not a number. */
namespace defaults
{
constexpr float attackUs = 120.0f;
constexpr float releaseMs = 250.0f;
constexpr float ratioIndex = 0.0f;
constexpr float colourPercent = 30.0f;
constexpr float mixPercent = 100.0f;
constexpr float inGainDb = -6.0f;
constexpr float outGainDb = 0.0f;
constexpr float scFilterHz = 20.0f;
} // namespace defaults
