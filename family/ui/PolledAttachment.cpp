/*
 * Moves values between a parameter and a control by comparison rather than notification.
 * sendInitialUpdate is where the shown value is recorded and handed to the control: poll calls it
 * when the parameter has moved, and setIfChanged calls it after a user's change, so that the next
 * poll does not report that change again. The slider and button classes listen to their control
 * and set ignoreCallbacks while they write to it, which stops a shown value from going back to the
 * host as an edit.
 */
#include "PolledAttachment.h"

namespace family
{
PolledAttachment::PolledAttachment (juce::RangedAudioParameter& p, std::function<void (float)> callback)
    : parameter (p), onChange (std::move (callback))
{
}

void PolledAttachment::sendInitialUpdate()
{
    // Read once and converted from that copy, so the control and `shown` agree; if the host moves
    // the parameter meanwhile, the next poll sees the difference.
    shown = parameter.getValue();
    if (onChange != nullptr)
        onChange (parameter.convertFrom0to1 (shown));
}

bool PolledAttachment::poll()
{
    if (parameter.getValue() == shown)
        return false;
    sendInitialUpdate();
    return true;
}

void PolledAttachment::setValueAsCompleteGesture (float plainValue) { setIfChanged (plainValue, true); }

void PolledAttachment::beginGesture() { parameter.beginChangeGesture(); }

void PolledAttachment::setValueAsPartOfGesture (float plainValue) { setIfChanged (plainValue, false); }

void PolledAttachment::endGesture() { parameter.endChangeGesture(); }

void PolledAttachment::setIfChanged (float plainValue, bool asGesture)
{
    const float normalised = parameter.convertTo0to1 (plainValue);
    // Setting the value the parameter already has sends the host neither a gesture nor a change.
    if (parameter.getValue() == normalised)
        return;
    // Only a complete gesture brackets the change here; during a drag, beginGesture and endGesture
    // have to surround the calls.
    if (asGesture)
        parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    if (asGesture)
        parameter.endChangeGesture();
    // The control shows at once the value the parameter took (a choice or a switch rounds it),
    // as the framework's attachments do for a change made on the message thread.
    sendInitialUpdate();
}

//==============================================================================
PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : slider (s), attachment (p, [this] (float v) { setValue (v); })
{
    // getValueForText answers in 0 to 1, while the slider works in plain values. Both text
    // functions hold a reference to the parameter and stay on the slider after this object is
    // gone, so the parameter must outlive their use.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The parameter's own mapping, skew and interval, over whatever range the slider is given.
    const auto range = p.getNormalisableRange();
    const auto within = [range] (double start, double end) {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [within] (double start, double end, double normalised) { return (double) within (start, end).convertFrom0to1 ((float) normalised); },
        [within] (double start, double end, double value) { return (double) within (start, end).convertTo0to1 ((float) value); },
        [within] (double start, double end, double value) { return (double) within (start, end).snapToLegalValue ((float) value); }
    };
    // The constructor that takes functions leaves these three at their defaults, so they are
    // copied over separately.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The listener is added last, so nothing the set-up does to the slider is taken for a user's
    // edit.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment() { slider.removeListener (this); }

void PolledSliderAttachment::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    slider.setValue (plainValue, juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : button (b), attachment (p, [this] (float v) { setValue (v); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment() { button.removeListener (this); }

void PolledButtonAttachment::setValue (float plainValue)
{
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    // Changing the state with a notification also calls buttonClicked, where the flag keeps it
    // from becoming a gesture.
    button.setToggleState (plainValue >= 0.5f, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}

juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (auto* p = state.getParameter (id))
        return *p;
    throw std::invalid_argument ("no parameter " + id.toStdString());
}
} // namespace family
