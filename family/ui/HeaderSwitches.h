#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PolledAttachment.h"

namespace family
{
/** The sidechain group in the header: caption, a high-pass frequency box dragged up and down,
    and a listen switch; dim while no sidechain drives the compressor. */
class SidechainControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr float dragPixelsForFullRange = 120.0f;

    SidechainControl (juce::AudioProcessorValueTreeState& state, std::function<bool()> hasSidechain);
    ~SidechainControl() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** "HP  off" at 20 Hz and below 21, else "HP  <f> Hz". */
    static juce::String frequencyText (float hz);

    /** Follows whether the sidechain keys the compressor; the owner calls it on its timer.
        Lights at once and dims only after `dimAfterTicks` readings in a row say inactive, since
        the audio thread clears the flag for a moment at the start of every block. Repaints only
        when what is shown changes, and returns whether it did. */
    bool refreshActivity();
    bool showsActive() const noexcept { return shownActive; }

    static constexpr int dimAfterTicks = 3;

    std::function<bool()> hasSidechain;
    juce::RangedAudioParameter* filterParam = nullptr;
    juce::RangedAudioParameter* listenParam = nullptr;
    /** Shows parameter changes made elsewhere; the owner calls it on its timer. Returns whether
        there were any. */
    bool poll();

    PolledAttachment filterAttachment;
    PolledAttachment listenAttachment;
    bool dragging = false;
    int dragStartY = 0;
    float dragStartValue = 0.0f;

private:
    bool shownActive = false;
    int inactiveReadings = 0;
};

/** The DELTA switch in the header: each press toggles delta listening. */
class DeltaControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit DeltaControl (juce::AudioProcessorValueTreeState& state);
    ~DeltaControl() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Shows parameter changes made elsewhere; the owner calls it on its timer. */
    bool poll() { return attachment.poll(); }

    juce::RangedAudioParameter* deltaParam = nullptr;
    PolledAttachment attachment;
};
} // namespace family
