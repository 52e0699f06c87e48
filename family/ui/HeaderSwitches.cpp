/*
 * Draws two header controls by hand and lets the mouse edit plug-in parameters through them.
 * Presses and drags write to a polled attachment, whose callback does no more than ask for a
 * repaint; painting then reads the value back from the parameter, so no second copy of a switch's
 * state can drift from it. The sidechain group also keeps a lit or dim state, taken from a
 * function its owner supplies and smoothed over several timer readings.
 */
#include "HeaderSwitches.h"
#include "FamilyLookAndFeel.h"

namespace family
{
namespace
{
// These boxes serve both as click targets and as places to draw. The outlines in paint() repeat
// them as plain numbers, inset by 0.75 on each side (86 becomes 86.75, and 76 wide becomes 74.5),
// so a box that moves needs its outline moved too.
const juce::Rectangle<float> frequencyBox (86.0f, 3.0f, 76.0f, 22.0f);
const juce::Rectangle<float> listenSwitch (166.0f, 3.0f, 62.0f, 22.0f);
constexpr float filterOffBelowHz = 21.0f;
constexpr float offHz = 20.0f;

bool isOn (const juce::RangedAudioParameter* p) { return p != nullptr && p->getValue() > 0.5f; }

// The id must exist in the state: the attachments need a reference, and the assertion checks it in
// debug builds only.
juce::RangedAudioParameter& parameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* p = state.getParameter (id);
    jassert (p != nullptr);
    return *p;
}
} // namespace

SidechainControl::SidechainControl (juce::AudioProcessorValueTreeState& state, std::function<bool()> active)
    : hasSidechain (std::move (active)),
      filterParam (state.getParameter ("scFilter")),
      listenParam (state.getParameter ("scListen")),
      filterAttachment (parameter (state, "scFilter"), [this] (float) { repaint(); }),
      listenAttachment (parameter (state, "scListen"), [this] (float) { repaint(); })
{
    filterAttachment.sendInitialUpdate();
    listenAttachment.sendInitialUpdate();
    // `active` has been moved from by now, so the reading goes through the member. An empty
    // function counts as inactive.
    shownActive = hasSidechain ? hasSidechain() : false;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Sidechain: choose a track in the Side Chain menu in the plug-in's header and the compressor listens to it instead of its own, so that track decides when the gain comes down. HP takes the low end out of the sidechain (drag it up and down) and Listen plays the sidechain, to set HP by ear. Neither changes the track itself.");
}

SidechainControl::~SidechainControl() = default;

bool SidechainControl::poll()
{
    // Both are polled before the results are combined; `filter || listenAttachment.poll()` would
    // skip the second whenever the first had changed.
    const bool filter = filterAttachment.poll();
    const bool listen = listenAttachment.poll();
    return filter || listen;
}

bool SidechainControl::refreshActivity()
{
    const bool active = hasSidechain ? hasSidechain() : false;
    // With a limit of 3, a lit control stays lit through inactive readings 1 and 2 and dims on the
    // third; one active reading restarts the count. Requiring `shownActive` keeps a dim control
    // from lighting up on a low count alone.
    inactiveReadings = active ? 0 : inactiveReadings + 1;
    const bool show = active || (shownActive && inactiveReadings < dimAfterTicks);
    if (show == shownActive)
        return false;
    shownActive = show;
    repaint();
    return true;
}

juce::String SidechainControl::frequencyText (float hz)
{
    return hz < filterOffBelowHz ? juce::String ("HP  off") : "HP  " + juce::String (juce::roundToInt (hz)) + " Hz";
}

void SidechainControl::mouseDown (const juce::MouseEvent& e)
{
    if (listenSwitch.contains (e.position))
        listenAttachment.setValueAsCompleteGesture (isOn (listenParam) ? 0.0f : 1.0f);
    else if (frequencyBox.contains (e.position))
    {
        dragging = true;
        dragStartY = e.y;
        dragStartValue = filterParam->getValue();
        filterAttachment.beginGesture();
    }
}

void SidechainControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Up is positive, as y grows downwards: from 0.25, a drag of 30 pixels up adds 30 / 120 and
    // gives 0.5. Measuring from the press rather than the last event keeps rounding and clamping
    // from building up.
    const float v = juce::jlimit (0.0f, 1.0f, (float) (dragStartY - e.y) / dragPixelsForFullRange + dragStartValue);
    filterAttachment.setValueAsPartOfGesture (filterParam->convertFrom0to1 (v));
}

void SidechainControl::mouseUp (const juce::MouseEvent&)
{
    // A press on the listen switch opens no gesture here, so only a drag has one to end.
    if (dragging)
        filterAttachment.endGesture();
    dragging = false;
}

void SidechainControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (frequencyBox.contains (e.position))
        filterAttachment.setValueAsCompleteGesture (offHz);
}

void SidechainControl::paint (juce::Graphics& g)
{
    const auto& p = familyPalette (*this);
    const bool active = shownActive;
    const float f = filterParam->convertFrom0to1 (filterParam->getValue());

    g.setColour (p.muted.withAlpha ((juce::uint8) (active ? 0x8C : 0x4C)));
    g.drawRoundedRectangle ({ 0.75f, 0.75f, 230.5f, 26.5f }, 13.25f, 1.0f);

    g.setColour (active ? p.ink : p.muted);
    g.setFont (familyFont (9.5f, false).withExtraKerningFactor (0.14f));
    g.drawText ("SIDECHAIN", juce::Rectangle<int> (14, 0, 70, 28), juce::Justification::centredLeft, true);

    g.setColour (p.muted);
    g.drawRoundedRectangle ({ 86.75f, 3.75f, 74.5f, 20.5f }, 11.0f, 1.2f);
    g.setColour (active && f >= filterOffBelowHz ? p.ink : p.muted);
    g.setFont (familyFont (11.5f, false));
    g.drawText (frequencyText (f), frequencyBox, juce::Justification::centred, true);

    juce::Colour text;
    // Listen that is on while the sidechain is inactive is drawn as an outline, just like off.
    if (active && isOn (listenParam))
    {
        g.setColour (p.accent);
        g.fillRoundedRectangle (listenSwitch, 11.0f);
        text = p.onAccent;
    }
    else
    {
        g.setColour (p.muted);
        g.drawRoundedRectangle ({ 166.75f, 3.75f, 60.5f, 20.5f }, 11.0f, 1.2f);
        text = active ? p.ink : p.muted;
    }
    g.setColour (text);
    g.drawText ("LISTEN", listenSwitch, juce::Justification::centred, true);
}

DeltaControl::DeltaControl (juce::AudioProcessorValueTreeState& state)
    : deltaParam (state.getParameter ("delta")),
      attachment (parameter (state, "delta"), [this] (float) { repaint(); })
{
    attachment.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Delta: hear only what the compressor is taking off (the sound that comes in minus the sound that goes out), to check that it is working on the right thing.");
}

DeltaControl::~DeltaControl() = default;

void DeltaControl::mouseDown (const juce::MouseEvent&)
{
    attachment.setValueAsCompleteGesture (isOn (deltaParam) ? 0.0f : 1.0f);
}

void DeltaControl::paint (juce::Graphics& g)
{
    const auto& p = familyPalette (*this);
    // Leaves 3 pixels above and below, so a height of 28 gives a pill of 22 with a radius of 11;
    // the limit keeps a very small component from giving a negative height.
    const float h = std::max ((float) getHeight() - 6.0f, 0.0f);
    if (isOn (deltaParam))
    {
        g.setColour (p.accent);
        g.fillRoundedRectangle ({ 0.0f, 3.0f, 62.0f, h }, h / 2.0f);
        g.setColour (p.onAccent);
    }
    else
    {
        g.setColour (p.muted);
        g.drawRoundedRectangle ({ 0.75f, 3.75f, 60.5f, std::max (h - 1.5f, 0.0f) }, h / 2.0f, 1.2f);
        g.setColour (p.ink);
    }
    g.setFont (familyFont (11.5f, false));
    g.drawText ("DELTA", juce::Rectangle<int> (0, 3, 62, juce::roundToInt (h)), juce::Justification::centred, true);
}
} // namespace family
