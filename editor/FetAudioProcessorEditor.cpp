/*
 * Draws and runs the compressor's panel. The constructor ties the knobs and switches to the
 * processor's parameters, and from then on a timer drives everything: each tick polls the
 * parameters, the theme and the audio block counter, and passes the gain history to the display.
 * What the pointer is on decides which read-out the display shows. The layout code stores the
 * areas that the background painting reuses, and that background is cached as an image. The tick's
 * result sets the timer's pace, so any visible change has to be reported through it.
 */
#include "FetAudioProcessorEditor.h"
#include "HelpTexts.h"
#include "family/ui/GrStrip.h"
#include "family/ui/NoKeyboardFocus.h"
#include "processor/FetAudioProcessor.h"
#include "processor/ParameterDefaults.h"

namespace
{
// The leaf of the logo is drawn in fixed colours, not from the palette.
const juce::Colour leafLight (0xFF6E9F57), leafDark (0xFF8FBD73);
const juce::Colour stemLight (0xFF4F7A3C), stemDark (0xFF6A9A52);

// One row per knob, naming the slider by member pointer so that a single loop in the constructor
// can set up all four.
struct KnobSetup
{
    juce::Slider FetAudioProcessorEditor::*knob;
    const char* id;
    double doubleClickValue;
    // True for the colour knob alone; it becomes the "leaf" property of that slider.
    bool leaf;
    const char* help;
};

const KnobSetup knobSetups[] = {
    { &FetAudioProcessorEditor::attackKnob, "attack", defaults::attackUs, false, help::attack },
    { &FetAudioProcessorEditor::releaseKnob, "release", defaults::releaseMs, false, help::release },
    { &FetAudioProcessorEditor::colourKnob, "colour", defaults::colourPercent, true, help::colour },
    { &FetAudioProcessorEditor::mixKnob, "mix", defaults::mixPercent, false, help::mix },
};

// The unit follows the parameter id, and any id other than the two named is shown as a percentage.
// A release of 250 reads "250 ms", one of 1250 reads "1.25 s".
juce::String knobText (const char* id, double v)
{
    const juce::String name (id);
    if (name == "attack")
        return juce::String (juce::roundToInt (v)) + " us";
    if (name == "release")
        return v < 1000.0 ? juce::String (juce::roundToInt (v)) + " ms" : juce::String (v / 1000.0, 2) + " s";
    return juce::String (juce::roundToInt (v)) + " %";
}
} // namespace

namespace family
{
// The height of the area is ignored: the text is centred in a strip 14 high at its top, and ends
// in an ellipsis when it is too wide.
void drawCaption (juce::Graphics& g, const FamilyLookAndFeel& look, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (look.palette.muted);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    g.drawText (text.toUpperCase(), area.getX(), area.getY(), area.getWidth(), 14, juce::Justification::centred, true);
}
} // namespace family

FetAudioProcessorEditor::FetAudioProcessorEditor (FetAudioProcessor& p)
    : processor (p),
      deltaControl (p.parameters),
      sidechainControl (p.parameters, [&p] { return p.sidechain.isActive(); }),
      ratioSwitch (p.parameters, "ratio", { "4", "8", "12", "20", "All" })
{
    for (auto* knob : { &attackKnob, &releaseKnob, &colourKnob, &mixKnob })
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    auto& state = processor.parameters;
    const auto attach = [&state] (const char* id, juce::Slider& knob) {
        return std::make_unique<family::PolledSliderAttachment> (family::parameterOf (state, id), knob);
    };
    // The attachments come before the loop below, so the text function and double-click value set
    // there are the last word on each knob.
    attackAttachment = attach ("attack", attackKnob);
    releaseAttachment = attach ("release", releaseKnob);
    colourAttachment = attach ("colour", colourKnob);
    mixAttachment = attach ("mix", mixKnob);
    setLookAndFeel (&lookAndFeel);

    for (const auto& k : knobSetups)
    {
        auto& knob = this->*(k.knob);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 18);
        // Besides the double-click, a single click with Alt held returns the knob to this value.
        knob.setDoubleClickReturnValue (true, k.doubleClickValue, juce::ModifierKeys::altModifier);
        const auto* id = k.id;
        knob.textFromValueFunction = [id] (double v) { return knobText (id, v); };
        knob.setTooltip (k.help);
        if (k.leaf)
            knob.getProperties().set ("leaf", true);
        // Assigning the text function does not redraw the text box, so without this call the box
        // would keep its old text until the value next moved.
        knob.updateText();
        addAndMakeVisible (knob);
    }

    ratioSwitch.separated = true;
    ratioSwitch.repaint();
    ratioSwitch.setTooltip (help::ratio);
    addAndMakeVisible (ratioSwitch);
    // A plain pointer to a member declared before the view, which therefore outlives it.
    grView.lookAndFeel = &lookAndFeel;
    grView.reductionRange = family::reductionScaleDb;
    grView.layoutVariant = 2;
    grView.setTooltip (help::grView);
    addAndMakeVisible (grView);

    // The click only records the theme in the processor. The next tick sees the difference and
    // applies it, the same path a theme restored by the host takes.
    themeButton.onClick = [this] { processor.theme.setDark (! processor.theme.isDark()); };
    for (auto* c : std::initializer_list<juce::Component*> { &themeButton, &helpButton, &deltaControl, &sidechainControl })
        addAndMakeVisible (c);

    // Starting from zero instead would make the first tick take blocks played earlier for running
    // audio, and show reduction for six ticks, about 200 ms.
    lastBlockCount = processor.blockCounter.load();
    applyTheme();
    family::noKeysOnButtons (*this);
    setSize (panelWidth, panelHeight);
    // The second argument passes on the mouse events of nested children too, not just those of the
    // panel itself.
    addMouseListener (&holdTracker, true);
    startTimer (tickMs);
}

FetAudioProcessorEditor::~FetAudioProcessorEditor()
{
    // Both links point at members, which are destroyed before the Component base, so they have to
    // be undone here while the members still exist.
    removeMouseListener (&holdTracker);
    setLookAndFeel (nullptr);
}

void FetAudioProcessorEditor::applyTheme()
{
    lookAndFeel.setDark (processor.theme.isDark());
    // The look-and-feel object stays the same and only its palette changes, which JUCE cannot
    // notice by itself; this tells the panel and its children.
    sendLookAndFeelChange();
}

bool FetAudioProcessorEditor::tick()
{
    bool changed = false;
    if (lookAndFeel.dark != processor.theme.isDark())
    {
        applyTheme();
        repaint();
        changed = true;
    }

    // Each poll stands to the left of the ||. The other way round, the first change found would
    // skip all the polls after it in this tick.
    for (auto* attachment : { attackAttachment.get(), releaseAttachment.get(), colourAttachment.get(), mixAttachment.get() })
        changed = attachment->poll() || changed;
    changed = ratioSwitch.poll() || changed;
    changed = deltaControl.poll() || changed;
    changed = sidechainControl.poll() || changed;
    changed = sidechainControl.refreshActivity() || changed;
    changed = helpButton.refresh() || changed;
    // While the pointer is over the window a person is at it: no resting pace then.
    tips.update();
    changed = tips.window() != nullptr || changed;

    // Audio counts as running while the block counter has moved within the last few ticks.
    const int blocks = processor.blockCounter.load();
    // Comparing for inequality rather than growth means that a counter that wraps or restarts
    // still counts as moving.
    staleTicks = blocks != lastBlockCount ? 0 : staleTicks + 1;
    lastBlockCount = blocks;
    // Equality makes this true for one tick per stop, as the count then runs on past six. A newly
    // opened panel starts at six and goes to seven, so it reports no stop.
    changed = staleTicks == staleAfterTicks || changed; // the moment audio counts as stopped

    // Reset on every tick, so the read-out disappears by itself once the pointer leaves a control.
    // The -1 lies outside the 0 to 1 that a held colour knob gives.
    grView.readout = 0;
    grView.guide = {};
    grView.mixShown = 1.0f;
    grView.colourShown = -1.0f;
    grView.ratioShown = 0.0f;
    if (holdTracker.on (*this))
        chooseReadout();

    grView.update (processor.history, staleTicks < staleAfterTicks);
    // The repaint call stands first so that it runs on every tick, whatever changed before. A
    // display still settling counts as a change and holds off the slower pace.
    return grView.repaintIfChanged() || grView.settling() || changed;
}

// Called only while the tracker reports the panel itself. The first matching control wins, and
// with no match the values reset by the tick stay.
void FetAudioProcessorEditor::chooseReadout()
{
    const auto knobGuide = [] (const char* label, juce::Slider& knob) {
        return family::guideText (label, knob.getTextFromValue (knob.getValue()));
    };

    if (holdTracker.on (attackKnob))
    {
        grView.readout = 6;
        grView.guide = knobGuide ("Attack", attackKnob);
    }
    else if (holdTracker.on (releaseKnob))
    {
        grView.readout = 7;
        grView.guide = knobGuide ("Release", releaseKnob);
    }
    else if (holdTracker.on (colourKnob))
    {
        grView.readout = 4;
        // The position along the knob's travel, skew included, not the plain value. Colour and mix
        // share read-out 4 and differ in which of the two proportions is set.
        grView.colourShown = (float) colourKnob.valueToProportionOfLength (colourKnob.getValue());
        grView.guide = knobGuide ("Color", colourKnob);
    }
    else if (holdTracker.on (mixKnob))
    {
        grView.readout = 4;
        grView.mixShown = (float) mixKnob.valueToProportionOfLength (mixKnob.getValue());
        grView.guide = knobGuide ("Mix", mixKnob);
    }
    else if (holdTracker.on (ratioSwitch))
    {
        // Pointing at a segment previews its ratio before it is clicked.
        const auto label = ratioSwitch.hovered >= 0 ? ratioSwitch.labels[ratioSwitch.hovered]
                                                    : processor.parameters.getParameter ("ratio")->getCurrentValueAsText();
        grView.readout = 5;
        // Text without a leading number gives 0, so "All" is passed on as 100, while "8" gives 8.
        grView.ratioShown = label.getIntValue() > 0 ? (float) label.getIntValue() : 100.0f;
        grView.guide = family::guideText ("Ratio", label);
    }
}

void FetAudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    themeButton.setBounds (W - 52, 20, 28, 28);
    helpButton.setBounds (W - 86, 20, 28, 28);
    deltaControl.setBounds (206, 17, 62, 28);
    sidechainControl.setBounds (280, 17, 232, 28);

    // At 700 x 520 this is 652 x 270, ending at y 328. The view inside it keeps 22 clear at the
    // sides and 16 above and below.
    screenArea = { 24, 58, W - 48, H - 250 };
    grView.setBounds (46, 74, std::max (0, W - 92), std::max (0, H - 282));

    controlsArea = { 34, screenArea.getBottom() + 4, W - 68, 154 };
    ratioArea = { 34, controlsArea.getY(), 214, 154 };
    ratioSwitch.setBounds (56, screenArea.getBottom() + 66, 170, 38);

    // Whole-number division: (632 - 214) / 4 gives 104, and the 2 left over stay empty at the
    // right edge of the card.
    const int cellWidth = (controlsArea.getWidth() - ratioArea.getWidth()) / 4;
    juce::Slider* knobs[] = { &attackKnob, &releaseKnob, &colourKnob, &mixKnob };
    for (int i = 0; i < 4; ++i)
    {
        // Kept as a member because the captions are painted from the same cells. The knob starts
        // 32 down, below its caption.
        knobCells[i] = { ratioArea.getRight() + i * cellWidth, controlsArea.getY(), cellWidth, controlsArea.getHeight() };
        knobs[i]->setBounds (knobCells[i].getX() + 12, knobCells[i].getY() + 32, std::max (0, cellWidth - 24),
                             std::max (0, knobCells[i].getHeight() - 62));
    }
}

void FetAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The placement call comes first so that it runs on every paint; behind the theme test it
    // would be skipped whenever the theme had changed.
    if (panelImage.place (family::PixelImage::placementOf (*this, g), true) || panelImageDark != lookAndFeel.dark)
    {
        panelImageDark = lookAndFeel.dark;
        if (panelImage.image.isValid())
        {
            juce::Graphics image (panelImage.image);
            // With this transform the drawing below can keep to panel coordinates whatever the
            // pixel scale of the image.
            image.addTransform (panelImage.toPixels());
            paintPanel (image);
        }
    }
    panelImage.drawInto (g);
}

// Reads the areas stored by the layout code, so a change there moves the card, captions and
// divider as well.
void FetAudioProcessorEditor::paintPanel (juce::Graphics& g) const
{
    const auto& p = lookAndFeel.palette;
    const bool dark = lookAndFeel.dark;
    const int W = getWidth(), H = getHeight();

    g.setGradientFill (juce::ColourGradient (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, (float) H, false));
    g.fillAll();

    // Logo: a fruit with a leaf and a stem.
    g.setColour (p.accent);
    g.fillEllipse (30.0f, 23.9273f, 15.7091f, 20.0727f);
    juce::Path leaf;
    leaf.startNewSubPath (37.8545f, 24.1455f);
    leaf.cubicTo (37.8545f, 21.3091f, 40.4727f, 20.0f, 43.3091f, 20.4364f);
    leaf.cubicTo (42.8727f, 23.2727f, 40.4727f, 24.8f, 37.8545f, 24.1455f);
    leaf.closeSubPath();
    g.setColour (dark ? leafDark : leafLight);
    g.fillPath (leaf);
    g.setColour (dark ? stemDark : stemLight);
    g.drawLine (37.8545f, 24.1455f, 37.4182f, 21.7455f, 1.0f);

    g.setColour (p.ink);
    g.setFont (familyFont (21.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("px fet", juce::Rectangle<int> (58, 18, 200, 28), juce::Justification::centredLeft, true);
    g.setColour (p.muted);
    g.setFont (familyFont (11.0f, true));
    g.drawText ("pelmora audio", juce::Rectangle<int> (W - 298, 22, 200, 20), juce::Justification::centredRight, true);

    // The display panel around the view and the controls.
    const juce::Rectangle<float> display ((float) screenArea.getX(), (float) screenArea.getY(), (float) screenArea.getWidth(),
                                          (float) (controlsArea.getBottom() + 10 - screenArea.getY()));
    // At full size this spans y 58 to 496, ten past the controls card, so it has to be painted
    // before the card that lies on it.
    g.setColour (p.panel.withAlpha ((juce::uint8) 0x8C));
    g.fillRoundedRectangle (display, 10.0f);
    g.setColour (p.muted.withAlpha ((juce::uint8) (dark ? 0x38 : 0x33)));
    // Half a pixel inwards keeps the one-pixel outline within the filled shape.
    g.drawRoundedRectangle (display.reduced (0.5f), 10.0f, 1.0f);

    // The controls card.
    juce::Path card;
    card.addRoundedRectangle (controlsArea.toFloat(), 12.0f);
    // The shadow goes down before the card's translucent fill, which would otherwise lie under it.
    family::drawShadow (g, card, p, 0.05f, 10, { 0, 2 });
    g.setColour (p.panel.withAlpha ((juce::uint8) 0x99));
    g.fillPath (card);
    g.setColour (p.muted.withAlpha ((juce::uint8) 0x4C));
    g.strokePath (card, juce::PathStrokeType (1.0f));

    const int captionY = controlsArea.getY() + 12;
    family::drawCaption (g, lookAndFeel, "Ratio", { ratioArea.getX(), captionY, ratioArea.getWidth(), 14 });
    const char* captions[] = { "Attack", "Release", "Color", "Mix" };
    for (int i = 0; i < 4; ++i)
        family::drawCaption (g, lookAndFeel, captions[i], { knobCells[i].getX(), captionY, knobCells[i].getWidth(), 14 });

    g.setColour (p.divider);
    g.drawLine ((float) ratioArea.getRight(), (float) (controlsArea.getY() + 18), (float) ratioArea.getRight(),
                (float) (controlsArea.getBottom() - 18), 1.0f);
}
