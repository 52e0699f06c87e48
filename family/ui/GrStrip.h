#pragma once

#include "FamilyPalette.h"
#include "family/dsp/GrHistory.h"

#include <vector>

namespace family
{
/** The gain-reduction scale of every picture of the history, the panel's and the strip's: the
    top of the scale, in dB. */
constexpr float reductionScaleDb = 24.0f;

/** The gain reduction drawn small, for a host to show beside the plug-in's name in a mixer strip
    (from about 56 x 60 pixels) or in its own plug-in window (up to 300 x 300): the last seconds
    of the history as the panel draws them, bars hanging from the top, a bar of the reduction now
    at the right, and its value. Drawn at the size asked, never scaled from another size; `scale`
    is the host's UI scale, which strokes and text follow. Narrow or low sizes leave out the
    scale's marks and the unit rather than squeeze them.

    A host asks for the picture about 30 times a second, so it is kept between calls and only
    what changed is drawn again: the history scrolls by whole pixels, a pixel column standing for
    a fixed group of the history's columns, and only new or changed pixel columns, the bar and the
    number are drawn. Reads only the history's atomics, so it may run on any thread beside the
    audio thread; one thread at a time. */
class GrStrip
{
public:
    /** The height the strip is drawn at for a width and the host's limit: a little taller than
        wide in a narrow strip, flatter when wide, never more than the host allows. */
    static int heightFor (int width, int maxHeight, float scale) noexcept;

    /** The picture at `width` x `height` (ARGB, premultiplied), brought up to date. */
    const juce::Image& draw (int width, int height, float scale, bool dark, const GrHistory&);

private:
    struct Layout
    {
        Layout() = default;
        Layout (int width, int height, float scale);
        int width = 0, height = 0;
        float scale = 0.0f;
        juce::Rectangle<int> plot, meter, value;
        juce::Rectangle<float> textRow;
        float textH = 0.0f;
        int columnsPerPixel = 1;
        bool roomy = false, unit = false, marks = false;
    };

    /** The picture's pixels, what lies behind everything that changes, and the same with the
        history's bar colour over the plot. */
    struct Pixels
    {
        juce::Image::BitmapData out;
        const juce::Image::BitmapData backdrop, underBar;
    };

    void drawBackdrop (const FamilyPalette&);
    void drawColumn (Pixels&, int x, float reduction);
    void drawMeter (Pixels&, float quarterPixels);
    void drawValue (int tenths);

    Layout layout;
    bool drawnDark = false;
    FamilyPalette palette;
    juce::PixelARGB fill, edge, hot; // the bars', their edges' (and the meter's), the meter's when hot
    juce::Image image, backdrop, underBar;
    std::vector<float> drawnColumns;   // the reduction each pixel column of the plot shows
    int64_t drawnNewestGroup = -1;      // the group of history columns the rightmost one shows
    int drawnMeter = -1;                // the bar's length, in quarter pixels
    int drawnTenths = -1;
    uint32_t valueDrawnAt = 0;          // the history's columnsWritten when the number was drawn
};
} // namespace family
