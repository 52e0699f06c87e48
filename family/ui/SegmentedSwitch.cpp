/*
 * Draws a row of labelled segments and turns a mouse release into a pick. Pointer positions become
 * indices in segmentAt, and a pick goes through the virtual userPicked, which is where the plain
 * switch and the parameter-bound one part ways: the first selects and calls `onPick`, the second
 * writes to its parameter and lets the attachment's callback move the selection. paint reads
 * `selected`, `hovered` and `separated`, so a change to one of them needs a repaint to show.
 */
#include "SegmentedSwitch.h"
#include "FamilyLookAndFeel.h"

namespace
{
constexpr float separatedGap = 6.0f;
constexpr float separatedCorner = 9.0f;
} // namespace

SegmentedSwitch::SegmentedSwitch (juce::StringArray segmentLabels) : labels (std::move (segmentLabels)) {}

SegmentedSwitch::~SegmentedSwitch() = default;

// With no labels the range shrinks to 0 to 0, so the result is 0 and not -1.
int SegmentedSwitch::clampToSegments (int index) const noexcept
{
    return juce::jlimit (0, std::max (0, labels.size() - 1), index);
}

int SegmentedSwitch::segmentAt (int x) const noexcept
{
    // With 3 labels over a width of 300, x = 150 gives 450 / 300 = 1. An x outside the component
    // lands on the first or last segment.
    return clampToSegments (labels.size() * x / std::max (getWidth(), 1));
}

void SegmentedSwitch::mouseMove (const juce::MouseEvent& e)
{
    const int index = segmentAt (e.x);
    if (index != hovered)
    {
        hovered = index;
        repaint();
    }
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SegmentedSwitch::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void SegmentedSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The release is reported here even when the pointer has left the component, so dragging off
    // before letting go cancels the pick.
    if (e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight())
        userPicked (segmentAt (e.x));
}

void SegmentedSwitch::userPicked (int index)
{
    // Selected before the callback runs, so `onPick` already sees the new selection.
    selected = clampToSegments (index);
    repaint();
    if (onPick)
        onPick (index);
}

void SegmentedSwitch::paint (juce::Graphics& g)
{
    const auto& p = familyPalette (*this);
    const int n = labels.size();
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setFont (familyFont (12.0f, false));

    if (separated)
    {
        if (n <= 0)
            return;
        // One pixel is kept free at each side and a gap between neighbours: a width of 200 with 3
        // segments gives (198 - 12) / 3 = 62, starting at 1, 69 and 137.
        const float s = (std::max (W - 2.0f, 0.0f) - separatedGap * (float) (n - 1)) / (float) n;
        const float h = std::max (H - 2.0f, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            const juce::Rectangle<float> r (1.0f + (float) i * (s + separatedGap), 1.0f, s, h);
            if (i == selected)
                g.setColour (p.accent.withAlpha ((juce::uint8) 0x2B));
            else if (i == hovered)
                g.setColour (p.raised.withAlpha ((juce::uint8) 0x99));
            else
                g.setColour (juce::Colours::transparentBlack);
            g.fillRoundedRectangle (r, separatedCorner);

            const juce::Rectangle<float> outline (r.getX() + 0.5f, 1.5f, std::max (s - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
            if (i == selected)
            {
                g.setColour (p.accent);
                g.drawRoundedRectangle (outline, separatedCorner, 1.3f);
            }
            else
            {
                g.setColour (p.muted.withAlpha ((juce::uint8) 0x73));
                g.drawRoundedRectangle (outline, separatedCorner, 1.0f);
            }
            g.setColour (p.ink);
            g.drawText (labels[i], r, juce::Justification::centred, true);
        }
        return;
    }

    const juce::Rectangle<float> track (1.0f, 1.0f, std::max (W - 2.0f, 0.0f), std::max (H - 2.0f, 0.0f));
    const float trackCorner = track.getHeight() / 2.0f;
    g.setColour (p.well.withAlpha ((juce::uint8) 0x73));
    g.fillRoundedRectangle (track, trackCorner);
    g.setColour (p.muted.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (track, trackCorner, 1.0f);
    // An empty switch still shows its track, but must stop before the division by n.
    if (n < 1)
        return;

    const float t = track.getWidth() / (float) n;
    const float segmentHeight = std::max (track.getHeight() - 4.0f, 0.0f);
    const float corner = segmentHeight / 2.0f;
    for (int i = 0; i < n; ++i)
    {
        // Each segment is inset 2 pixels within its share of the track: at width 200 with 3 labels
        // t is 66, so they start at 3, 69 and 135 and are 62 wide.
        const juce::Rectangle<float> seg (3.0f + (float) i * t, 3.0f, std::max (t - 4.0f, 0.0f), segmentHeight);
        if (i == selected)
        {
            juce::Path path;
            path.addRoundedRectangle (seg, corner);
            juce::DropShadow (juce::Colours::black.withAlpha (std::min (0.12f * p.shadow, 0.5f)), 5, { 0, 1 }).drawForPath (g, path);
            g.setColour (p.raised);
            g.fillPath (path);
            g.setColour (p.ink);
        }
        else
        {
            if (i == hovered)
            {
                g.setColour (p.raised.withAlpha ((juce::uint8) 0x8C));
                g.fillRoundedRectangle (seg, corner);
            }
            g.setColour (p.ink.withAlpha ((juce::uint8) 0xB2));
        }
        g.drawText (labels[i], seg, juce::Justification::centred, true);
    }
}

SegmentedControl::SegmentedControl (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                    juce::StringArray segmentLabels)
    : SegmentedSwitch (std::move (segmentLabels)),
      attachment (*state.getParameter (parameterID),
                  [this] (float value) {
                      selected = clampToSegments (juce::roundToInt (value));
                      repaint();
                  })
{
    // Called from the body, when the labels that the callback clamps against and the attachment
    // itself are both in place.
    attachment.sendInitialUpdate();
}

void SegmentedControl::userPicked (int index)
{
    // The attachment calls back at once with the value the parameter took, which sets `selected`
    // and repaints. Picking the segment the parameter already stands at sends nothing. The base
    // method is not called, so `onPick` does not run here.
    attachment.setValueAsCompleteGesture ((float) index);
}
