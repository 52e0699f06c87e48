#pragma once

#include "FamilyFont.h"
#include "FamilyPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The house look: a palette switched between the two themes, the colour IDs of the standard
    text boxes and labels, and the drawing of knobs, sliders and buttons. */
class FamilyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FamilyLookAndFeel();
    ~FamilyLookAndFeel() override;

    /** Switches palette and colour IDs; repaints nothing (the owner does). */
    void setDark (bool shouldBeDark);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    /** A `family::ValueBox` in the slider's text-box colours; its editor takes the palette's. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    FamilyPalette palette;
    bool dark = false;

protected:
    struct LinearLook
    {
        float inset, trackHalf, trackCorner, darkAlpha, lightAlpha, thumb, thumbShadowRadius, thumbShadowOffset, dot;
        bool stripOrigin;
    };
    void drawLinear (juce::Graphics&, int x, int y, int width, int height, float pos, juce::Slider&, const LinearLook&);
};

namespace family
{
/** The slimmer linear slider of the I/O strip. */
class StripLook : public FamilyLookAndFeel
{
public:
    ~StripLook() override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
};

/** A drop shadow of black at min(factor x the palette's shadow strength, 0.6) under a path. */
void drawShadow (juce::Graphics&, const juce::Path&, const FamilyPalette&, float factor, int radius, juce::Point<int> offset);
} // namespace family

/** The palette of the component's look-and-feel, or the light palette when the look is not ours. */
const FamilyPalette& familyPalette (const juce::Component&);
