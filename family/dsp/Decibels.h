#pragma once

#include <atomic>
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

/** gainFromDb of the last value asked for, worked out again only when the value changes: a
    parameter in dB is read every block and moves only now and then. */
class GainOfDb
{
public:
    float operator() (float db) noexcept
    {
        if (! (db == lastDb))
        {
            lastDb = db;
            gain = gainFromDb (db);
        }
        return gain;
    }

private:
    float lastDb = 0.0f, gain = 1.0f;
};

/** A parameter's plain value; `absent` when the pointer is null, `notFinite` when a host has set
    the value to something that is not a number. */
template <typename AtomicFloat>
inline float parameterOr (const AtomicFloat* value, float absent, float notFinite) noexcept
{
    if (value == nullptr)
        return absent;
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : notFinite;
}

/** A parameter's plain value, or `absent` when the pointer is null or the value is not finite. */
template <typename AtomicFloat>
inline float parameterOr (const AtomicFloat* value, float absent) noexcept
{
    return parameterOr (value, absent, absent);
}

/** The gain of an optional parameter value in dB: an absent parameter means unity, a value that
    is not finite means the parameter's default. */
template <typename AtomicFloat>
inline float gainFromDbParameter (const AtomicFloat* value, float defaultDb) noexcept
{
    return gainFromDb (parameterOr (value, 0.0f, defaultDb));
}

/** A switch parameter is on above 0.5; an absent one is off. */
template <typename AtomicFloat>
inline bool switchIsOn (const AtomicFloat* value) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) > 0.5f;
}
} // namespace family
