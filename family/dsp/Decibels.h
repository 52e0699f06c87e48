#pragma once

#include <cmath>

namespace family
{
/** Gains at or below this level are treated as silence. */
constexpr float minusInfinityDb = -100.0f;

/** dB to linear gain in single precision; 0 at or below -100 dB. */
inline float gainFromDb (float db) noexcept
{
    return db > minusInfinityDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

/** The gain of an optional parameter value in dB: an absent parameter means unity. */
template <typename AtomicFloat>
inline float gainFromDbParameter (const AtomicFloat* value) noexcept
{
    return value != nullptr ? gainFromDb (value->load (std::memory_order_relaxed)) : 1.0f;
}

/** A switch parameter is on above 0.5; an absent one is off. */
template <typename AtomicFloat>
inline bool switchIsOn (const AtomicFloat* value) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}
} // namespace family
