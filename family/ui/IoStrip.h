#pragma once

#include "FamilyLookAndFeel.h"
#include "PolledAttachment.h"
#include "RepaintOnChange.h"
#include "RestPace.h"
#include "family/dsp/IoHost.h"

namespace family
{
/** The bypass switch: a red pill while engaged. */
class BypassToggle : public juce::ToggleButton
{
public:
    BypassToggle();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** The strip below the panel: In knob, gain match with its correction read-out, bypass, Out knob. */
class IoStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int height = 78;
    static constexpr int timerMs = 125;
    /** The tick after a second without change: a value the host changes then shows at most
        this late. */
    static constexpr int restTimerMs = 500;

    class MatchButton : public juce::ToggleButton
    {
    public:
        MatchButton();
        ~MatchButton() override;
    };

    explicit IoStrip (IoHost& host);
    ~IoStrip() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One timer tick: the theme, the parameter values, and the gain-match correction when its
        text changed. Returns whether anything shown changed. */
    bool tick();

    /** The correction as shown: "+2.5 dB", or with the minus sign U+2212 below 0. */
    static juce::String correctionText (float db);

    IoHost& host;
    StripLook look;
    juce::Slider inKnob, outKnob;
    MatchButton match;
    BypassToggle bypassToggle;
    juce::Rectangle<int> matchArea;
    /** The correction's text: the timer repaints it only when it changes. */
    RepaintOnChange<juce::String> matchRepaints;
    // Polled on every tick: a host's automation never calls into the strip from its audio thread.
    std::unique_ptr<PolledSliderAttachment> inAttachment, outAttachment;
    std::unique_ptr<PolledButtonAttachment> matchAttachment, bypassAttachment;

private:
    void timerCallback() override { pace.after (*this, tick()); }
    RestPace pace { timerMs, restTimerMs };
};
} // namespace family
