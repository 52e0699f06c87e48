/*
 * Draws sliders, toggles and buttons from one palette, which setDark swaps together with the
 * colour IDs that the framework's own text boxes and labels read. Both linear sliders go through
 * drawLinear and differ only in the LinearLook they pass; the strip's look also has its own thumb
 * radius. Components opt into variants through the properties "leaf" (sliders) and "quiet"
 * (buttons), read at each paint. Other drawing code gets the same palette through familyPalette,
 * so a theme switch reaches it at its next paint.
 */
#include "FamilyLookAndFeel.h"
#include "ValueBox.h"

namespace
{
// Bites only with a strong palette shadow: at 3.2 a factor of 0.16 gives 0.512, while anything
// above 0.1875 is held at 0.6.
constexpr float maxShadowAlpha = 0.6f;

float corner (juce::Rectangle<float> r) { return r.getHeight() / 2.0f; }

bool anyParentDisabled (const juce::Component& c)
{
    // The walk starts at the component itself, so its own disabled state counts too.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isEnabled())
            return true;
    return false;
}
} // namespace

namespace family
{
void drawShadow (juce::Graphics& g, const juce::Path& path, const FamilyPalette& p, float factor, int radius, juce::Point<int> offset)
{
    juce::DropShadow (juce::Colours::black.withAlpha (std::min (factor * p.shadow, maxShadowAlpha)), radius, offset).drawForPath (g, path);
}
} // namespace family

FamilyLookAndFeel::FamilyLookAndFeel()
{
    // Fills the palette and colour IDs before anything can be drawn, in step with `dark`'s initial
    // false.
    setDark (false);
}

FamilyLookAndFeel::~FamilyLookAndFeel() = default;

void FamilyLookAndFeel::setDark (bool shouldBeDark)
{
    dark = shouldBeDark;
    palette = dark ? FamilyPalette::dark() : FamilyPalette::light();
    // createSliderTextBox copies the slider's text, background and outline colours into each box
    // it makes, so a box made before a theme switch keeps the old ones until the slider makes a
    // new one.
    setColour (juce::Slider::textBoxTextColourId, palette.muted);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // The cast picks withAlpha's 0 to 255 overload; the float one takes 0 to 1. 0x40 is 64 of 255,
    // about a quarter.
    setColour (juce::Slider::textBoxHighlightColourId, palette.accent.withAlpha ((juce::uint8) 0x40));
    setColour (juce::Label::textColourId, palette.muted);
    // The box a value is typed into: the panel's own surface, framed in the accent.
    setColour (juce::TextEditor::textColourId, palette.ink);
    setColour (juce::TextEditor::backgroundColourId, palette.panel);
    setColour (juce::TextEditor::outlineColourId, palette.divider);
    setColour (juce::TextEditor::focusedOutlineColourId, palette.accent);
    setColour (juce::TextEditor::highlightColourId, palette.accent.withAlpha ((juce::uint8) 0x4C));
    setColour (juce::TextEditor::highlightedTextColourId, palette.ink);
    setColour (juce::CaretComponent::caretColourId, palette.accent);
}

juce::Label* FamilyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider takes ownership of the returned box.
    auto* box = new family::ValueBox();
    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    // Asking the slider, not the palette, lets a colour set on one slider win over the look's.
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    return box;
}

juce::Font FamilyLookAndFeel::getLabelFont (juce::Label&) { return familyFont (12.0f, true); }

int FamilyLookAndFeel::getSliderThumbRadius (juce::Slider& s)
{
    const auto style = s.getSliderStyle();
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                         || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    // Every other style, rotary included, is held to half the slider's width: 20 pixels wide gives
    // 10, and 24 or more gives 12.
    return horizontal ? 14 : std::min (12, s.getWidth() / 2);
}

void FamilyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& p = palette;
    const bool leaf = (bool) slider.getProperties().getWithDefault ("leaf", false);
    const auto valueColour = leaf ? p.positive : p.accent;

    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (6.0f);
    const auto centre = area.getCentre();
    // Leaves room for the disc, which is centred on the arc with a radius of 6. In a 48-pixel
    // square the area is 36, so r is 16 and the disc reaches 22 of the 24 pixels from centre to
    // edge.
    const float r = std::min (area.getWidth(), area.getHeight()) / 2.0f - 2.0f;

    const auto range = slider.getRange();
    // The value arc grows from zero when the range crosses it, else from the start: an unskewed
    // -12 to 12 gives 0.5, 0 to 10 gives 0. A range that only touches zero, such as -20 to 0, also
    // starts at 0.
    const float origin = range.getStart() < 0.0 && range.getEnd() > 0.0 ? (float) slider.valueToProportionOfLength (0.0) : 0.0f;
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (p.divider);
    g.strokePath (track, stroke);

    // Ordering the two ends keeps the arc running forwards on either side of the origin: pos 0.25
    // with origin 0.5 covers 0.25 to 0.5.
    const float from = startAngle + std::min (pos, origin) * (endAngle - startAngle);
    const float to = startAngle + std::max (pos, origin) * (endAngle - startAngle);
    if (to - from > 0.001f)
    {
        juce::Path value;
        value.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        g.setColour (valueColour);
        g.strokePath (value, stroke);
    }

    const float a = startAngle + pos * (endAngle - startAngle);
    // Rotary angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y: an
    // angle of 0 puts the disc at the top.
    const juce::Point<float> disc (centre.x + r * std::sin (a), centre.y - r * std::cos (a));
    juce::Path discPath;
    discPath.addEllipse (disc.x - 6.0f, disc.y - 6.0f, 12.0f, 12.0f);
    // The shadow goes down before the disc, which then covers all but its rim.
    family::drawShadow (g, discPath, p, 0.16f, 5, { 0, 1 });
    g.setColour (p.knob);
    g.fillPath (discPath);
    g.setColour (valueColour);
    g.fillEllipse (disc.x - 2.5f, disc.y - 2.5f, 5.0f, 5.0f);
}

// Here `pos` is the thumb's x coordinate in pixels, not a proportion as in drawRotarySlider, so it
// is used as it comes.
void FamilyLookAndFeel::drawLinear (juce::Graphics& g, int x, int y, int width, int height, float pos, juce::Slider& slider,
                                    const LinearLook& look)
{
    const auto& p = palette;
    const float cy = (float) y + (float) height / 2.0f;
    const float left = (float) x + look.inset, right = (float) (x + width) - look.inset;
    const auto range = slider.getRange();
    const bool bipolar = range.getStart() < 0.0 && range.getEnd() > 0.0;
    // A range that does not cross zero fills from the left end. With stripOrigin, a crossing range
    // fills from where zero falls: -24 to 12, unskewed, between left 8 and right 108 gives 8 + 2/3
    // of 100, about 75. Without it the fill starts in the middle, which is zero's place in a
    // symmetric range.
    float origin = left;
    if (bipolar)
        origin = look.stripOrigin ? left + (float) slider.valueToProportionOfLength (0.0) * (right - left) : (left + right) / 2.0f;

    const float pad = look.trackHalf * 2.0f;
    g.setColour (p.divider);
    // The track runs on by `pad` at both ends. A slider narrower than its insets would give a
    // negative width, so that is held at zero: width 10, inset 14 and pad 6 give -6.
    g.fillRoundedRectangle ({ left - pad, cy - look.trackHalf, std::max (0.0f, right - left + 2 * pad), 2 * look.trackHalf }, look.trackCorner);
    g.setColour (p.accent.withAlpha ((juce::uint8) (dark ? look.darkAlpha : look.lightAlpha)));
    g.fillRoundedRectangle ({ std::min (pos, origin), cy - look.trackHalf, std::abs (pos - origin), 2 * look.trackHalf }, look.trackCorner);

    // The strip marks its origin for every range, even at the left end; the other look marks it
    // only when the range crosses zero.
    g.setColour (p.muted.withAlpha ((juce::uint8) 0x80));
    if (look.stripOrigin)
        g.fillRect (juce::Rectangle<float> (origin - 0.5f, cy - 6.0f, 1.0f, 12.0f));
    else if (bipolar)
        g.fillRoundedRectangle ({ origin - 0.75f, cy - 9.0f, 1.5f, 18.0f }, 0.75f);

    juce::Path thumb;
    thumb.addEllipse (pos - look.thumb / 2, cy - look.thumb / 2, look.thumb, look.thumb);
    family::drawShadow (g, thumb, p, 0.18f, (int) look.thumbShadowRadius, { 0, (int) look.thumbShadowOffset });
    g.setColour (p.knob);
    g.fillPath (thumb);
    g.setColour (p.accent);
    g.fillEllipse (pos - look.dot / 2, cy - look.dot / 2, look.dot, look.dot);
}

void FamilyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The values fill LinearLook in the order its fields are declared. Nine of them are floats, so
    // reordering the fields would still compile but change the look; StripLook's list depends on
    // the same order.
    drawLinear (g, x, y, width, height, pos, slider, { 14.0f, 3.0f, 3.0f, 0xB2, 0x8C, 26.0f, 8.0f, 2.0f, 9.0f, false });
}

void FamilyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool highlighted, bool)
{
    const auto& p = palette;
    const auto bounds = b.getLocalBounds().toFloat().reduced (1.0f);
    juce::Colour label;
    if (b.getToggleState())
    {
        g.setColour (p.accent.withAlpha ((juce::uint8) (highlighted ? 0x3D : 0x2B)));
        g.fillRoundedRectangle (bounds, corner (bounds));
        // The stroke straddles this rectangle, so the 1.5 inset keeps its 1.3 width inside the
        // button and over the edge of the fill.
        const auto outline = juce::Rectangle<float> (1.5f, 1.5f, (float) b.getWidth() - 3.0f, (float) b.getHeight() - 3.0f);
        g.setColour (p.accent);
        g.drawRoundedRectangle (outline, corner (outline), 1.3f);
        label = p.ink;
    }
    else
    {
        g.setColour (highlighted ? p.muted : p.divider);
        g.drawRoundedRectangle (bounds, corner (bounds), 1.3f);
        label = p.ink.withAlpha ((juce::uint8) 0xBF);
    }
    g.setColour (label);
    g.setFont (familyFont (13.0f, false));
    g.drawText (b.getButtonText(), bounds, juce::Justification::centred, true);
}

void FamilyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down)
{
    const auto& p = palette;
    const auto bounds = b.getLocalBounds().toFloat().reduced (1.0f);
    // Tested before "quiet" and the mouse state, so a disabled button of either kind is the same
    // flat shape. drawButtonText tests in the same order; keep the two in step or text and
    // background stop matching.
    if (anyParentDisabled (b))
    {
        g.setColour (p.divider);
        g.fillRoundedRectangle (bounds, corner (bounds));
        return;
    }
    if ((bool) b.getProperties().getWithDefault ("quiet", false))
    {
        // These alphas are fractions, so the float overload applies; at rest the fill is fully
        // transparent and only the outline shows.
        g.setColour (p.accent.withAlpha (down ? 0.25f : highlighted ? 0.15f : 0.0f));
        g.fillRoundedRectangle (bounds, corner (bounds));
        const auto outline = juce::Rectangle<float> (1.5f, 1.5f, (float) b.getWidth() - 3.0f, (float) b.getHeight() - 3.0f);
        g.setColour (p.accent.withAlpha ((juce::uint8) 0xB2));
        g.drawRoundedRectangle (outline, corner (outline), 1.2f);
        return;
    }
    // `down` is tested first because a button pressed with the mouse is normally highlighted as
    // well.
    g.setColour (down ? p.accent.darker (0.2f) : highlighted ? p.accent.brighter (0.1f) : p.accent);
    g.fillRoundedRectangle (bounds, corner (bounds));
}

void FamilyLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto& p = palette;
    g.setColour (anyParentDisabled (b) ? p.muted : (bool) b.getProperties().getWithDefault ("quiet", false) ? p.accent : p.onAccent);
    g.setFont (familyFont (13.0f, false));
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

namespace family
{
StripLook::~StripLook() = default;

void StripLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float, float,
                                  juce::Slider::SliderStyle, juce::Slider& slider)
{
    drawLinear (g, x, y, width, height, pos, slider, { 8.0f, 2.0f, 2.0f, 0xCC, 0xB2, 16.0f, 5.0f, 1.0f, 6.0f, true });
}

// Half of the 16-pixel thumb that drawLinearSlider asks for above.
int StripLook::getSliderThumbRadius (juce::Slider&) { return 8; }
} // namespace family

const FamilyPalette& familyPalette (const juce::Component& c)
{
    // The cast also matches StripLook. The reference is to the look's own palette: it must not
    // outlive the look, and setDark changes what it shows.
    if (auto* look = dynamic_cast<const FamilyLookAndFeel*> (&c.getLookAndFeel()))
        return look->palette;
    // Static, so that the returned reference stays valid after the call.
    static const FamilyPalette fallback = FamilyPalette::light();
    return fallback;
}
