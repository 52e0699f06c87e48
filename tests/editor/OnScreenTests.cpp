// The editor in a real window on the (virtual) X display, as a host shows it: the window is
// repainted only where the view, the meters and the strip ask, and what the display then holds
// is read back and compared with a full paint of the same editor.

#include "BypassFade.h"
#include "PictureDifference.h"
#include "ScratchHome.h"
#include "TestSignals.h"
#include "editor/FetAudioProcessorEditor.h"
#include "family/prefs/Preferences.h"
#include "family/ui/FamilyLookAndFeel.h"
#include "family/ui/ScalingEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

namespace
{
/** What the display shows of a window, read over a connection of our own. */
juce::Image windowPixels (Display* display, juce::Component& c)
{
    XSync (display, False);
    const auto window = (::Window) (juce::pointer_sized_uint) c.getWindowHandle();
    XImage* x = XGetImage (display, window, 0, 0, (unsigned) c.getWidth(), (unsigned) c.getHeight(), AllPlanes, ZPixmap);
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    if (x == nullptr)
        return {};
    for (int y = 0; y < c.getHeight(); ++y)
        for (int px = 0; px < c.getWidth(); ++px)
        {
            const auto v = XGetPixel (x, px, y);
            image.setPixelAt (px, y, juce::Colour ((juce::uint8) ((v >> 16) & 0xff), (juce::uint8) ((v >> 8) & 0xff),
                                                   (juce::uint8) (v & 0xff)));
        }
    XDestroyImage (x);
    return image;
}
} // namespace

/** Stops a part's own timer, so that the test alone decides when it ticks. The editor's parts
    keep their timers private; a C-style cast from the part's own type reaches the base all the
    same. */
template <typename Part>
void stopOwnTimer (Part& part)
{
    static_assert (std::is_base_of_v<juce::Timer, Part>);
    ((juce::Timer&) part).stopTimer();
}

TEST (OnScreen, PartialRepaintsLeaveTheWindowAsAFullPaintWouldDrawIt)
{
    // Audio that swings the meters, the needle and the number up and down, then falls quiet and
    // stops. Every tick repaints only what changed, and at moments along the way (bars falling
    // while the hold lines still stand; everything come to rest) the window shows what a paint
    // of everything shows: no stretch of bar, hold line, needle or number, no part of the
    // history was left behind. At the base scale and at one where the view starts between
    // device pixels.
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display (xvfb-run)";
    // No window manager runs on the test display: some window properties are refused, which a
    // host's error handler lets pass, as this one does.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // The pointer away from the window: no control is hovered, no tip pops up over it.
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, 0, 0);
    XSync (display, False);

    for (const float scale : { 1.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        pxtest::ScratchHome home;
        FetAudioProcessor processor;
        processor.prepareToPlay (48000.0, 528);
        pxtest::setPlain (processor, "inGain", 12.0f);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        editor->setSize (juce::roundToInt (828 * scale), juce::roundToInt (598 * scale));
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& shell = dynamic_cast<family::ScalingEditor&> (*editor);
        auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*shell.content);
        stopOwnTimer (panel);
        stopOwnTimer (*shell.inMeter);
        stopOwnTimer (*shell.outMeter);
        stopOwnTimer (*shell.strip);

        // The window paints again only once its last picture has reached the display: what was
        // asked for and not yet painted waits, and is painted (as it is by then) a little later.
        const auto settle = [&] (int rounds) {
            for (int round = 0; round < rounds; ++round)
            {
                if (auto* peer = editor->getPeer())
                    peer->performAnyPendingRepaintsNow();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (round == 0 ? 2 : 10);
            }
        };
        settle (10);

        juce::AudioBuffer<float> b (2, 528);
        juce::MidiBuffer midi;
        int block = 0;
        for (int tick = 0; tick < 300; ++tick)
        {
            if (tick < 100)
                for (int k = 0; k < 3; ++k, ++block)
                {
                    // Loud swings, then a quiet stretch: the bars fall from low down while the
                    // hold lines stand high up for two seconds.
                    const float level = tick < 90 ? 0.05f + 1.1f * (float) std::abs (std::sin (block * 0.05)) : 0.01f;
                    pxtest::fill (b, pxtest::sine (150.0 + 50.0 * (block % 3), 48000.0, level), block * 528);
                    processor.processBlock (b, midi);
                }
            panel.tick();
            shell.inMeter->tick();
            shell.outMeter->tick();
            if (tick % 4 == 0)
                shell.strip->tick();
            settle (1);
            if (tick == 140 || tick == 299)
            {
                settle (10);
                const auto shown = windowPixels (display, *editor);
                ASSERT_TRUE (shown.isValid());
                const auto full = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                // A needle coming to rest moves by less than it takes to be repainted (a hundredth
                // of a decibel: its tip moves 0.055 units, under a tenth of a pixel here): the
                // window may differ from a paint of this instant by that shade of antialiasing,
                // never by a stroke left behind (which differs by 180 and more).
                constexpr int shade = 24;
                const auto d = pxtest::differenceOf (shown, full);
                EXPECT_LE (d.largest, shade) << "tick " << tick << " at " << d.at.toString();

            }
        }
        processor.editorBeingDeleted (editor.get());
    }
    XCloseDisplay (display);
}

namespace
{
/** A connection of the test's own to the virtual display (closed with it), on which X errors
    are ignored: a window may be gone by the time a request about it arrives. */
struct TestDisplay
{
    TestDisplay() : display (XOpenDisplay (nullptr))
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
    ~TestDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    TestDisplay (const TestDisplay&) = delete;
    TestDisplay& operator= (const TestDisplay&) = delete;

    /** Whether the server takes a person's input through its test extension. */
    bool takesTestInput() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
    }

    Display* const display;
};

/** A person at the virtual display: the pointer, its left button and the keyboard, through the
    X server's test extension, with the editor's message loop running between events as it
    does between a person's movements. */
struct XInput
{
    explicit XInput (Display* d) : display (d) {}

    void pump (int ms) const
    {
        XFlush (display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** `clicks` presses of the left button in quick succession (a double-click for two). */
    void click (juce::Point<int> at, int clicks = 1) const
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, 0);
        for (int k = 0; k < clicks; ++k)
        {
            XTestFakeButtonEvent (display, 1, True, 0);
            XTestFakeButtonEvent (display, 1, False, 0);
        }
        pump (20);
    }

    /** The pointer off the window, so that no pop-up help waits under it for the next click. */
    void pointerAway() const
    {
        XTestFakeMotionEvent (display, -1, 1, 1, 0);
        pump (20);
    }

    /** Runs the message loop until `done` says so, for five seconds at the most (a loaded machine
        or a sanitizer build takes its time); returns what `done` said last. */
    bool pumpUntil (const std::function<bool()>& done) const
    {
        for (int i = 0; i < 250 && ! done(); ++i)
            pump (20);
        return done();
    }

    void key (KeySym symbol) const
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, 0);
        XTestFakeKeyEvent (display, code, False, 0);
        pump (10);
    }

    void type (const char* text) const
    {
        for (const char* c = text; *c != 0; ++c)
            key (*c == ' ' ? XK_space : *c == '.' ? XK_period : (KeySym) (unsigned char) *c);
    }

    Display* display;
};

/** The processor's editor in a window of its own at (100, 100), shown and painted; closed as a
    host closes it. */
struct WindowedEditor
{
    WindowedEditor (FetAudioProcessor& p, const XInput& input) : processor (p), editor (p.createEditorIfNeeded())
    {
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Clicks reach the window only once the server has mapped it (a sanitizer build is slow).
        const auto window = (::Window) (juce::pointer_sized_uint) editor->getWindowHandle();
        input.pumpUntil ([&] {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (input.display, window, &attributes) != 0 && attributes.map_state == IsViewable;
        });
        input.pump (200);
    }
    ~WindowedEditor() { processor.editorBeingDeleted (editor.get()); }

    family::ScalingEditor& shell() { return dynamic_cast<family::ScalingEditor&> (*editor); }

    FetAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** What a test that acts as a person needs: the display, the person's input on it, a scratch
    home, and a plug-in prepared at 48 kHz in blocks of 512. */
struct PersonAtThePlugIn
{
    PersonAtThePlugIn() { processor.prepareToPlay (48000.0, 512); }

    TestDisplay screen;
    XInput input { screen.display };
    pxtest::ScratchHome home;
    FetAudioProcessor processor;
};

juce::Label& valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return *box;
    throw std::runtime_error ("no value box");
}
} // namespace

TEST (OnScreen, ValuesAreTypedWithAClickOrADoubleClick)
{
    // Real pointer and key events on the editor's window: a double-click on a value selects the
    // whole text, so what is typed replaces it, as a single click does; Escape and text that is
    // not a value change nothing. The box a value is typed into is drawn in the theme's colours.
    PersonAtThePlugIn at;
    ASSERT_TRUE (at.screen.takesTestInput()) << "needs an X display with XTest (xvfb-run)";
    Display* const display = at.screen.display;
    const XInput& input = at.input;
    FetAudioProcessor& processor = at.processor;
    family::writeSharedSetting (family::keys::help, false); // no pop-up help over the boxes
    family::forgetHelpSetting();
    WindowedEditor window (processor, input);
    auto& editor = window.editor;
    auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*window.shell().content);
    // The slider makes its value box anew when the look changes (the theme): found every time.
    const auto box = [&panel]() -> juce::Label& { return valueBoxOf (panel.attackKnob); };
    const auto boxCentre = box().getScreenBounds().getCentre();

    const struct { const char* name; int clicks; const char* typed; KeySym end; float expected; } cases[] = {
        { "double-click, 300, Return", 2, "300", XK_Return, 300.0f },
        { "click, 450, Return", 1, "450", XK_Return, 450.0f },
        { "double-click, 0.2 ms, Return", 2, "0.2 ms", XK_Return, 200.0f },
        { "double-click, not a value", 2, "fast", XK_Return, 200.0f },
        { "double-click, 600, Escape", 2, "600", XK_Escape, 200.0f },
    };
    // A first click into the freshly shown window, as a person's first one: on a slow (sanitizer)
    // build the window may swallow it while it settles. Clicked until the box opens, then left.
    for (int attempt = 0; attempt < 3 && box().getCurrentTextEditor() == nullptr; ++attempt)
    {
        input.click (boxCentre);
        input.pumpUntil ([&] { return box().getCurrentTextEditor() != nullptr; });
    }
    input.key (XK_Escape);
    input.pumpUntil ([&] { return box().getCurrentTextEditor() == nullptr; });
    input.pointerAway();
    input.pump (450);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        input.click (boxCentre, c.clicks);
        ASSERT_TRUE (input.pumpUntil ([&] { return box().getCurrentTextEditor() != nullptr; })) << "no text box opened";
        input.pump (50); // every click has arrived
        auto* typing = box().getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        EXPECT_EQ (typing->getHighlightedRegion().getLength(), typing->getTotalNumChars()) << "the whole text is selected";
        input.type (c.typed);
        input.key (c.end);
        EXPECT_TRUE (input.pumpUntil ([&] { return box().getCurrentTextEditor() == nullptr; })) << "the text box closed";
        input.pointerAway();
        input.pump (450); // the next case's first click is not part of a double-click with this one's
        EXPECT_NEAR (pxtest::plain (processor, "attack"), c.expected, 1.0e-3f);
    }

    // While a value is typed, its box is drawn in the theme's colours: the panel's surface as
    // it is around the box, framed in the accent; never the framework's black box.
    const auto inWindow = editor->getLocalPoint (nullptr, box().getScreenBounds().getTopLeft());
    const auto inside = inWindow.translated (4, box().getHeight() / 2), frame = inWindow.translated (0, box().getHeight() / 2);
    const auto channelOff = [] (juce::Colour a, juce::Colour b) {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()) });
    };
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor.theme.setDark (dark);
        // The panel follows the theme at its next tick, and its value boxes are made anew then.
        ASSERT_TRUE (input.pumpUntil ([&] { return dynamic_cast<FamilyLookAndFeel&> (panel.getLookAndFeel()).dark == dark; }));
        input.pump (200);
        const auto before = windowPixels (display, *editor).getPixelAt (inside.x, inside.y);
        box().showEditor(); // opened as a click opens it (the clicks are tested above)
        ASSERT_TRUE (input.pumpUntil ([&] { return box().getCurrentTextEditor() != nullptr; }));
        input.pump (100);
        const auto shown = windowPixels (display, *editor);
        const auto& palette = dynamic_cast<FamilyLookAndFeel&> (panel.getLookAndFeel()).palette;
        EXPECT_LE (channelOff (shown.getPixelAt (inside.x, inside.y), before), 3)
            << shown.getPixelAt (inside.x, inside.y).toDisplayString (false) << " where the panel shows " << before.toDisplayString (false);
        EXPECT_LE (channelOff (shown.getPixelAt (frame.x, frame.y), palette.accent), 3)
            << shown.getPixelAt (frame.x, frame.y).toDisplayString (false) << " for the accent " << palette.accent.toDisplayString (false);
        input.key (XK_Escape);
        input.pumpUntil ([&] { return box().getCurrentTextEditor() == nullptr; });
        input.pointerAway();
        input.pump (450); // the next click is not part of a double-click with this one
    }
}

TEST (OnScreen, PopUpHelpIsWatchedForOnlyWhileThePointerIsOverTheWindow)
{
    // The tooltip window (and with it its polling of the pointer's place on the X server) exists
    // while the pointer is over the plug-in's window, over the panel or the meters, and not
    // before or after; while it is there, help still pops up over a knob.
    PersonAtThePlugIn at;
    ASSERT_TRUE (at.screen.takesTestInput()) << "needs an X display with XTest (xvfb-run)";
    Display* const display = at.screen.display;
    const XInput& input = at.input;
    FetAudioProcessor& processor = at.processor;
    input.pointerAway();
    WindowedEditor window (processor, input);
    auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*window.shell().content);
    // Tips show only for the application that has the focus, as a person's window would have.
    XSetInputFocus (display, (::Window) (juce::pointer_sized_uint) window.editor->getWindowHandle(), RevertToParent, CurrentTime);
    input.pump (200);
    EXPECT_EQ (panel.tips.window(), nullptr) << "made while the pointer is elsewhere";

    const auto moveTo = [&] (juce::Point<int> point) {
        XTestFakeMotionEvent (display, -1, point.x, point.y, 0);
        input.pump (20);
    };
    moveTo (window.shell().inMeter->getScreenBounds().getCentre());
    EXPECT_TRUE (input.pumpUntil ([&] { return panel.tips.window() != nullptr; })) << "over a meter";

    moveTo (panel.attackKnob.getScreenBounds().getCentre());
    EXPECT_TRUE (input.pumpUntil ([&] { return panel.tips.window() != nullptr && panel.tips.window()->isVisible(); }))
        << "no help popped up over the knob";

    input.pointerAway();
    EXPECT_TRUE (input.pumpUntil ([&] { return panel.tips.window() == nullptr; })) << "kept after the pointer left";
}

namespace
{
/** How often the framework's timer thread has gone to sleep and been woken so far: every timer
    tick of every window and editor in the process passes through it. */
long timerThreadWakeups()
{
    long total = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != "JUCE Timer")
            continue;
        std::ifstream status (task.getChildFile ("status").getFullPathName().toStdString());
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("voluntary_ctxt_switches:", 0) == 0) // a sleep, not a preemption
                total += std::stol (line.substr (line.find (':') + 1));
    }
    return total;
}
} // namespace

TEST (OnScreen, AnEditorAtRestLetsItsTimersSleepAndWakesAtTheFirstChange)
{
    // An open editor with nothing playing, nothing changing and the pointer elsewhere: its
    // timers slow to their resting pace after a second, and a host's change shows at the next
    // tick, from where the panel keeps its full pace.
    PersonAtThePlugIn at;
    ASSERT_TRUE (at.screen.takesTestInput()) << "needs an X display with XTest (xvfb-run)";
    const XInput& input = at.input;
    FetAudioProcessor& processor = at.processor;
    input.pointerAway();
    WindowedEditor window (processor, input);
    auto& shell = window.shell();
    auto& panel = dynamic_cast<FetAudioProcessorEditor&> (*shell.content);
    const auto interval = [] (auto& part) { return ((juce::Timer&) part).getTimerInterval(); };

    input.pump (1500);
    EXPECT_EQ (interval (panel), FetAudioProcessorEditor::restTickMs);
    EXPECT_EQ (interval (*shell.inMeter), family::LevelMeter::restTickMs);
    EXPECT_EQ (interval (*shell.outMeter), family::LevelMeter::restTickMs);
    EXPECT_EQ (interval (*shell.strip), family::IoStrip::restTimerMs);

    auto& attack = *processor.parameters.getParameter ("attack");
    attack.setValueNotifyingHost (attack.convertTo0to1 (300.0f));
    EXPECT_TRUE (input.pumpUntil ([&] { return std::abs (panel.attackKnob.getValue() - 300.0) < 1.0e-3; }));
    EXPECT_EQ (interval (panel), FetAudioProcessorEditor::tickMs);

    // With the editor's own timers out of the way, what is left is the window's: its refresh
    // timer stops three seconds after the last paint (the back buffer is let go then), and the
    // framework's timer thread sleeps but for its own look-arounds. A listener to the window's
    // vertical blank wakes the refresh timer, which then runs at the display's rate.
    stopOwnTimer (panel);
    stopOwnTimer (*shell.inMeter);
    stopOwnTimer (*shell.outMeter);
    stopOwnTimer (*shell.strip);
    input.pump (4000);
    const auto wakeupsOver = [&] (int ms) {
        const long before = timerThreadWakeups();
        input.pump (ms);
        return timerThreadWakeups() - before;
    };
    const long resting = wakeupsOver (1000);
    int blanks = 0;
    {
        juce::VBlankAttachment listener (&panel, [&] { ++blanks; });
        const long refreshing = wakeupsOver (1000);
        EXPECT_GE (blanks, 20) << "the refresh timer did not wake for a listener";
        EXPECT_GE (refreshing, 2 * resting) << "the timer thread woke " << resting << " times in a second at rest, "
                                            << refreshing << " with the refresh timer running";
    }
    input.pump (4000); // at rest again

    // A repaint asked for after that is painted: the theme switched, the window shows it.
    const auto inPanel = window.editor->getLocalPoint (&panel, juce::Point<int> (8, 8));
    const auto corner = [&] { return windowPixels (at.screen.display, *window.editor).getPixelAt (inPanel.x, inPanel.y); };
    const auto light = corner();
    processor.theme.setDark (true);
    panel.tick();
    EXPECT_TRUE (input.pumpUntil ([&] { return corner() != light; })) << "nothing painted after the rest";
}

TEST (OnScreen, BypassClickedWhilePlayingCrossFadesBothWays)
{
    // The Bypass button clicked with the pointer while a compressed tone plays, then clicked
    // again: the output fades over 8 ms each way with no step larger than the tone's own.
    PersonAtThePlugIn at;
    ASSERT_TRUE (at.screen.takesTestInput()) << "needs an X display with XTest (xvfb-run)";
    const XInput& input = at.input;
    FetAudioProcessor& processor = at.processor;
    pxtest::setPlain (processor, "inGain", 12.0f);
    WindowedEditor window (processor, input);
    const auto button = window.shell().strip->bypassToggle.getScreenBounds().getCentre();

    const auto tone = [] (int i, int) { return 0.5f * (float) std::sin (2 * juce::MathConstants<double>::pi * 100.0 * i / 48000.0); };
    std::vector<float> out, dry;
    juce::AudioBuffer<float> b (2, 512);
    juce::MidiBuffer midi;
    const int latency = processor.getLatencySamples(); // the bypassed output is the input this much later
    const auto play = [&] (int blocks) {
        for (int k = 0; k < blocks; ++k)
        {
            const int start = (int) out.size();
            pxtest::fill (b, tone, start);
            processor.processBlock (b, midi);
            for (int i = 0; i < 512; ++i)
                out.push_back (b.getSample (0, i)), dry.push_back (tone (start + i - latency, 0));
        }
    };
    play (40);
    std::vector<std::pair<size_t, bool>> switches;
    for (const bool on : { true, false })
    {
        input.click (button); // the click reaches the parameter before the next block
        EXPECT_TRUE (input.pumpUntil ([&] { return (pxtest::plain (processor, "bypass") > 0.5f) == on; }));
        switches.emplace_back (out.size(), on);
        input.pump (450); // the next click is not part of a double-click with this one
        play (40);
    }
    for (const auto& [switchedAt, switchedOn] : switches)
    {
        const auto fade = pxtest::measureBypassFade (out, dry, switchedAt, switchedOn);
        EXPECT_TRUE (fade.clickFree()) << (switchedOn ? "on: " : "off: ") << fade.largestStep << " against the signal's "
                                       << fade.signalsOwnStep;
        if (switchedOn)
            EXPECT_NEAR ((double) (fade.settledAt - switchedAt), 0.008 * 48000, 2.0) << "the input exactly, from";
        else
            EXPECT_EQ (fade.settledAt, switchedAt) << "processed from the first sample on";
    }
}
