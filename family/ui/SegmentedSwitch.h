#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PolledAttachment.h"

/** A row of labelled segments of which one is selected. The release point of a click picks. */
class SegmentedSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SegmentedSwitch (juce::StringArray labels);
    ~SegmentedSwitch() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The segment a pick chose (the base selects it and tells `onPick`). */
    virtual void userPicked (int index);

    /** The segment under x: the full width divided into equal parts, gaps included. */
    int segmentAt (int x) const noexcept;

    std::function<void (int)> onPick;
    juce::StringArray labels;
    int selected = 0;
    int hovered = -1;
    bool separated = false;

protected:
    int clampToSegments (int index) const noexcept;
};

/** A segmented switch bound to a choice parameter: a pick is one complete host gesture, and the
    parameter's value, from wherever it comes, moves the selection at the owner's next `poll`. */
class SegmentedControl : public SegmentedSwitch
{
public:
    SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::StringArray labels);
    void userPicked (int index) override;
    bool poll() { return attachment.poll(); }

    family::PolledAttachment attachment;
};
