// The editor as a host opens it, under a virtual display: sizes and the remembered scale, the
// panel's layout, its colours at known points in both themes, and the theme switch.

#include "PictureDifference.h"
#include "ScratchHome.h"
#include "TestSignals.h"
#include "editor/FetAudioProcessorEditor.h"
#include "editor/HelpTexts.h"
#include "family/prefs/Preferences.h"
#include "family/ui/ScalingEditor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include <functional>
#include <vector>

namespace
{
/** An editor opened on a processor; closed when it goes, or before by close(). */
struct OpenEditorOf
{
    explicit OpenEditorOf (FetAudioProcessor& p)
        : host (p), editor (dynamic_cast<family::ScalingEditor*> (p.createEditorIfNeeded())) {}

    ~OpenEditorOf() { close(); }

    void close()
    {
        if (editor != nullptr)
        {
            host.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    FetAudioProcessor& host;
    std::unique_ptr<family::ScalingEditor> editor;
};

/** A processor of the test's own, built before its editor opens and gone after it closes. */
struct OwnProcessor
{
    FetAudioProcessor processor;
};

/** A fresh processor with its editor open. */
struct OpenEditor : OwnProcessor, OpenEditorOf
{
    OpenEditor() : OpenEditorOf (processor) {}

    FetAudioProcessorEditor& panel() { return dynamic_cast<FetAudioProcessorEditor&> (*editor->content); }

    /** The panel drawn at scale 1, in panel coordinates. */
    juce::Image panelImage() { return panel().createComponentSnapshot (panel().getLocalBounds(), true, 1.0f); }
};

double storedScale()
{
    auto file = family::openSharedFile();
    return file != nullptr ? file->getDoubleValue ("scale", -1.0) : -1.0;
}

/** A host that prepared the processor, played a loud sine into it with In at `inGainDb` and
    stopped, with no editor open. */
void playedAndStopped (FetAudioProcessor& processor, float inGainDb, int blocks)
{
    processor.prepareToPlay (48000.0, 512);
    pxtest::setPlain (processor, "inGain", inGainDb);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        pxtest::fill (b, pxtest::sine (200.0, 48000.0, 0.9f), k * 512);
        processor.processBlock (b, midi);
    }
}

/** True when two colours differ by at most `tolerance` in every channel. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace

TEST (Editor, OpensAtTheRememberedScaleWithinItsLimits)
{
    const struct { double stored; int width, height; double storedAfter; } cases[] = {
        { -1.0, 828, 598, 1.0 }, { 0.5, 580, 419, 580.0 / 828.0 }, { 3.0, 2070, 1495, 2.5 }, { 1.5, 1242, 897, 1.5 },
    };
    for (const auto& c : cases)
    {
        pxtest::ScratchHome home;
        if (c.stored > 0)
            family::writeSharedSetting ("scale", c.stored);
        {
            OpenEditor e;
            EXPECT_EQ (e.editor->getWidth(), c.width) << c.stored;
            EXPECT_EQ (e.editor->getHeight(), c.height) << c.stored;
            EXPECT_EQ (e.editor->holder.getWidth(), 828);
            EXPECT_NEAR (e.editor->holder.getTransform().mat00, c.width / 828.0, 1.0e-6);
        }
        EXPECT_NEAR (storedScale(), c.storedAfter, 1.0e-9) << c.stored;
    }
}

TEST (Editor, HostResizeScalesTheWholeAndIsRemembered)
{
    pxtest::ScratchHome home;
    {
        OpenEditor e;
        e.editor->setSize (1242, 897);
        EXPECT_FLOAT_EQ (e.editor->holder.getTransform().mat00, 1.5f);
        EXPECT_EQ (e.panel().getBounds(), juce::Rectangle<int> (64, 0, 700, 520)); // never laid out again
        auto* constrainer = e.editor->getConstrainer();
        EXPECT_EQ (constrainer->getMinimumWidth(), 580);
        EXPECT_EQ (constrainer->getMinimumHeight(), 419);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2070);
        EXPECT_EQ (constrainer->getMaximumHeight(), 1495);
        EXPECT_NEAR (constrainer->getFixedAspectRatio(), 828.0 / 598.0, 1.0e-12);
    }
    EXPECT_NEAR (storedScale(), 1.5, 1.0e-9);
}

TEST (Editor, ShellAndPanelLayoutAtTheBaseSize)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    EXPECT_EQ (e.editor->inMeter->getBounds(), juce::Rectangle<int> (0, 0, 64, 520));
    EXPECT_EQ (e.editor->outMeter->getBounds(), juce::Rectangle<int> (764, 0, 64, 520));
    EXPECT_EQ (e.editor->strip->getBounds(), juce::Rectangle<int> (0, 520, 828, 78));

    // What a user sees of the panel's layout: every control inside the panel, none covering
    // another, the view above the controls, the ratio switch left of the four knobs, which run
    // left to right in the order Attack, Release, Color, Mix.
    auto& p = e.panel();
    std::vector<juce::Component*> controls;
    for (auto* child : p.getChildren())
        if (child->isVisible() && dynamic_cast<juce::TooltipWindow*> (child) == nullptr)
            controls.push_back (child);
    EXPECT_EQ (controls.size(), 10u);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        EXPECT_TRUE (p.getLocalBounds().contains (controls[i]->getBounds())) << controls[i]->getName();
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                << controls[i]->getName() << " and " << controls[j]->getName();
    }
    EXPECT_LE (p.grView.getBottom(), p.ratioSwitch.getY());
    const juce::Component* row[] = { &p.ratioSwitch, &p.attackKnob, &p.releaseKnob, &p.colourKnob, &p.mixKnob };
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_LT (row[i]->getRight(), row[i + 1]->getX()) << i;
    EXPECT_TRUE (p.screenArea.contains (p.grView.getBounds()));

    EXPECT_EQ (p.attackKnob.getTextFromValue (120.0), "120 us");
    EXPECT_EQ (p.releaseKnob.getTextFromValue (999.0), "999 ms");
    EXPECT_EQ (p.releaseKnob.getTextFromValue (1000.0), "1.00 s");
    EXPECT_EQ (p.colourKnob.getTextFromValue (30.0), "30 %");
}

TEST (Editor, ColoursAtKnownPointsInBothThemes)
{
    for (bool dark : { false, true })
    {
        pxtest::ScratchHome home;
        OpenEditor e;
        e.processor.parameters.state.setProperty ("darkMode", dark, nullptr);
        e.panel().tick();
        ASSERT_EQ (e.panel().lookAndFeel.dark, dark);

        const auto palette = dark ? FamilyPalette::dark() : FamilyPalette::light();
        const auto image = e.panelImage();
        const auto at = [&] (int x, int y) { return image.getPixelAt (x, y); };
        SCOPED_TRACE (dark ? "dark" : "light");

        // The designed colours, as drawn.
        EXPECT_TRUE (near (at (4, 0), juce::Colour (dark ? 0xFF1F1D1A : 0xFFF8F4EC)));   // gradient, top
        EXPECT_TRUE (near (at (4, 519), juce::Colour (dark ? 0xFF151412 : 0xFFEEE9DF))); // gradient, bottom
        EXPECT_TRUE (near (at (38, 38), juce::Colour (dark ? 0xFFFF9447 : 0xFFEF7D2D), 0)); // the logo
        EXPECT_TRUE (near (at (41, 21), juce::Colour (dark ? 0xFF8FBD73 : 0xFF6E9F57), 12)); // the leaf

        // The translucent card over its own drop shadow, over the display panel, over the gradient.
        const float y = 470.0f / 520.0f;
        const auto background = palette.backgroundTop.interpolatedWith (palette.backgroundBottom, y);
        const auto card = background.overlaidWith (palette.panel.withAlpha ((juce::uint8) 0x8C))
                                    .overlaidWith (juce::Colours::black.withAlpha (std::min (0.05f * palette.shadow, 0.6f)))
                                    .overlaidWith (palette.panel.withAlpha ((juce::uint8) 0x99));
        EXPECT_TRUE (near (at (60, 470), card, 3));

        // Switched to the other theme and back, every pixel is as before.
        e.processor.parameters.state.setProperty ("darkMode", ! dark, nullptr);
        e.panel().tick();
        e.processor.parameters.state.setProperty ("darkMode", dark, nullptr);
        e.panel().tick();
        const auto again = e.panelImage();
        int changed = 0;
        for (int row = 0; row < image.getHeight(); ++row)
            for (int column = 0; column < image.getWidth(); ++column)
                changed += again.getPixelAt (column, row) != image.getPixelAt (column, row);
        EXPECT_EQ (changed, 0);
    }
}

TEST (Editor, ThemeClickWritesTreeAndFileAndThePanelFollowsWithinATick)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    ASSERT_FALSE (e.panel().lookAndFeel.dark);
    e.panel().themeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the click is delivered
    EXPECT_TRUE ((bool) e.processor.parameters.state.getProperty ("darkMode"));
    EXPECT_TRUE (family::startingThemeIsDark());
    e.panel().tick();
    EXPECT_TRUE (e.panel().lookAndFeel.dark);

    FetAudioProcessor next; // new instances start dark
    EXPECT_TRUE (next.ioDark());
}

TEST (Editor, CorruptPreferenceFileOpensAtTheBaseSize)
{
    pxtest::ScratchHome home;
    const auto file = home.file ("Quillmere", "Plugins");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<PROPERTIES><VALUE name=\"scale\" val=\"");
    OpenEditor e;
    EXPECT_EQ (e.editor->getWidth(), 828);
}

TEST (Editor, HelpOffHidesEveryTipButTheHelpButtons)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& p = e.panel();
    family::HelpTooltipWindow tips (&p);
    family::forgetHelpSetting();
    // With help on, the framework's usual tip (which also depends on focus and buttons held).
    const auto usual = [&] (juce::Component& c) { return tips.juce::TooltipWindow::getTipFor (c); };
    EXPECT_EQ (tips.getTipFor (p.attackKnob), usual (p.attackKnob));
    EXPECT_EQ (p.attackKnob.getTooltip(), help::attack);

    p.helpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (family::helpOn());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &p.attackKnob, &p.mixKnob, &p.ratioSwitch, &p.grView, &p.themeButton, &p.deltaControl })
        EXPECT_EQ (tips.getTipFor (*c), "") << c->getName();
    EXPECT_EQ (tips.getTipFor (p.helpButton), usual (p.helpButton));
    EXPECT_EQ (p.helpButton.getTooltip(), "Pop-up help: on or off");

    // Drawn at once as an outline instead of a filled accent circle: sampled inside the circle,
    // clear of the "?" glyph.
    const auto fillAt = [&] { return p.createComponentSnapshot (p.helpButton.getBounds(), true, 1.0f).getPixelAt (8, 14); };
    EXPECT_FALSE (near (fillAt(), FamilyPalette::light().accent, 40));
    p.helpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (family::helpOn());
    EXPECT_TRUE (near (fillAt(), FamilyPalette::light().accent, 0));
}

TEST (Editor, HelpIconFollowsASwitchMadeInAnotherEditor)
{
    pxtest::ScratchHome home;
    OpenEditor a, b;
    family::forgetHelpSetting();
    auto& other = b.panel();
    const auto fillAt = [&] { return other.createComponentSnapshot (other.helpButton.getBounds(), true, 1.0f).getPixelAt (8, 14); };
    ASSERT_TRUE (near (fillAt(), FamilyPalette::light().accent, 0));

    a.panel().helpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (family::helpOn());
    other.tick();
    EXPECT_FALSE (other.helpButton.shownOn);
    EXPECT_FALSE (near (fillAt(), FamilyPalette::light().accent, 40));

    // Another process turns help back on; a click here within the half second that the setting
    // is cached toggles what the file says now, so help goes off rather than staying on.
    family::writeSharedSetting (family::keys::help, true);
    other.helpButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    family::forgetHelpSetting();
    EXPECT_FALSE (family::helpOn());
    EXPECT_FALSE (other.helpButton.shownOn);
}

TEST (Editor, EveryScaleCoversTheWholeWindowAndReopensAtItsSize)
{
    // Sizes a host sets and sizes the user drags to (right edge or bottom edge), at and between
    // the scale limits: every pixel of the window is drawn, and the editor reopens at that size.
    const struct { const char* name; int width, height; bool drag; } cases[] = {
        { "70 %", 580, 419, false },     { "75 %", 621, 449, false },   { "100 %", 828, 598, false },
        { "125 %", 1035, 748, false },   { "133 %", 1104, 797, false }, { "150 %", 1242, 897, false },
        { "250 %", 2070, 1495, false },  { "dragged to the minimum", 500, 0, true },
        { "dragged to 1001", 1001, 0, true }, { "dragged down to 700", 0, 700, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pxtest::ScratchHome home;
        int width = 0, height = 0;
        {
            OpenEditor e;
            auto& ed = *e.editor;
            if (c.drag)
            {
                const bool right = c.width > 0;
                juce::Rectangle<int> wanted (0, 0, right ? c.width : ed.getWidth(), right ? ed.getHeight() : c.height);
                ed.getConstrainer()->setBoundsForComponent (&ed, wanted, false, false, ! right, right);
            }
            else
                ed.setSize (c.width, c.height);
            width = ed.getWidth();
            height = ed.getHeight();
            const auto image = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
            int unpainted = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    unpainted += image.getPixelAt (x, y).getAlpha() != 255;
            EXPECT_EQ (unpainted, 0) << width << " x " << height;
        }
        OpenEditor reopened;
        EXPECT_EQ (reopened.editor->getWidth(), width);
        EXPECT_EQ (reopened.editor->getHeight(), height);
    }
}

TEST (Editor, TipsAuditListsEveryControl)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    testing::internal::CaptureStdout();
    e.panel().tips.auditor.timerCallback();
    const juce::String out (testing::internal::GetCapturedStdout());
    EXPECT_TRUE (out.startsWith ("--- help text audit of FetAudioProcessorEditor (700x520)")) << out;
    EXPECT_FALSE (out.contains ("NO HELP TEXT")) << out;
    EXPECT_TRUE (out.contains ("Switch light / dark"));
    EXPECT_EQ (juce::StringArray::fromLines (out.trim()).size(), 1 + 10); // the title and ten controls
}

TEST (LookAndFeel, RotaryArcGrowsFromTheOriginOfItsRange)
{
    // Draws a knob and tells whether the value colour appears left and right of the top centre.
    const auto drawn = [] (double low, double high, double value) {
        FamilyLookAndFeel look;
        juce::Slider s (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        s.setRange (low, high);
        s.setValue (value);
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (image);
        const auto params = s.getRotaryParameters();
        look.drawRotarySlider (g, 0, 0, 80, 80, (float) s.valueToProportionOfLength (value), params.startAngleRadians,
                               params.endAngleRadians, s);
        // Sample the arc at 10:30 and 1:30 (radius 32 around the centre).
        const auto at = [&] (float angle) { return image.getPixelAt (40 + juce::roundToInt (32 * std::sin (angle)), 40 - juce::roundToInt (32 * std::cos (angle))); };
        const auto accent = look.palette.accent;
        return std::make_pair (at (-0.8f) == accent, at (0.8f) == accent);
    };
    EXPECT_EQ (drawn (0.0, 1.0, 1.0), std::make_pair (true, true));    // unipolar: from the start
    EXPECT_EQ (drawn (0.0, 1.0, 0.0), std::make_pair (false, false));  // at its origin: track only
    EXPECT_EQ (drawn (-12.0, 12.0, 12.0), std::make_pair (false, true)); // bipolar: from 0 to the right
    EXPECT_EQ (drawn (-12.0, 12.0, -12.0), std::make_pair (true, false));
    EXPECT_EQ (drawn (-12.0, 12.0, 0.0), std::make_pair (false, false));
}

TEST (RatioSwitch, HitTestReleasePointAndHostAutomation)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& sw = e.panel().ratioSwitch;
    ASSERT_EQ (sw.getWidth(), 170);
    EXPECT_TRUE (sw.separated);
    EXPECT_EQ (sw.segmentAt (33), 0); // in the gap: the full width is split in five
    EXPECT_EQ (sw.segmentAt (34), 1);

    const auto release = [&] (int x, int y) {
        const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, {}, 1.0f,
                                   0.0f, 0.0f, 0.0f, 0.0f, &sw, &sw, juce::Time::getCurrentTime(), { 10.0f, 10.0f },
                                   juce::Time::getCurrentTime(), 1, false);
        sw.mouseUp (up);
    };
    release (110, 20);                                         // the fourth segment: "20"
    EXPECT_EQ (e.processor.parameters.getParameter ("ratio")->getCurrentValueAsText(), "20");
    release (110, 60);                                         // released outside: nothing
    release (-5, 20);
    EXPECT_EQ (e.processor.parameters.getParameter ("ratio")->getCurrentValueAsText(), "20");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (sw.selected, 3);

    pxtest::setPlain (e.processor, "ratio", 4.0f);             // host automation moves the selection
    EXPECT_EQ (sw.selected, 3) << "before the panel's next tick";
    e.panel().tick();
    EXPECT_EQ (sw.selected, 4);
}

TEST (IoStrip, LayoutReadOutAndBindings)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& strip = *e.editor->strip;
    EXPECT_EQ (strip.inKnob.getBounds(), juce::Rectangle<int> (4, 6, 56, 60));
    EXPECT_EQ (strip.outKnob.getBounds(), juce::Rectangle<int> (768, 6, 56, 60));
    EXPECT_EQ (strip.match.getBounds(), juce::Rectangle<int> (285, 25, 80, 28));
    EXPECT_EQ (strip.matchArea, juce::Rectangle<int> (373, 25, 66, 28));
    EXPECT_EQ (strip.bypassToggle.getBounds(), juce::Rectangle<int> (459, 25, 84, 28));

    EXPECT_EQ (family::IoStrip::correctionText (0.0f), "+0.0 dB");
    EXPECT_EQ (family::IoStrip::correctionText (2.54f), "+2.5 dB");
    EXPECT_EQ (family::IoStrip::correctionText (-0.04f), juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "0.0 dB");

    // The toggles drive the parameters; the knobs return to their defaults on double-click.
    strip.bypassToggle.triggerClick();
    strip.match.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GT (pxtest::plain (e.processor, "bypass"), 0.5f);
    EXPECT_GT (pxtest::plain (e.processor, "gainMatch"), 0.5f);
    EXPECT_DOUBLE_EQ (strip.inKnob.getDoubleClickReturnValue(), -6.0);
    EXPECT_DOUBLE_EQ (strip.outKnob.getDoubleClickReturnValue(), 0.0);
    EXPECT_FALSE (strip.bypassToggle.getWantsKeyboardFocus());

    // Engaged bypass is a red pill.
    const auto image = strip.createComponentSnapshot (strip.bypassToggle.getBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (10, 14), FamilyPalette::light().warning);
}

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
             juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false };
}

/** Counts the gesture calls a host would see for one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCounter() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0;
};
} // namespace

TEST (HeaderSwitches, SidechainDragDoubleClickListenAndDelta)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& sc = e.panel().sidechainControl;
    auto& filter = *e.processor.parameters.getParameter ("scFilter");
    GestureCounter gestures (filter);

    EXPECT_EQ (family::SidechainControl::frequencyText (20.0f), "HP  off");
    EXPECT_EQ (family::SidechainControl::frequencyText (21.0f), "HP  21 Hz");

    sc.mouseDown (mouseAt (sc, 120.0f, 14.0f));            // in the frequency box
    for (float y = 13.0f; y >= -46.0f; y -= 1.0f)          // 60 pixels up, one move at a time
        sc.mouseDrag (mouseAt (sc, 120.0f, y));
    sc.mouseUp (mouseAt (sc, 120.0f, -46.0f));
    EXPECT_NEAR (pxtest::plain (e.processor, "scFilter"), 120.0f, 0.5f);
    EXPECT_EQ (gestures.begins, 1);                        // one gesture for the whole drag
    EXPECT_EQ (gestures.ends, 1);

    sc.mouseDoubleClick (mouseAt (sc, 120.0f, 14.0f));     // back to off
    EXPECT_EQ (pxtest::plain (e.processor, "scFilter"), 20.0f);
    sc.mouseDoubleClick (mouseAt (sc, 40.0f, 14.0f));      // elsewhere: nothing
    EXPECT_EQ (pxtest::plain (e.processor, "scFilter"), 20.0f);

    sc.mouseDown (mouseAt (sc, 190.0f, 14.0f));            // listen toggles, sidechain or not
    EXPECT_EQ (pxtest::plain (e.processor, "scListen"), 1.0f);
    sc.mouseDown (mouseAt (sc, 190.0f, 14.0f));
    EXPECT_EQ (pxtest::plain (e.processor, "scListen"), 0.0f);

    auto& delta = e.panel().deltaControl;
    delta.mouseDown (mouseAt (delta, 30.0f, 14.0f));
    EXPECT_EQ (pxtest::plain (e.processor, "delta"), 1.0f);
    delta.mouseUp (mouseAt (delta, 30.0f, 14.0f));
    EXPECT_EQ (pxtest::plain (e.processor, "delta"), 1.0f); // releasing does not toggle back
    delta.mouseDown (mouseAt (delta, 30.0f, 14.0f));
    EXPECT_EQ (pxtest::plain (e.processor, "delta"), 0.0f);
}

TEST (LevelMeter, BallisticsClipMarkNumberAndMode)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& meter = *e.editor->outMeter;
    auto& tap = e.processor.io.output;

    const auto feed = [&] (float peakLinear, bool clip) {
        tap.channels = 2;
        tap.samples = 512;
        tap.peak[0] = peakLinear;
        tap.peak[1] = peakLinear * 0.5f;
        tap.clipped = clip;
        return meter.tick();
    };

    EXPECT_EQ (family::LevelMeter::loudestText (0.0f), "-inf");
    feed (std::pow (10.0f, 0.8f / 20.0f), true);      // 0.8 dB over full scale
    EXPECT_EQ (family::LevelMeter::loudestText (meter.loudest), "0.8");
    EXPECT_EQ (meter.clipTicks, 90);
    EXPECT_NEAR (meter.barDb[0], 0.8f, 1.0e-4f);
    // Every tick until all has come down says the meter is moving (its timer keeps its full
    // pace then), also the many that repaint nothing while the hold line and clip mark wait.
    bool moving = feed (0.0f, false);                 // no more signal: 1.2 dB per tick
    EXPECT_NEAR (meter.barDb[0], 0.8f - 1.2f, 1.0e-4f);
    for (int i = 0; i < 59; ++i)
        moving = feed (0.0f, false) && moving;
    EXPECT_NEAR (meter.holdDb[0], 0.8f, 1.0e-4f);     // held for 60 ticks...
    moving = feed (0.0f, false) && moving;
    EXPECT_NEAR (meter.holdDb[0], 0.2f, 1.0e-4f);     // ...then falls 0.6 dB per tick
    for (int i = 0; i < 40; ++i)
        moving = feed (0.0f, false) && moving;
    EXPECT_EQ (meter.clipTicks, 0);                   // out after 90 ticks
    EXPECT_TRUE (moving);
    int more = 0;
    while (feed (0.0f, false) && more < 1000)
        ++more;
    EXPECT_EQ (more, 160) << "moving until the hold line has come down from -23.8 dB to the floor, 0.6 dB a tick";
    EXPECT_EQ (meter.holdDb[0], family::LevelMeter::floorDb);
    EXPECT_FALSE (feed (0.0f, false)) << "silence after silence";
    EXPECT_TRUE (feed (0.01f, false)) << "a sound wakes it";

    tap.channels = 1;
    meter.tick();
    EXPECT_EQ (meter.channelsShown, 1);

    EXPECT_NEAR (family::LevelMeter::pictureLevel (6.0f), -5.35f, 0.01f);
    EXPECT_NEAR (family::LevelMeter::pictureLevel (0.0f), -6.47f, 0.01f);
    EXPECT_LT (family::LevelMeter::pictureLevel (200.0f), -4.0f + 1.0e-6f);
}

TEST (RestPace, SlowsAfterASecondWithoutChangeAndKeepsPaceFromTheFirstChange)
{
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    };
    // Each case: whether each tick changed something, and the interval set after the last one.
    const struct { const char* name; std::vector<bool> changed; int intervalMs; } cases[] = {
        { "29 quiet ticks: not yet", std::vector<bool> (29, false), 33 },
        { "30 quiet ticks, a second: rests", std::vector<bool> (30, false), 100 },
        { "a change on the 30th", [] { std::vector<bool> v (30, false); v.back() = true; return v; }(), 33 },
        { "a change after resting", [] { std::vector<bool> v (40, false); v.back() = true; return v; }(), 33 },
        { "quiet again after a change restarts the count",
          [] { std::vector<bool> v (60, false); v[40] = true; return v; }(), 33 },
        { "quiet again, a second after the change", [] { std::vector<bool> v (71, false); v[40] = true; return v; }(), 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Idle timer;
        timer.startTimer (33);
        family::RestPace pace (33, 100);
        for (const bool changed : c.changed)
            pace.after (timer, changed);
        EXPECT_EQ (timer.getTimerInterval(), c.intervalMs);
        timer.stopTimer();
    }
}

TEST (LevelMeter, AClipFromBeforeTheEditorOpenedIsNotShown)
{
    // Audio clipped while no editor was open; the meters show only what plays once they are.
    pxtest::ScratchHome home;
    FetAudioProcessor processor;
    playedAndStopped (processor, 24.0f, 1);
    ASSERT_TRUE (processor.io.input.clipped.load());

    OpenEditorOf open (processor);
    for (auto* meter : { open.editor->inMeter.get(), open.editor->outMeter.get() })
    {
        meter->tick();
        EXPECT_EQ (meter->clipTicks, 0);
        EXPECT_EQ (meter->loudest, 0.0f);
    }
}

TEST (LevelMeter, TruePeaksAreInterpolatedWhileTheMetersAreOpen)
{
    // A quarter-rate sine at 45 degrees peaks 3 dB over its samples, between them. The meters
    // count themselves readers of their taps for as long as they are open; with true peak on,
    // the open input meter shows the peak between the samples.
    pxtest::ScratchHome home;
    FetAudioProcessor processor;
    pxtest::setPlain (processor, "inGain", 0.0f);
    processor.prepareToPlay (48000.0, 512);
    processor.io.truePeakMode = true;
    constexpr double pi = 3.14159265358979323846;
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (int blocks) {
        for (int k = 0; k < blocks; ++k)
        {
            pxtest::fill (b, [k] (int i, int) { return 0.5f * (float) std::sin (pi / 2.0 * (k * 512 + i) + pi / 4.0); });
            processor.processBlock (b, midi);
        }
    };
    EXPECT_EQ (processor.io.input.readers.load(), 0);

    {
        OpenEditorOf open (processor);
        EXPECT_EQ (processor.io.input.readers.load(), 1);
        EXPECT_EQ (processor.io.output.readers.load(), 1);
        play (4);
        auto& meter = *open.editor->inMeter;
        meter.tick();
        EXPECT_NEAR (meter.loudest, 0.5f, 0.01f) << "sample peaks are " << 0.5f * std::sqrt (0.5f);
    }
    EXPECT_EQ (processor.io.input.readers.load(), 0);
    EXPECT_EQ (processor.io.output.readers.load(), 0);
}

TEST (LevelMeter, ModeWordSwitchesEveryInstanceWithinTwentyTicks)
{
    pxtest::ScratchHome home;
    OpenEditor a, b;
    auto& meterA = *a.editor->inMeter;
    auto& meterB = *b.editor->outMeter;
    meterA.loudest = 0.5f;

    meterA.mouseDown (mouseAt (meterA, 30.0f, (float) (meterA.labelTop + 20))); // the mode word
    EXPECT_TRUE (a.processor.io.truePeakMode.load());
    EXPECT_TRUE (family::truePeakPreferred());                                  // written to the shared file
    EXPECT_EQ (meterA.loudest, 0.0f);                                           // and the number reset

    EXPECT_FALSE (b.processor.io.truePeakMode.load());
    for (int i = 0; i < family::LevelMeter::modeRefreshTicks; ++i)
        meterB.tick();
    EXPECT_TRUE (b.processor.io.truePeakMode.load());
}

TEST (LevelMeter, TheSharedFileIsReadOnlyWhenItHasChanged)
{
    // The file's text is changed in place behind the readers' backs, keeping its inode, size and
    // modification time: a reader that read on a timer would see the new text; ours go on with
    // what they read, until the file really changes (a write replaces it whole).
    pxtest::ScratchHome home;
    family::writeSharedSetting (family::keys::truePeak, true);
    family::writeSharedSetting (family::keys::help, false);
    OpenEditor e;
    auto& meter = *e.editor->inMeter;
    const auto tickTheMeter = [&] {
        for (int i = 0; i < family::LevelMeter::modeRefreshTicks; ++i)
            meter.tick();
    };
    tickTheMeter();
    ASSERT_TRUE (e.processor.io.truePeakMode.load());
    ASSERT_FALSE (family::helpOn());

    const auto file = family::sharedFile();
    struct stat before {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    auto text = file.loadFileAsString();
    ASSERT_TRUE (text.contains ("name=\"truePeak\" val=\"1\"") && text.contains ("name=\"help\" val=\"0\""));
    text = text.replace ("name=\"truePeak\" val=\"1\"", "name=\"truePeak\" val=\"0\"")
               .replace ("name=\"help\" val=\"0\"", "name=\"help\" val=\"1\"");
    {
        std::ofstream inPlace (file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
        inPlace << text.toStdString();
    }
    const struct timespec times[2] { before.st_atim, before.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    tickTheMeter();
    EXPECT_TRUE (e.processor.io.truePeakMode.load()) << "the unchanged file was read again";
    EXPECT_FALSE (family::helpOn()) << "the unchanged file was read again";

    // Another setting written: the file is replaced, and its text (as edited) is read.
    family::writeSharedSetting (family::keys::scale, 1.25);
    tickTheMeter();
    EXPECT_FALSE (e.processor.io.truePeakMode.load()) << "a changed file is read";
    EXPECT_TRUE (family::helpOn()) << "a changed file is read";
}

TEST (GrView, GeometryAndUpdateArithmetic)
{
    const family::GrView::Geometry g (608.0f, 238.0f);
    EXPECT_FLOAT_EQ (g.panelW, 156.0f);
    EXPECT_FLOAT_EQ (g.plotW, 452.0f);
    EXPECT_FLOAT_EQ (g.graphW, 438.0f);
    EXPECT_NEAR (g.colW, 1.095f, 1.0e-6f);
    EXPECT_NEAR (g.levelTop, 90.44f, 1.0e-4f);
    EXPECT_NEAR (g.barArea, 64.44f, 1.0e-4f);
    const family::GrView::Geometry narrow (100.0f, 238.0f);
    EXPECT_EQ (narrow.plotW, 0.0f);
    EXPECT_EQ (narrow.colW, 0.0f);

    family::GrView view;
    family::GrHistory history;
    history.grNow = 10.0f;
    history.writeIndex = 7;
    history.inputDb[7] = -3.0f;
    view.update (history, true);
    EXPECT_EQ (view.inputDb[0], -3.0f);                 // oldest first
    EXPECT_FLOAT_EQ (view.shown, 5.0f);                 // half way up in one tick
    for (int i = 0; i < 40; ++i)
        view.update (history, true);
    EXPECT_NEAR (view.held, 10.0f, 1.0e-3f);

    for (int i = 0; i < 200; ++i)                       // stopped: the needle never below -1
    {
        view.update (history, false);
        ASSERT_GE (view.needle, -1.0f);
    }
    EXPECT_FALSE (view.live);
    EXPECT_EQ (view.shown, 0.0f);

    family::GrView hold;
    history.grNow = 6.0f;
    for (int i = 0; i < 30; ++i)
        hold.update (history, true);
    const float peak = hold.held;
    history.grNow = 0.0f;
    for (int i = 0; i < 24; ++i)                        // held for 24 ticks...
        hold.update (history, true);
    EXPECT_EQ (hold.held, peak);
    hold.update (history, true);                        // ...then 0.12 dB per tick
    EXPECT_NEAR (hold.held, peak - 0.12f, 1.0e-5f);
}

TEST (GrView, ScrollingTheKeptHistoryDrawsWhatAFreshDrawingDraws)
{
    // The view keeps its history as an image, scrolls it and draws only the new columns and the
    // oldest. Where a column is a whole number of device pixels wide (a view 570 wide has
    // columns of exactly one unit), the scrolled picture is, after every tick, the picture a new
    // view draws of the same history, but for the rounding of blending in two steps; so with
    // the theme switched on the way (under a read-out) and the columns arriving none to five at
    // a time, every tick drawn and every ninth compared.
    struct Case { const char* name; float scale; bool dark; };
    for (const Case c : { Case { "scale 1, light", 1.0f, false }, Case { "scale 2, dark", 2.0f, true },
                          Case { "scale 3, light", 3.0f, false } })
    {
        FamilyLookAndFeel look;
        family::GrHistory history;
        const auto placed = [&] (family::GrView& v) {
            v.lookAndFeel = &look;
            v.layoutVariant = 2;
            v.reductionRange = 24.0f;
            v.setBounds (0, 0, 570, 238);
        };
        const auto picture = [&] (family::GrView& v) { return v.createComponentSnapshot (v.getLocalBounds(), true, c.scale); };
        family::GrView scrolled;
        placed (scrolled);
        ASSERT_EQ (family::GrView::Geometry (570.0f, 238.0f).colW, 1.0f);
        look.setDark (! c.dark);
        int column = 0, worstTick = -1;
        pxtest::PictureDifference worst;
        for (int tick = 0; tick < 260; ++tick)
        {
            for (int k = 0; k < tick % 6; ++k, ++column)
            {
                const int w = history.writeIndex.load();
                const float swing = (float) std::sin (column * 0.21) * (float) std::sin (column * 0.017);
                history.inputDb[w] = -30.0f + 28.0f * std::abs (swing);
                history.outputDb[w] = -36.0f + 20.0f * swing;
                history.reductionDb[w] = column % 40 < 25 ? 14.0f * std::abs (swing) : 0.0f;
                history.writeIndex = (w + 1) % family::GrHistory::columns;
            }
            if (tick == 70)
                look.setDark (c.dark);
            // The mix read-out draws the history without the kept image: the theme changes under
            // it, and the image must not come back in the old theme.
            scrolled.readout = tick == 69 || tick == 70 ? 4 : 0;
            scrolled.update (history, true);
            const auto drawn = picture (scrolled);
            if (tick % 9 != 8)
                continue;
            family::GrView fresh;
            placed (fresh);
            fresh.update (history, true);
            fresh.needle = scrolled.needle;
            fresh.held = scrolled.held;

            if (const auto d = pxtest::differenceOf (drawn, picture (fresh)); d.largest > worst.largest)
            {
                worst = d;
                worstTick = tick;
            }
        }
        EXPECT_LE (worst.largest, 4) << c.name << ", first at tick " << worstTick << " at " << worst.at.toString();
        EXPECT_GT (column, 3 * family::GrHistory::columns / 2) << c.name; // scrolled past a whole history
    }
}

TEST (GrView, PaintsThePanelsOwnDrawingBehindItself)
{
    // The view is opaque: the panel is not painted under it, and the view puts the panel's
    // drawing back itself. Where the view draws nothing of its own (between the bars and the
    // levels of an empty history, and the meter panel's top corner), the window shows exactly
    // what it shows with the view hidden; so at scales where the view's origin falls between
    // device pixels too.
    for (const bool dark : { false, true })
        for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f, 2.5f })
        {
            SCOPED_TRACE (juce::String (scale) + (dark ? " dark" : " light"));
            pxtest::ScratchHome home;
            OpenEditor e;
            e.processor.theme.setDark (dark);
            auto& shell = *e.editor;
            shell.setSize (juce::roundToInt (828 * scale), juce::roundToInt (598 * scale));
            auto& panel = e.panel();
            panel.tick();
            auto& view = panel.grView;
            const family::GrView::Geometry geo ((float) view.getWidth(), (float) view.getHeight());
            const juce::Rectangle<int> empty[] = {
                { 10, 30, (int) geo.graphW - 20, (int) geo.barArea - 14 },             // under the bars
                { (int) geo.plotW + 4, 30, 20, 40 },                                    // the meter's corner
            };
            const auto shown = shell.createComponentSnapshot (shell.getLocalBounds(), true, 1.0f);
            view.setVisible (false);
            const auto behind = shell.createComponentSnapshot (shell.getLocalBounds(), true, 1.0f);
            for (const auto& area : empty)
            {
                const auto inWindow = shell.getLocalArea (&view, area).reduced (1);
                const auto d = pxtest::differenceOf (shown.getClippedImage (inWindow), behind.getClippedImage (inWindow));
                EXPECT_LE (d.largest, 0) << area.toString() << " at " << d.at.toString();
            }
        }
}

TEST (GrView, PanelHandsTheHistoryOverEveryTick)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& view = e.panel().grView;
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (46, 74, 608, 238));
    EXPECT_EQ (view.reductionRange, 24.0f);
    e.processor.prepareToPlay (48000.0, 512);
    pxtest::setPlain (e.processor, "inGain", 18.0f);
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    auto& panel = e.panel();
    for (int k = 0; k < 40; ++k)
    {
        pxtest::fill (b, pxtest::sine (200.0, 48000.0, 0.8f), k * 512);
        e.processor.processBlock (b, midi);
        if (k % 3 == 2)
            panel.tick();
    }
    panel.tick();
    EXPECT_TRUE (view.live);
    EXPECT_GT (view.shown, 5.0f);
    EXPECT_GT (view.reductionDb[family::GrView::columns - 1], 5.0f);

    // The host stops after one more block: live for five more ticks, not on the sixth.
    e.processor.processBlock (b, midi);
    panel.tick();
    for (int k = 0; k < 5; ++k)
        panel.tick();
    EXPECT_TRUE (view.live);
    panel.tick();
    EXPECT_FALSE (view.live);
}

TEST (GrView, AnEditorOpenedAfterTheAudioStoppedShowsNoReduction)
{
    // The host played something loud and stopped; then the user opens the editor.
    pxtest::ScratchHome home;
    FetAudioProcessor processor;
    playedAndStopped (processor, 18.0f, 40);
    ASSERT_GT (processor.history.grNow.load(), 5.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*dynamic_cast<family::ScalingEditor&> (*editor).content);
    for (int tick = 0; tick < 3; ++tick)
    {
        panel.tick();
        EXPECT_FALSE (panel.grView.live) << tick;
        EXPECT_EQ (panel.grView.shown, 0.0f) << tick;
        EXPECT_EQ (panel.grView.held, 0.0f) << tick;
    }
    processor.editorBeingDeleted (editor.get());
}

TEST (Editor, NothingIsRepaintedWhileNothingChanges)
{
    // Open with the audio stopped: once the needle and the meters have settled, no tick asks
    // for a repaint. Audio makes the view and the meters repaint; once it stops, they settle.
    pxtest::ScratchHome home;
    OpenEditor e;
    e.processor.prepareToPlay (48000.0, 512);
    pxtest::setPlain (e.processor, "gainMatch", 1.0f);
    auto& panel = e.panel();
    auto& shell = *e.editor;
    const auto asked = [&] { return panel.grView.plotRepaints.asked + panel.grView.needleRepaints.asked + panel.grView.numberRepaints.asked + shell.inMeter->repaints.asked + shell.outMeter->repaints.asked
                                    + shell.strip->matchRepaints.asked; };
    const auto ticks = [&] (int n, const std::function<void()>& eachTick) {
        for (int k = 0; k < n; ++k)
        {
            if (eachTick)
                eachTick();
            panel.tick();
            shell.inMeter->tick();
            shell.outMeter->tick();
            if (k % 4 == 0)
                shell.strip->tick();
        }
    };

    ticks (200, {});
    const int settled = asked();
    ticks (300, {});
    EXPECT_EQ (asked(), settled) << "repaints asked for while idle";

    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    int block = 0;
    ticks (60, [&] {
        for (int i = 0; i < 3; ++i, ++block)
        {
            pxtest::fill (b, pxtest::sine (200.0, 48000.0, block % 20 < 10 ? 0.9f : 0.1f), block * 512);
            e.processor.processBlock (b, midi);
        }
    });
    const int playing = asked();
    EXPECT_GT (panel.grView.plotRepaints.asked, 30);
    EXPECT_GT (shell.outMeter->repaints.asked, 30);

    ticks (400, {});
    const int stopped = asked();
    EXPECT_GT (stopped, playing);
    ticks (300, {});
    EXPECT_EQ (asked(), stopped) << "repaints asked for after the audio stopped";
}

TEST (Readouts, HeldControlsChooseTheReadout)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& p = e.panel();
    const auto hold = [&] (juce::Component& c) { p.holdTracker.mouseDown (mouseAt (c, 5.0f, 5.0f)); p.tick(); };

    hold (p.attackKnob);
    EXPECT_EQ (p.grView.readout, 6);
    EXPECT_EQ (p.grView.guide, "ATTACK  120 us");

    pxtest::setPlain (e.processor, "release", 999.0f);
    hold (p.releaseKnob);
    EXPECT_EQ (p.grView.guide, "RELEASE  999 ms");
    pxtest::setPlain (e.processor, "release", 1100.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    p.tick();
    EXPECT_EQ (p.grView.guide, "RELEASE  1.10 s");

    hold (p.colourKnob);
    EXPECT_EQ (p.grView.readout, 4);
    EXPECT_NEAR (p.grView.colourShown, 0.3f, 1.0e-6f);
    EXPECT_EQ (p.grView.mixShown, 1.0f);
    EXPECT_EQ (p.grView.guide, "COLOR  30 %");

    p.ratioSwitch.hovered = 4;                           // pointing at "All" while the ratio is 4
    hold (p.ratioSwitch);
    EXPECT_EQ (p.grView.guide, "RATIO  All");
    EXPECT_EQ (p.grView.ratioShown, 100.0f);
    p.ratioSwitch.hovered = -1;
    p.tick();
    EXPECT_EQ (p.grView.guide, "RATIO  4");
    EXPECT_EQ (p.grView.ratioShown, 4.0f);

    hold (p.themeButton);                                // held elsewhere: no read-out
    EXPECT_EQ (p.grView.readout, 0);
    EXPECT_TRUE (p.grView.guide.isEmpty());

    hold (p);                                            // the background suppresses all
    EXPECT_EQ (p.grView.readout, 0);
    p.holdTracker.mouseUp (mouseAt (p, 5.0f, 5.0f));
    p.tick();
    EXPECT_EQ (p.grView.readout, 0);
}

namespace
{
void collectButtons (juce::Component& root, std::vector<juce::Button*>& found)
{
    if (auto* b = dynamic_cast<juce::Button*> (&root))
        found.push_back (b);
    for (auto* child : root.getChildren())
        collectButtons (*child, found);
}

/** Types `text` into a slider's value box and presses Return, as a user does. */
void typeInto (juce::Slider& slider, const juce::String& text)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->showEditor();
            ASSERT_NE (box->getCurrentTextEditor(), nullptr);
            box->getCurrentTextEditor()->setText (text, false);
            box->hideEditor (false);
            return;
        }
    FAIL() << "no value box";
}
} // namespace

TEST (Editor, NoButtonAnywhereTakesKeyboardFocus)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    std::vector<juce::Button*> buttons;
    collectButtons (*e.editor, buttons);
    // Theme, help, Match and Bypass at least; every one leaves key presses to the host.
    EXPECT_GE (buttons.size(), 4u);
    for (auto* b : buttons)
    {
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << b->getName();
        EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus()) << b->getName();
    }
    EXPECT_NE (std::find (buttons.begin(), buttons.end(), &e.editor->strip->match), buttons.end());
}

TEST (Editor, ValueBoxesTakeWhatTheyShowAndWhatUsersType)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& p = e.panel();
    auto& strip = *e.editor->strip;
    const struct { juce::Slider* box; const char* id; juce::String typed; float expected; } cases[] = {
        { &p.releaseKnob, "release", "1.1 s", 1100.0f },
        { &p.releaseKnob, "release", "250ms", 250.0f },
        { &p.releaseKnob, "release", "1100 ms", 1100.0f },
        { &p.releaseKnob, "release", "700", 700.0f },
        { &p.releaseKnob, "release", "5 s", 1100.0f },           // clamped
        { &p.releaseKnob, "release", "slow", 1100.0f },          // not a value: unchanged
        { &p.attackKnob, "attack", "120 us", 120.0f },
        { &p.attackKnob, "attack", juce::String (juce::CharPointer_UTF8 ("300 \xc2\xb5s")), 300.0f },
        { &p.attackKnob, "attack", "0.5 ms", 500.0f },
        { &p.colourKnob, "colour", "55 %", 55.0f },
        { &p.mixKnob, "mix", "40", 40.0f },
        { &strip.inKnob, "inGain", "+3 dB", 3.0f },
        { &strip.inKnob, "inGain", "3.5dB", 3.5f },
        { &strip.outKnob, "outGain", "-6", -6.0f },
        { &strip.outKnob, "outGain", "loud", -6.0f },            // unchanged
    };
    for (const auto& c : cases)
    {
        typeInto (*c.box, c.typed);
        EXPECT_NEAR (pxtest::plain (e.processor, c.id), c.expected, 1.0e-3f) << c.id << " <- " << c.typed;
    }
    EXPECT_EQ (p.releaseKnob.getTextFromValue (p.releaseKnob.getValue()), "1.10 s");
}

TEST (HeaderSwitches, SidechainGroupLightsWithTheKeyAndDimsWhenTheBusGoes)
{
    pxtest::ScratchHome home;
    OpenEditor e;
    auto& sc = e.panel().sidechainControl;
    auto layout = e.processor.getBusesLayout();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (e.processor.setBusesLayout (layout));
    e.processor.prepareToPlay (48000.0, 512);
    pxtest::setPlain (e.processor, "scListen", 1.0f);

    const auto snapshot = [&] { return sc.createComponentSnapshot (sc.getLocalBounds(), true, 1.0f); };
    const auto dim = snapshot();
    const auto block = [&] (bool keyed) {
        juce::AudioBuffer<float> b (e.processor.getTotalNumInputChannels(), 512);
        pxtest::fill (b, [] (int i, int) { return 0.3f * (float) std::sin (0.05 * i); });
        if (! keyed)
            for (int ch = 2; ch < b.getNumChannels(); ++ch)
                b.clear (ch, 0, 512);
        juce::MidiBuffer midi;
        e.processor.processBlock (b, midi);
    };

    block (false); // a connected but silent sidechain does not key
    e.panel().tick();
    EXPECT_FALSE (sc.showsActive());

    block (true);
    e.panel().tick();
    EXPECT_TRUE (sc.showsActive()) << "lit on the first tick after the first keyed block";
    const auto lit = snapshot();
    int differing = 0;
    for (int y = 0; y < lit.getHeight(); ++y)
        for (int x = 0; x < lit.getWidth(); ++x)
            differing += lit.getPixelAt (x, y) != dim.getPixelAt (x, y);
    EXPECT_GT (differing, 50) << "the group and LISTEN are drawn lit";

    // The flag reads false for a moment at the start of every block: one such reading is no
    // reason to dim.
    e.processor.sidechain.sidechainActive = false;
    e.panel().tick();
    EXPECT_TRUE (sc.showsActive());
    block (true);
    e.panel().tick();

    // The host takes the sidechain bus away: dim within a few ticks.
    e.processor.releaseResources();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (e.processor.setBusesLayout (layout));
    e.processor.prepareToPlay (48000.0, 512);
    for (int t = 0; t < family::SidechainControl::dimAfterTicks; ++t)
    {
        block (false);
        e.panel().tick();
    }
    EXPECT_FALSE (sc.showsActive());
    const auto after = snapshot();
    differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += after.getPixelAt (x, y) != dim.getPixelAt (x, y);
    EXPECT_EQ (differing, 0);
}
