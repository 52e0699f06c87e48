#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace family
{
/** Binds a control to a parameter without listening to it. A host may change a parameter on its
    audio thread in every block; a listener would then be called there, and the framework's
    attachments post a message from it (a lock, a heap allocation and a system call each time).
    This one is never called by the parameter: the control's owner calls `poll` from its timer
    tick on the message thread, which compares the value with the one last shown. What the user
    does goes to the host as the framework's attachments send it, one gesture per action. */
class PolledAttachment
{
public:
    /** `onChange` receives the plain value, on the message thread, from `poll` and
        `sendInitialUpdate` only. */
    PolledAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onChange);

    /** Tells `onChange` the parameter's value now. */
    void sendInitialUpdate();
    /** Tells `onChange` of a value that changed since it was last told or set from here;
        returns whether there was one. */
    bool poll();

    void setValueAsCompleteGesture (float plainValue);
    void beginGesture();
    void setValueAsPartOfGesture (float plainValue);
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void setIfChanged (float plainValue, bool asGesture);

    std::function<void (float)> onChange;
    float shown = -1.0f;   // the normalised value last shown or set; -1: nothing yet
};

/** A slider bound to a parameter through a `PolledAttachment`: the slider takes the parameter's
    range, text and default; a drag is one gesture. The owner calls `poll` from its timer. */
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~PolledSliderAttachment() override;

    bool poll() { return attachment.poll(); }

private:
    void setValue (float plainValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    PolledAttachment attachment;
    bool ignoreCallbacks = false;
};

/** A toggle button bound to a switch parameter through a `PolledAttachment`: each click is one
    complete gesture. The owner calls `poll` from its timer. */
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PolledButtonAttachment() override;

    bool poll() { return attachment.poll(); }

private:
    void setValue (float plainValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    PolledAttachment attachment;
    bool ignoreCallbacks = false;
};

/** The parameter of `state` with this ID; throws if there is none, since a control bound to
    nothing is a programming error. */
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id);
} // namespace family
