/*
 * Lays out and draws the strip's controls and ties them to the host's parameters by polling. The
 * constructor builds an attachment for each control in use, then starts the timer; a tick compares
 * the theme, polls the attachments and rebuilds the gain-match text, and its result is handed to
 * the pace. The text is worked out the same way in tick() and paint(), so the two must change
 * together.
 */
#include "IoStrip.h"
#include "family/dsp/IoStage.h"

namespace family
{
namespace
{
constexpr const char* inGainHelp = "Input gain: turns the sound up or down before this plug-in hears it. Double-click to go back to where it starts.";
constexpr const char* outGainHelp = "Output gain: turns what comes out of this plug-in up or down. Double-click for 0 dB.";
constexpr const char* matchHelp = "Gain match: keeps the output as loud as the sound that came in, so that when you change settings you hear what they do to the sound and not just a change in loudness. It makes up for In and for whatever the plug-in does. Out is yours to trim on top.";
constexpr const char* bypassHelp = "Bypass: plays the sound as it came in, without this plug-in (it stays in time with the other tracks). Your music software's own bypass button for this plug-in does the same.";

constexpr int knobWidth = 56;
constexpr int groupWithMatch = 258, groupWithoutMatch = 84, rowHeight = 28;
} // namespace

BypassToggle::BypassToggle() : juce::ToggleButton ("Bypass")
{
    setName ("Bypass");
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setTooltip (bypassHelp);
}

void BypassToggle::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = familyPalette (*this);
    // The inset of 1 leaves room for the outline, whose 1.3 stroke reaches 0.65 beyond its path.
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    const float corner = b.getHeight() / 2.0f;
    if (getToggleState())
    {
        g.setColour (p.warning);
        g.fillRoundedRectangle (b, corner);
        g.setColour (p.onAccent);
    }
    else
    {
        g.setColour (highlighted ? p.muted : p.divider);
        g.drawRoundedRectangle (b, corner, 1.3f);
        g.setColour (p.ink.withAlpha ((juce::uint8) 0xBF));
    }
    g.setFont (familyFont (13.0f, false));
    g.drawText ("Bypass", b, juce::Justification::centred, true);
}

IoStrip::MatchButton::MatchButton() : juce::ToggleButton ("Match") { setName ("Match"); }
IoStrip::MatchButton::~MatchButton() = default;

IoStrip::IoStrip (IoHost& h) : host (h)
{
    auto& state = host.ioState();
    inAttachment = std::make_unique<PolledSliderAttachment> (parameterOf (state, "inGain"), inKnob);
    // The output parameter's id is asked of the host, while the other ids are fixed here.
    outAttachment = std::make_unique<PolledSliderAttachment> (parameterOf (state, host.ioOutputId()), outKnob);

    setLookAndFeel (&look);
    look.setDark (host.ioDark());

    for (auto* knob : { &inKnob, &outKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 16);
        knob->setTextValueSuffix (" dB");
        knob->setNumDecimalPlacesToDisplay (1);
        knob->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        knob->setWantsKeyboardFocus (false);
        addAndMakeVisible (knob);
    }
    // The loop gave both knobs 0 dB as their reset value; In takes its parameter's own default
    // instead, converted from the 0 to 1 range.
    if (auto* inParam = state.getParameter ("inGain"))
        inKnob.setDoubleClickReturnValue (true, inParam->convertFrom0to1 (inParam->getDefaultValue()), juce::ModifierKeys::altModifier);
    inKnob.setTooltip (inGainHelp);
    outKnob.setTooltip (outGainHelp);

    // Without gain match the button never becomes a child and matchAttachment stays null, which
    // tick() has to allow for.
    if (host.ioHasMatch())
    {
        match.setClickingTogglesState (true);
        match.setTooltip (matchHelp);
        addAndMakeVisible (match);
        matchAttachment = std::make_unique<PolledButtonAttachment> (parameterOf (state, "gainMatch"), match);
    }

    addAndMakeVisible (bypassToggle);
    bypassAttachment = std::make_unique<PolledButtonAttachment> (parameterOf (state, "bypass"), bypassToggle);

    sendLookAndFeelChange();
    startTimer (timerMs);
}

IoStrip::~IoStrip()
{
    // The component base outlives the look member, so it must let go of it here. The attachments
    // then go while the controls they were built on still exist.
    setLookAndFeel (nullptr);
    bypassAttachment.reset();
    matchAttachment.reset();
    outAttachment.reset();
    inAttachment.reset();
}

juce::String IoStrip::correctionText (float db)
{
    // The sign is put in front by hand and the number taken without one, so -2.5 gives U+2212
    // followed by "2.5 dB".
    const juce::String sign = db >= 0.0f ? juce::String ("+") : juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return sign + juce::String (std::abs (db), 1) + " dB";
}

void IoStrip::resized()
{
    const int W = getWidth(), H = getHeight();
    inKnob.setBounds (4, 6, knobWidth, H - 18);
    outKnob.setBounds (W - 60, 6, knobWidth, H - 18);
    const bool hasMatch = host.ioHasMatch();
    const int group = hasMatch ? groupWithMatch : groupWithoutMatch;
    // The group is centred: at a width of 400 it starts at 71, with Match to 151, the correction
    // from 159 to 225 and Bypass from 245 to 329. The offsets and widths below add up to the group
    // constant (174 + 84 = 258), so change them together.
    const int x0 = (W - group) / 2, y = (H - rowHeight) / 2;
    if (hasMatch)
    {
        match.setBounds (x0, y, 80, rowHeight);
        matchArea = { x0 + 88, y, 66, rowHeight };
        bypassToggle.setBounds (x0 + 174, y, 84, rowHeight);
    }
    else
        bypassToggle.setBounds (x0, y, 84, rowHeight);
}

void IoStrip::paint (juce::Graphics& g)
{
    const auto& p = look.palette;
    g.fillAll (p.backgroundBottom);
    g.setColour (p.muted.withAlpha ((juce::uint8) 0x29));
    g.fillRect (0, 0, getWidth(), 1);

    if (host.ioHasMatch() && match.getToggleState())
    {
        g.setColour (p.ink.withAlpha ((juce::uint8) 0xCC));
        g.setFont (familyFont (12.0f, true));
        g.drawText (correctionText (host.ioStage().matchShownDb.load()), matchArea, juce::Justification::centredLeft, true);
    }
}

bool IoStrip::tick()
{
    bool changed = false;
    if (look.dark != host.ioDark())
    {
        look.setDark (host.ioDark());
        repaint();
        sendLookAndFeelChange();
        changed = true;
    }
    // poll() stands before the or, so each attachment is polled even after another reported a
    // change.
    for (auto* attachment : { inAttachment.get(), outAttachment.get() })
        changed = attachment->poll() || changed;
    for (auto* attachment : { matchAttachment.get(), bypassAttachment.get() })
        if (attachment != nullptr)
            changed = attachment->poll() || changed;
    // Switching the match off gives an empty text, which differs from the last one and so repaints
    // the read-out away. A move from 2.51 to 2.54 keeps "+2.5 dB" and needs no repaint.
    const auto matchNow = host.ioHasMatch() && match.getToggleState() ? correctionText (host.ioStage().matchShownDb.load())
                                                                       : juce::String();
    return matchRepaints (*this, matchNow, matchArea.getIntersection (getLocalBounds())) || changed;
}
} // namespace family
