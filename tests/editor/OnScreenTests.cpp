// The editor in a real window on the (virtual) X display, as a host shows it: the window is
// repainted only where the view, the meters and the strip ask, and what the display then holds
// is read back and compared with a full paint of the same editor.

#include "PictureDifference.h"
#include "ScratchHome.h"
#include "TestSignals.h"
#include "editor/FetAudioProcessorEditor.h"
#include "family/ui/ScalingEditor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
