#pragma once

#include "HelpButton.h"
#include "ThemeButton.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/GrView.h"
#include "family/ui/HeaderSwitches.h"
#include "family/ui/HelpTooltipWindow.h"
#include "family/ui/HoldTracker.h"
#include "family/ui/PolledAttachment.h"
#include "family/ui/RestPace.h"
#include "family/ui/PixelImage.h"
#include "family/ui/SegmentedSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

class FetAudioProcessor;

/** The plug-in's panel (700 x 520): header, gain-reduction display, ratio switch and four knobs.
    The shell around it adds the meters and the I/O strip and scales the whole. */
class FetAudioProcessorEditor : public juce::Component, private juce::Timer
{
public:
    static constexpr int panelWidth = 700, panelHeight = 520;
    static constexpr int tickMs = 33;
    /** After a second without change the panel ticks at this interval: a change the host makes
        then shows at most this late. */
    static constexpr int restTickMs = 100;

    explicit FetAudioProcessorEditor (FetAudioProcessor&);
    ~FetAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    FetAudioProcessor& processor;
    family::DeltaControl deltaControl;
    family::SidechainControl sidechainControl;
    FamilyLookAndFeel lookAndFeel;
    family::HoverTips tips { *this };
    family::GrView grView;
    SegmentedControl ratioSwitch;
    juce::Slider attackKnob, releaseKnob, colourKnob, mixKnob;
    ThemeButton themeButton;
    HelpButton helpButton;
    // Polled on every tick: a host's automation never calls into the editor from its audio thread.
    std::unique_ptr<family::PolledSliderAttachment> attackAttachment, releaseAttachment, colourAttachment, mixAttachment;
    juce::Rectangle<int> screenArea, controlsArea, ratioArea, knobCells[4];
    family::HoldTracker holdTracker;
    /** Ticks without a new audio block after which the view stops showing gain reduction. */
    static constexpr int staleAfterTicks = 6;

    /** Audio counts as stopped until a block comes while the panel is open: an editor opened
        after the host stopped never shows the reduction of the last block. */
    int lastBlockCount = 0, staleTicks = staleAfterTicks;

    /** One 33 ms tick: theme, parameter values, audio watch, read-out choice, history
        hand-over, repaint. Returns whether anything shown changed. */
    bool tick();

private:
    /** The panel's own drawing (background, lettering, display panel, card), kept as an image
        and drawn again only for a new size, scale or theme: the view and the controls repaint
        over it many times a second. */
    void paintPanel (juce::Graphics&) const;
    family::PixelImage panelImage;
    bool panelImageDark = false;

    void timerCallback() override { pace.after (*this, tick()); }
    family::RestPace pace { tickMs, restTickMs };
    void chooseReadout();
    void applyTheme();
};

namespace family
{
/** A caption over a control: upper case, muted, Regular 10.5 with a little extra spacing. */
void drawCaption (juce::Graphics&, const FamilyLookAndFeel&, const juce::String& text, juce::Rectangle<int> area);
} // namespace family
