/*
 * Turns the peaks gathered in a meter tap into bars, hold lines, a clip mark and a loudest value.
 * On each tick takeReading() empties the tap, the ballistics move the stored levels, and
 * shownNow() rounds them to drawable steps; those are compared with the last drawn ones, and
 * changedArea() limits the repaint to what moved. paint() and changedArea() both take the scale
 * from Layout, so they agree on where a level lies. The measuring mode lives in the I/O stage and
 * in a shared preference, and a click on it writes both.
 */
#include "LevelMeter.h"
#include "family/dsp/IoStage.h"
#include "family/prefs/Preferences.h"

#include <cstdlib>

namespace family
{
namespace
{
constexpr const char* inputHelp = "Input level: the sound this plug-in hears (after the In slider). The bar is the peak level, the line the loudest peak of the last two seconds. The number is the loudest peak so far: click it to start again. The red mark above the bars lights for three seconds when a sample goes over 0 dB or sits flat at full scale. The small word under the title says whether it shows the highest sample (peak) or the true peak (true pk) (what the sound reaches between the samples once it is played, as streaming services measure it): click it to change.";
constexpr const char* outputHelp = "Output level: the sound this plug-in sends out (after Out and Gain Match). The bar is the peak level, the line the loudest peak of the last two seconds. The number is the loudest peak so far: click it to start again. The red mark above the bars lights for three seconds when a sample goes over 0 dB or sits flat at full scale. The small word under the title says whether it shows the highest sample (peak) or the true peak (true pk) (what the sound reaches between the samples once it is played, as streaming services measure it): click it to change.";
constexpr float scaleDb = 60.0f;
constexpr float resetHoldDb = -70.0f;
const int scaleMarks[] = { 0, -6, -12, -24, -36, -48, -60 };
} // namespace

LevelMeter::LevelMeter (IoHost& h, bool output)
    : host (h), isOutput (output), reader (isOutput ? host.ioStage().output : host.ioStage().input)
{
    look.setDark (host.ioDark());
    setTooltip (isOutput ? outputHelp : inputHelp);
    // A new meter shows what plays while it is open: whatever the tap gathered while no meter
    // was reading it (a clip an hour ago, say) is emptied unseen.
    takeReading();
    startTimer (tickMs);
}

LevelMeter::Reading LevelMeter::takeReading()
{
    auto& tap = isOutput ? host.ioStage().output : host.ioStage().input;
    Reading r;
    r.channels = tap.channels.load (std::memory_order_relaxed);
    // Each exchange reads and clears in one step, so a value stored between a read and a clear
    // cannot be lost. channels is only loaded because it describes the signal and does not
    // accumulate.
    r.samples = tap.samples.exchange (0);
    r.clipped = tap.clipped.exchange (false);
    for (int ch = 0; ch < 2; ++ch)
    {
        r.peak[ch] = tap.peak[ch].exchange (0.0f);
        tap.sumSquares[ch].exchange (0.0f);
    }
    return r;
}

LevelMeter::~LevelMeter() = default;

bool LevelMeter::pictureMode()
{
    static const bool on = std::getenv ("PX_PICTURE") != nullptr;
    return on;
}

float LevelMeter::pictureLevel (float db)
{
    // Up to -14 dB nothing changes; above it the curve flattens towards a limit of -4 dB. An input
    // of 0 dB gives -14 + 10 * (1 - e^-1.4), about -6.5 dB.
    return db > -14.0f ? -14.0f + 10.0f * (1.0f - std::exp (-(db + 14.0f) / 10.0f)) : db;
}

juce::String LevelMeter::loudestText (float linear)
{
    // The limit of 1.0e-5 is -100 dB and also keeps zero away from the logarithm. A peak of 0.5
    // reads "-6.0".
    return linear <= 1.0e-5f ? juce::String ("-inf") : juce::String (20.0f * std::log10 (linear), 1);
}

void LevelMeter::timerCallback() { pace.after (*this, tick()); }

bool LevelMeter::tick()
{
    if (look.dark != host.ioDark())
        look.setDark (host.ioDark());

    auto& stage = host.ioStage();
    // The file is looked at on every twentieth tick, about every 0.66 s at full pace, to pick up a
    // mode chosen in another instance.
    if (++tickCount % modeRefreshTicks == 0 && preferences.changed (sharedFile()))
        stage.truePeakMode.exchange (truePeakPreferred());

    const auto reading = takeReading();
    const int samples = reading.samples;
    const bool clipped = reading.clipped;
    const float* peak = reading.peak;
    channelsShown = reading.channels >= 2 ? 2 : 1;

    const bool picture = pictureMode();
    if (clipped && ! picture)
        clipTicks = clipShowTicks;
    else if (clipTicks > 0)
        --clipTicks;

    // A clip mark counting down, a bar falling or a hold line waiting to fall will change what is
    // shown without any new sound: the meter is not at rest until they are done.
    bool settling = clipTicks > 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        // No samples since the last tick counts as silence, so the bars fall when the audio stops.
        // The lower limit of 1.0e-6 is -120 dB, the same as floorDb.
        float level = samples < 1 ? floorDb : 20.0f * std::log10 (std::max (peak[ch], 1.0e-6f));
        if (picture)
            level = pictureLevel (level);

        // Rises at once, falls by at most 1.2 dB a tick and never below the level: from -10 dB,
        // silence gives -11.2 and a level of -10.5 gives -10.5.
        barDb[ch] = level > barDb[ch] ? level : std::max (barDb[ch] - barFallDb, level);

        // Matching the held level also restarts the wait. After 60 lower ticks, close to two
        // seconds at full pace, the line sinks 0.6 dB a tick until it meets the level.
        if (level >= holdDb[ch])
        {
            holdDb[ch] = level;
            holdTicks[ch] = 0;
        }
        else if (holdTicks[ch]++ >= holdTicksBeforeFall)
            holdDb[ch] = std::max (holdDb[ch] - holdFallDb, level);

        // In picture mode the level has been bent, so the number is worked back from it and agrees
        // with the bar.
        const float candidate = picture ? std::pow (10.0f, level / 20.0f) : peak[ch];
        loudest = std::max (loudest, candidate);
        settling = settling || barDb[ch] > level || holdDb[ch] > level;
    }

    const auto now = shownNow();
    const bool repainted =
        repaints (*this, now, repaints.drawn.has_value() ? changedArea (*repaints.drawn, now) : juce::Rectangle<int>());
    return repainted || settling;
}

// The 48 units above the scale hold the title, mode and number. At a height of 400 with the
// default margins the scale runs from 106 to 386, so -30 dB lies at 246. Members are set in the
// order of their declaration, which bottom relies on.
LevelMeter::Layout::Layout (const LevelMeter& m)
    : x0 (m.isOutput ? 26 : 17), top (m.labelTop), scaleTop ((float) (m.labelTop + 48)),
      S ((float) (m.getHeight() - (m.labelTop + m.bottomMargin) - 48)), bottom (scaleTop + S)
{
}

float LevelMeter::Layout::yOf (float v) const
{
    // Levels outside -60 to 0 dB land on the ends of the scale.
    return bottom - juce::jlimit (0.0f, 1.0f, (v + scaleDb) / scaleDb) * S;
}

juce::Rectangle<int> LevelMeter::changedArea (const Shown& before, const Shown& now) const
{
    if (before.truePeak != now.truePeak || before.dark != now.dark || before.channels != now.channels)
        return getLocalBounds();
    const Layout layout (*this);
    const auto yOfStep = [&] (int step) { return layout.yOf ((float) step / 20.0f); };
    // Two units around every edge that moved: the hold line is two tall, and antialiasing
    // reaches a pixel further.
    constexpr float reach = 2.0f;
    juce::Rectangle<float> area;
    const auto add = [&] (juce::Rectangle<float> r) { area = area.isEmpty() ? r : area.getUnion (r); };
    for (int ch = 0; ch < now.channels; ++ch)
    {
        const float x = layout.barX (ch);
        if (before.bar[ch] != now.bar[ch])
        {
            const float a = yOfStep (before.bar[ch]), b = yOfStep (now.bar[ch]);
            // An edge going from y 200 to 210 repaints 198 to 212.
            add (juce::Rectangle<float> (x, std::min (a, b) - reach, 8.0f, std::abs (a - b) + 2.0f * reach));
        }
        if (before.hold[ch] != now.hold[ch])
            for (const float y : { yOfStep (before.hold[ch]), yOfStep (now.hold[ch]) })
                add (juce::Rectangle<float> (x - 1.0f, y - 1.0f - reach, 10.0f, 2.0f + 2.0f * reach));
        if (before.clipLit != now.clipLit)
            add (juce::Rectangle<float> (x, layout.scaleTop - 6.0f, 8.0f, 3.0f).expanded (1.0f));
    }
    // The clip mark also recolours the number, so either change repaints it.
    if (before.number != now.number || before.clipLit != now.clipLit)
        add (layout.number().toFloat());
    return area.getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

bool LevelMeter::Shown::operator== (const Shown& o) const
{
    // Equal values mean no repaint, so anything new that paint() shows has to be filled in by
    // shownNow(), compared here and placed by changedArea().
    return bar[0] == o.bar[0] && bar[1] == o.bar[1] && hold[0] == o.hold[0] && hold[1] == o.hold[1]
        && channels == o.channels && clipLit == o.clipLit && truePeak == o.truePeak && dark == o.dark && number == o.number;
}

LevelMeter::Shown LevelMeter::shownNow() const
{
    // Levels on the drawn scale only (below it a bar is empty and a hold line hidden), in steps
    // of a twentieth of a decibel: a third of a pixel at the tallest meter.
    const auto step = [] (float db) { return (int) std::lround (juce::jlimit (-scaleDb - 1.0f, 0.0f, db) * 20.0f); };
    // A level of -12.34 dB becomes step -247, while -90 and -120 dB both become -1220, so movement
    // below the scale repaints nothing.
    Shown s;
    for (int ch = 0; ch < 2; ++ch)
    {
        s.bar[ch] = step (barDb[ch]);
        s.hold[ch] = step (holdDb[ch]);
    }
    s.channels = channelsShown;
    s.clipLit = clipTicks > 0;
    s.truePeak = host.ioStage().truePeakMode.load();
    s.dark = look.dark;
    s.number = loudestText (loudest);
    return s;
}

void LevelMeter::resetDisplays()
{
    loudest = 0.0f;
    clipTicks = 0;
    // At -70 dB the hold lines are off the drawn scale until a tick brings a higher level.
    holdDb[0] = holdDb[1] = resetHoldDb;
    repaint();
}

void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    // With the default labelTop of 58 the mode answers clicks from 71 to 84 and the number from 85
    // to 103.
    const int y = e.y, top = labelTop;
    if (y >= top + 13 && y < top + 27)
    {
        const bool trueNow = ! host.ioStage().truePeakMode.load();
        host.ioStage().truePeakMode.exchange (trueNow);
        // The stage has the new mode already; the stored setting carries it to other instances.
        // Peaks measured in the old mode are then dropped, as the two are not comparable.
        writeSharedSetting (keys::truePeak, trueNow);
        resetDisplays();
    }
    else if (y >= top + 27 && y < top + 46)
        resetDisplays();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto& p = look.palette;
    const int H = getHeight();
    const Layout layout (*this);
    const int x0 = layout.x0, top = layout.top;

    g.setGradientFill (juce::ColourGradient (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, (float) H, false));
    g.fillAll();

    g.setColour (p.muted);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.14f));
    g.drawText (isOutput ? "OUT" : "IN", x0 - 2, top, 23, 14, juce::Justification::centred, true);

    const bool truePeak = host.ioStage().truePeakMode.load();
    g.setColour (truePeak ? p.accent : p.muted);
    g.setFont (familyFont (9.5f, false).withExtraKerningFactor (0.08f));
    g.drawText (truePeak ? "true pk" : "peak", x0 - 12, top + 14, 43, 12, juce::Justification::centred, true);

    g.setColour (clipTicks > 0 ? p.warning : p.ink.withAlpha ((juce::uint8) 0xD9));
    g.setFont (familyFont (11.5f, true));
    g.drawText (loudestText (loudest), layout.number(), juce::Justification::centred, true);

    const float scaleTop = layout.scaleTop, S = layout.S, bottom = layout.bottom;
    const auto yOf = [&] (float v) { return layout.yOf (v); };

    g.setFont (familyFont (9.5f, false));
    for (int mark : scaleMarks)
    {
        const float y = yOf ((float) mark);
        g.setColour (p.muted.withAlpha ((juce::uint8) 0x59));
        if (isOutput)
            g.fillRect (juce::Rectangle<float> ((float) (x0 - 4), y, 4.0f, 1.0f));
        else
            g.fillRect (juce::Rectangle<float> ((float) (x0 + 19), y, 3.0f, 1.0f));
        // Lettering is laid out glyph by glyph: not for a paint of a bar's moved stretch.
        const int t = (int) y;
        if (! g.clipRegionIntersects ({ 0, t - 6, getWidth(), 12 }))
            continue;
        g.setColour (p.muted);
        if (isOutput)
            g.drawText (juce::String (mark), 0, t - 6, 19, 12, juce::Justification::centredRight, false);
        else
            g.drawText (juce::String (mark), 45, t - 6, 19, 12, juce::Justification::centredLeft, false);
    }

    for (int i = 0; i < channelsShown; ++i)
    {
        const float x = (float) (x0 + 11 * i);
        g.setColour (p.divider);
        g.fillRoundedRectangle ({ x, scaleTop, 8.0f, S }, 2.5f);

        const float levelTop = yOf (barDb[i]);
        // Less than half a unit of bar is left out, so silence shows an empty track.
        if (bottom - levelTop >= 0.5f)
        {
            g.setColour (p.accent);
            g.fillRect (juce::Rectangle<float> (x, levelTop, 8.0f, bottom - levelTop));
        }
        // yOf would put a lower hold line on the bottom edge, so it is left out at -60 dB and
        // below.
        if (holdDb[i] > -scaleDb)
        {
            g.setColour (p.ink.withAlpha ((juce::uint8) 0xE6));
            g.fillRect (juce::Rectangle<float> (x - 1.0f, yOf (holdDb[i]) - 1.0f, 10.0f, 2.0f));
        }
        g.setColour (clipTicks > 0 ? p.warning : p.muted.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle ({ x, scaleTop - 6.0f, 8.0f, 3.0f }, 1.5f);
    }
}
} // namespace family
