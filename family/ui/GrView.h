#pragma once

#include "FamilyLookAndFeel.h"
#include "PixelImage.h"
#include "RepaintOnChange.h"
#include "family/dsp/GrHistory.h"

namespace family
{
/** Eight seconds of what the compressor did: the level in (filled), the level out (a line), the
    gain taken off (bars from the top), and a needle meter of the reduction now. Passive: the
    editor's tick hands it the history and repaints it. */
class GrView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int columns = GrHistory::columns;

    GrView();
    ~GrView() override;

    void paint (juce::Graphics&) override;

    /** Copies the history (oldest first) and moves the followers one tick on. */
    void update (const GrHistory& history, bool isLive);

    /** Whether the needle, the number or the held value is still on its way to where the last
        update's reduction will leave it: more ticks will change what is shown. */
    bool settling() const noexcept { return isSettling; }

    /** Repaints if anything the view shows differs from what it last drew (a column of the
        history, the needle, the number, a read-out, the theme); while the audio is stopped, or
        silence has filled the history, and the needle has settled: nothing. Returns whether it
        asked for a repaint. */
    bool repaintIfChanged();

    FamilyLookAndFeel* lookAndFeel = nullptr;
    float reductionRange = 20.0f;
    int readout = 0;
    juce::String guide;
    float mixShown = 1.0f, colourShown = -1.0f, ratioShown = 0.0f;
    int layoutVariant = 0;
    float inputDb[columns] {}, outputDb[columns] {}, reductionDb[columns] {};
    float needle = 0.0f, needleVelocity = 0.0f;
    float shown = 0.0f;
    float held = 0.0f;
    int heldTicks = 0;
    bool live = false;
    bool isSettling = false;
    int historyVersion = 0; // counts the updates that changed a column
    int writeIndex = 0;     // the history's write position at the last update: its oldest column

    /** What a paint shows, in the steps it can show it: the plot (history and read-outs) and the
        needle meter beside it, each repainted only when what it shows changed. */
    struct Shown
    {
        struct Plot
        {
            int historyVersion = 0, readout = 0, mixStep = 0, colourStep = 0, ratioStep = 0;
            bool dark = false;
            juce::String guide;
            bool operator== (const Plot&) const;
        } plot;
        struct Needle
        {
            int step = 0;
            bool dark = false;
            bool operator== (const Needle&) const;
        } needle;
        struct Number
        {
            int tenths = 0;
            bool lit = false, dark = false;
            bool operator== (const Number&) const;
        } number;
    };
    Shown shownNow() const;
    RepaintOnChange<Shown::Plot> plotRepaints;
    RepaintOnChange<Shown::Needle> needleRepaints;
    RepaintOnChange<Shown::Number> numberRepaints;

    /** The geometry of a view of the given size. */
    struct Geometry
    {
        Geometry (float width, float height);
        float panelW, plotW, graphW, colW, levelTop, levelH, bottom, barArea;
    };

private:
    /** The history as drawn into `historyImage`, and how far its drawing sits right of where a
        drawing made now would put it (under half a device pixel: the image scrolls by whole
        pixels, the columns by a column's width). */
    struct DrawnHistory
    {
        float inputDb[columns] {}, outputDb[columns] {}, reductionDb[columns] {};
        int writeIndex = 0;
        int backdropVersion = -1; // the backdrop it was drawn over
        double error = 0.0;
    };

    bool historyDrawnAsLayer() const;
    /** Where the needle is drawn at `reduction` dB, the hub included. */
    juce::Rectangle<float> needleBounds (const Geometry&, float reduction) const;
    void drawHistory (juce::Graphics&, const FamilyPalette&, const Geometry&, int from, int to) const;
    void updateBackdrop (const PixelImage::Placement&, const FamilyPalette&, const Geometry&, bool dark);
    void updateHistoryImage (const PixelImage::Placement&, const FamilyPalette&, const Geometry&);
    void drawDialFace (juce::Graphics&, const FamilyPalette&, const Geometry&) const;

    /** What the panel draws behind the view, with the needle meter's face on it, so that the
        view can paint every one of its pixels itself (it is opaque: nothing behind it is painted
        again when it repaints); and the history over it. */
    PixelImage backdrop, historyImage;
    bool backdropDark = false;
    float backdropRange = 0.0f;
    int backdropLayout = -1;
    int backdropVersion = 0;      // counts the backdrops made
    bool backdropScrolls = false; // every row one colour across the plot: scrolling keeps it
    DrawnHistory drawn;
};

/** The transfer curve of the ratio read-out: 1:1 up to the threshold, 1:ratio above it. */
void drawTransferInset (juce::Graphics&, const FamilyPalette&, juce::Rectangle<float> area, float thresholdDb,
                        float ratio, float kneeDb, bool highlight);
} // namespace family
