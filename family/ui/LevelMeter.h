#pragma once

#include "FamilyLookAndFeel.h"
#include "RepaintOnChange.h"
#include "RestPace.h"
#include "family/dsp/IoHost.h"
#include "family/dsp/MeterTap.h"
#include "family/prefs/FileStamp.h"

namespace family
{
/** The input or output level meter beside the panel: per channel a peak bar on a -60..0 dB scale,
    a two-second hold line and a three-second clip mark; above them the title, the measuring mode
    (a click switches every instance between sample peak and true peak) and the loudest peak (a
    click starts it afresh). It reads the I/O stage's meter tap on its own timer. */
class LevelMeter : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int width = 64;
    static constexpr int tickMs = 33;
    /** The tick once the meter has been at rest for a second: the first sound after a pause
        shows at most this late. */
    static constexpr int restTickMs = 100;
    static constexpr int modeRefreshTicks = 20;
    static constexpr int clipShowTicks = 90;
    static constexpr int holdTicksBeforeFall = 60;
    static constexpr float barFallDb = 1.2f, holdFallDb = 0.6f, floorDb = -120.0f;

    LevelMeter (IoHost& host, bool isOutput);
    ~LevelMeter() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** One timer tick: theme, mode refresh, tap, ballistics, and a repaint when what the meter
        shows changed (nothing once the bars have fallen and the audio is stopped). Returns
        whether the meter is still moving: it repainted, or a bar, hold line or clip mark has
        yet to come to rest. */
    bool tick();

    /** PX_PICTURE set in the environment: no clip mark and nothing above -4 dB, for pictures. */
    static bool pictureMode();
    static float pictureLevel (float db);
    /** "-inf", or the loudest peak in dB with one decimal. */
    static juce::String loudestText (float linear);

    IoHost& host;
    FamilyLookAndFeel look;
    const bool isOutput;
    /** This meter, counted as a reader of its tap from before its first reading. */
    const MeterTapReader reader;
    int labelTop = 58;
    int bottomMargin = 14;
    int channelsShown = 2;
    int tickCount = 0;
    /** The shared preference file, read for the meter mode only when another instance (or this
        one) changed it. */
    FileWatch preferences;
    float loudest = 0.0f;
    int clipTicks = 0;
    float barDb[2] { floorDb, floorDb };
    float holdDb[2] { floorDb, floorDb };
    int holdTicks[2] {};

    /** What a paint shows, in the steps it can show it. */
    struct Shown
    {
        int bar[2] {}, hold[2] {};
        int channels = 0;
        bool clipLit = false, truePeak = false, dark = false;
        juce::String number;
        bool operator== (const Shown&) const;
    };
    RepaintOnChange<Shown> repaints;

private:
    Shown shownNow() const;

    /** Where on the meter a paint of `now` differs from one of `before`: the moved stretch of
        each bar, the old and new hold lines, the number, the clip marks; all of it for a change
        of theme, mode or channels. */
    juce::Rectangle<int> changedArea (const Shown& before, const Shown& now) const;

    /** The drawing's places, shared by the paint and the changed area. */
    struct Layout
    {
        explicit Layout (const LevelMeter&);
        float yOf (float db) const;
        int x0, top;
        float scaleTop, S, bottom;
        juce::Rectangle<int> number() const { return { x0 - 4, top + 28, 27, 16 }; }
        float barX (int channel) const { return (float) (x0 + 11 * channel); }
    };

    /** What the audio thread folded into the tap since the last reading, which empties it. */
    struct Reading
    {
        int channels = 0, samples = 0;
        bool clipped = false;
        float peak[2] {};
    };
    Reading takeReading();

    void timerCallback() override;
    void resetDisplays();
    RestPace pace { tickMs, restTickMs };
};
} // namespace family
