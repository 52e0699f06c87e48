#pragma once

// Every door a value comes through ends in a parameter's setValue: a VST3 host's parameter
// changes and its edit controller, an LV2 host's patch:Set, the parameter tree restoring a state,
// the editor's attachments. The framework's parameter classes store whatever arrives, NaN
// included, and a NaN stored there reaches the engine, the saved state and the editor, whose
// attachments never see it equal to what they show and set their controls again and again.
//
// These keep the value in a store of their own instead: a value that is not a number is no
// setting and the one before stands; infinities clamp to the ends of the range, as every value
// beyond them does. What is stored and read back is what the framework's class would store and
// read back for a finite value, so sessions and renders are unchanged.
//
// The framework's own store keeps the default. Its non-virtual readers are hidden here
// (get(), getIndex()); nothing of ours reads it through the framework's class.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

template <typename Base>
class FiniteParameter : public Base
{
    // A switch stores the normalised value as it came; the others store the plain value snapped
    // to their range and read it back normalised.
    static constexpr bool storesNormalised = std::is_same_v<Base, juce::AudioParameterBool>;

public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args) : Base (std::forward<Args> (args)...), stored (initialValue())
    {
    }

    /** The plain value (for a switch, 0 or 1 as it is read: above 0.5 is on). */
    float get() const noexcept
    {
        const float value = stored.load (std::memory_order_relaxed);
        if constexpr (storesNormalised)
            return value >= 0.5f ? 1.0f : 0.0f;
        else
            return value;
    }

    int getIndex() const noexcept { return juce::roundToInt (get()); }

private:
    float getValue() const override
    {
        const float value = stored.load (std::memory_order_relaxed);
        if constexpr (storesNormalised)
            return value;
        else
            return this->convertTo0to1 (value);
    }

    void setValue (float normalised) override
    {
        if (std::isnan (normalised))
            return;
        const float clamped = juce::jlimit (0.0f, 1.0f, normalised);
        if constexpr (storesNormalised)
            stored.store (clamped, std::memory_order_relaxed);
        else
            stored.store (this->convertFrom0to1 (clamped), std::memory_order_relaxed);
    }

    float initialValue() const
    {
        if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
            return (float) Base::getIndex();
        else if constexpr (storesNormalised)
            return Base::get() ? 1.0f : 0.0f;
        else
            return Base::get();
    }

    std::atomic<float> stored;
};

using FiniteSwitchParameter = FiniteParameter<juce::AudioParameterBool>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice>;
