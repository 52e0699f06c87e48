/*
 * Renders gain reduction into a cached image and redraws as little as each call allows. `draw`
 * first rebuilds the layout, the colours and two prepared images when the size, scale or theme
 * differs; one image is the background, the other the same with the bar colour laid over the plot.
 * Columns are then mostly copied from these two instead of blended. The `drawn...` members record
 * what the image shows, so pixels and records must change together: a record updated without its
 * pixels would leave stale content in place.
 */
#include "GrStrip.h"

#include "FamilyFont.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace family
{
namespace
{
// Up to three columns of the history per pixel of the plot: about 2.7 s across a 56-pixel
// strip, more of the eight seconds as the strip widens.
constexpr int mostColumnsPerPixel = 3;
constexpr float markStepDb = 6.0f;
constexpr float shortestStrip = 60.0f; // pixels at UI scale 1
constexpr float heightPerWidth = 0.75f;
constexpr uint32_t valueEveryColumns = 5; // the number changes at most ten times a second

float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }

} // namespace

// At scale 1 a width of 56 wants 42 pixels and is raised to 60, while 300 gives 225. A negative
// limit counts as 0, since std::clamp needs its bounds in order.
int GrStrip::heightFor (int width, int maxHeight, float scale) noexcept
{
    const float wanted = std::max ((float) width * heightPerWidth, shortestStrip * scale);
    return std::clamp ((int) std::lround (wanted), 0, std::max (maxHeight, 0));
}

// At 56 x 60 and scale 1 the padding is 2, the text 10 high and the plot 60 - 6 - 10 = 44 high.
// That is enough for marks, but without `roomy` there is no gutter, so the plot is 56 - 4 - 5 - 3
// = 44 wide.
GrStrip::Layout::Layout (int w, int h, float sc) : width (w), height (h), scale (sc)
{
    const float s = std::clamp (scale, 0.5f, 4.0f);
    const int pad = (int) std::lround (2.0f * s);
    const int meterW = (int) std::lround (5.0f * s), gap = (int) std::lround (3.0f * s);
    roomy = h >= 100 && (float) w >= 150.0f * s;
    unit = (float) w >= 80.0f * s;
    textH = std::round ((roomy ? 13.0f : 10.0f) * s);
    const int plotH = std::max (h - 3 * pad - (int) textH, 0);
    marks = (float) plotH >= 40.0f * s;
    // The marks' labels sit in a gutter left of the plot, where the history never scrolls them.
    const int gutter = marks && roomy ? (int) std::ceil (12.0f * s) : 0;
    const int plotW = std::max (w - 2 * pad - gutter - meterW - gap, 0);
    plot = { pad + gutter, pad, plotW, plotH };
    meter = { plot.getRight() + gap, pad, meterW, plotH };
    textRow = { (float) pad, (float) (h - pad) - textH, (float) std::max (w - 2 * pad, 0), textH };
    // Sized for two digits before the point, which is why `draw` caps the number at 99.9.
    const int valueW = (int) std::ceil (familyFont (textH, false).getStringWidthFloat ("00.0")) + 1;
    value = textRow.getSmallestIntegerContainer().withWidth (std::min (valueW, std::max (w - 2 * pad, 0)));
    columnsPerPixel = std::clamp (GrHistory::columns / std::max (plotW, 1), 1, mostColumnsPerPixel);
}

void GrStrip::drawBackdrop (const FamilyPalette& p)
{
    const auto& L = layout;
    const float s = std::clamp (L.scale, 0.5f, 4.0f);
    // At least one pixel each way keeps the image valid at size zero. A software ARGB image holds
    // its pixels in plain memory, as the PixelARGB casts in the drawing methods need.
    backdrop = juce::Image (juce::Image::ARGB, std::max (L.width, 1), std::max (L.height, 1), true, juce::SoftwareImageType());
    juce::Graphics g (backdrop);
    g.fillAll (p.panel);
    g.setColour (p.well);
    g.fillRect (L.plot);
    g.fillRect (L.meter);

    // The scale's marks, where there is room for them to read as marks.
    if (L.marks)
    {
        g.setFont (familyFont (8.0f * s, false));
        // Marks fall at 6, 12 and 18 dB; 24 would be the plot's bottom edge.
        for (float db = markStepDb; db < reductionScaleDb; db += markStepDb)
        {
            const float y = (float) L.plot.getY() + db / reductionScaleDb * (float) L.plot.getHeight();
            g.setColour (p.divider);
            g.fillRect ((float) L.plot.getX(), y - 0.5f * s, (float) L.plot.getWidth(), s);
            if (L.roomy)
            {
                g.setColour (p.muted);
                g.drawText (juce::String ((int) db), juce::Rectangle<float> (0.0f, y - 5.0f * s, (float) L.plot.getX() - 1.5f * s, 10.0f * s),
                            juce::Justification::centredRight, false);
            }
        }
    }
    g.setColour (p.muted);
    g.setFont (familyFont (L.textH * 0.8f, false));
    if (L.unit)
        g.drawText ("dB", L.textRow.withTrimmedLeft ((float) L.value.getWidth() + 2.0f * s), juce::Justification::centredLeft, false);
    if (L.roomy)
    {
        g.setFont (familyFont (L.textH * 0.8f, false).withExtraKerningFactor (0.1f));
        g.drawText ("GAIN REDUCTION", L.textRow, juce::Justification::centredRight, false);
    }

    // What a bar's pixels are: the bar's colour over the backdrop, marks and all.
    underBar = backdrop.createCopy();
    // Colour and alpha must match `fill`, or the copied rows of a bar would differ from the
    // blended row at its edge.
    juce::Graphics bar (underBar);
    bar.setColour (p.accent.withAlpha ((juce::uint8) 0x8c));
    bar.fillRect (L.plot);
}

void GrStrip::drawColumn (Pixels& to, int x, float reduction)
{
    // Row by row: the bar's pixels above its edge, the edge, the backdrop below; only the rows
    // the bar's ends cross are blended.
    const auto& plot = layout.plot;
    // With a plot 44 high at scale 1, 6 dB gives a length of 11 and an edge starting at 9.7. Rows
    // 0 to 8 copy the bar, row 9 blends 0.7 of fill and 0.3 of edge over the backdrop, row 10 is
    // all edge, and the rest is backdrop.
    const float length = clamp01 (reduction / reductionScaleDb) * (float) plot.getHeight();
    const float visible = length >= 0.5f ? length : 0.0f;
    const float edgeStart = visible - std::min (1.3f * std::clamp (layout.scale, 0.5f, 4.0f), visible);
    const int px = plot.getX() + x;
    for (int r = 0; r < plot.getHeight(); ++r)
    {
        const int y = plot.getY() + r;
        auto* out = reinterpret_cast<juce::PixelARGB*> (to.out.getPixelPointer (px, y));
        const float top = (float) r, bottom = (float) (r + 1);
        if (bottom <= edgeStart)
            *out = *reinterpret_cast<const juce::PixelARGB*> (to.underBar.getPixelPointer (px, y));
        else if (top >= visible)
            *out = *reinterpret_cast<const juce::PixelARGB*> (to.backdrop.getPixelPointer (px, y));
        else if (top >= edgeStart && bottom <= visible)
            *out = edge;
        else
        {
            *out = *reinterpret_cast<const juce::PixelARGB*> (to.backdrop.getPixelPointer (px, y));
            auto under = fill;
            under.multiplyAlpha (std::max (0.0f, std::min (bottom, edgeStart) - top));
            out->blend (under);
            auto rim = edge;
            rim.multiplyAlpha (std::max (0.0f, std::min (bottom, visible) - std::max (top, edgeStart)));
            out->blend (rim);
        }
    }
}

void GrStrip::drawMeter (Pixels& to, float quarterPixels)
{
    const auto& m = layout.meter;
    const float length = quarterPixels / 4.0f;
    // The whole bar changes colour from three quarters of its height, 18 dB on this scale, so
    // every row is written again.
    const auto colour = length >= 0.75f * (float) m.getHeight() ? hot : edge;
    for (int r = 0; r < m.getHeight(); ++r)
        for (int x = m.getX(); x < m.getRight(); ++x)
        {
            const int y = m.getY() + r;
            auto* out = reinterpret_cast<juce::PixelARGB*> (to.out.getPixelPointer (x, y));
            if ((float) (r + 1) <= length)
            {
                *out = colour;
                continue;
            }
            *out = *reinterpret_cast<const juce::PixelARGB*> (to.backdrop.getPixelPointer (x, y));
            // The row the bar ends in is covered in part: a length of 10.25 blends row 10 at a
            // quarter.
            if ((float) r < length)
            {
                auto part = colour;
                part.multiplyAlpha (length - (float) r);
                out->blend (part);
            }
        }
}

void GrStrip::drawValue (int tenths)
{
    juce::Graphics g (image);
    g.reduceClipRegion (layout.value);
    // Putting the backdrop back inside the clip erases the old number before the new one is drawn.
    g.drawImageAt (backdrop, 0, 0);
    g.setColour (palette.ink);
    g.setFont (familyFont (layout.textH, false));
    g.drawText (juce::String ((float) tenths / 10.0f, 1), layout.value, juce::Justification::centredRight, false);
}

const juce::Image& GrStrip::draw (int width, int height, float scale, bool dark, const GrHistory& history)
{
    if (width != layout.width || height != layout.height || scale != layout.scale || dark != drawnDark || ! image.isValid())
    {
        layout = Layout (width, height, scale);
        drawnDark = dark;
        palette = dark ? FamilyPalette::dark() : FamilyPalette::light();
        fill = palette.accent.withAlpha ((juce::uint8) 0x8c).getPixelARGB();
        edge = palette.accent.getPixelARGB();
        hot = palette.warning.getPixelARGB();
        drawBackdrop (palette);
        image = backdrop.createCopy();
        // NaN equals nothing, itself included, so every column fails the comparison below and is
        // drawn.
        drawnColumns.assign ((size_t) layout.plot.getWidth(), std::numeric_limits<float>::quiet_NaN());
        drawnNewestGroup = -1;
        drawnMeter = drawnTenths = -1;
    }
    const auto& plot = layout.plot;
    // Acquire keeps the relaxed column reads below from moving ahead of this load.
    const uint32_t written = history.columnsWritten.load (std::memory_order_acquire);
    const float now = std::max (history.grNow.load (std::memory_order_relaxed), 0.0f);
    const int plotW = plot.getWidth();
    if (plotW > 0 && plot.getHeight() >= 4)
    {
        Pixels pixels { { image, juce::Image::BitmapData::readWrite },
                        { backdrop, juce::Image::BitmapData::readOnly },
                        { underBar, juce::Image::BitmapData::readOnly } };
        const int per = layout.columnsPerPixel;
        // With 3 columns per pixel and 10 written, the newest column is 9, in group 3 (columns 9
        // to 11). The rightmost pixel column may thus stand for a group still filling, and is
        // redrawn as its maximum grows.
        const int64_t newestGroup = written == 0 ? 0 : (int64_t) (written - 1) / per;
        const int64_t shift = newestGroup - drawnNewestGroup;
        // Nothing can be kept on the first drawing, when the count has gone back, or when the move
        // is as wide as the plot.
        if (drawnNewestGroup < 0 || shift < 0 || shift >= plotW)
        {
            std::fill (drawnColumns.begin(), drawnColumns.end(), std::numeric_limits<float>::quiet_NaN());
        }
        else if (shift > 0)
        {
            // Scroll: each pixel column stands for the same group of history columns as before.
            const int s = (int) shift;
            // Source and destination overlap within a row, hence memmove.
            for (int y = plot.getY(); y < plot.getBottom(); ++y)
                std::memmove (pixels.out.getPixelPointer (plot.getX(), y), pixels.out.getPixelPointer (plot.getX() + s, y),
                              (size_t) (plotW - s) * sizeof (juce::PixelARGB));
            // The records move with their pixels; the columns uncovered at the right become NaN so
            // that they are drawn.
            std::rotate (drawnColumns.begin(), drawnColumns.begin() + s, drawnColumns.end());
            std::fill (drawnColumns.end() - s, drawnColumns.end(), std::numeric_limits<float>::quiet_NaN());
        }
        drawnNewestGroup = newestGroup;

        const int64_t oldestHeld = (int64_t) written - GrHistory::columns;
        const int64_t firstColumn = (newestGroup - (plotW - 1)) * per;
        // Early on the first column is negative and so is its remainder; adding the ring's size
        // before the second remainder brings the slot into range.
        int slot = (int) (((firstColumn % GrHistory::columns) + GrHistory::columns) % GrHistory::columns);
        for (int x = 0; x < plotW; ++x)
        {
            const int64_t group = newestGroup - (plotW - 1 - x);
            float reduction = 0.0f;
            // `slot` advances even for columns that are skipped, not yet written or already
            // overwritten, so it stays in step with `c`. Taking the group's maximum keeps a short
            // peak visible.
            for (int64_t c = group * per; c < (group + 1) * per; ++c, slot = slot + 1 == GrHistory::columns ? 0 : slot + 1)
                if (c >= 0 && c >= oldestHeld && c < (int64_t) written)
                    reduction = std::max (reduction, history.reductionDb[slot].load (std::memory_order_relaxed));
            if (reduction == drawnColumns[(size_t) x])
                continue;
            drawColumn (pixels, x, reduction);
            drawnColumns[(size_t) x] = reduction;
        }

        // Rounding to quarter pixels spares a redraw for changes too small to see: 6 dB on 44
        // pixels is 44 quarters.
        const int quarterPixels = (int) std::lround (clamp01 (now / reductionScaleDb) * (float) plot.getHeight() * 4.0f);
        if (quarterPixels != drawnMeter)
        {
            drawMeter (pixels, (float) quarterPixels);
            drawnMeter = quarterPixels;
        }
    }

    const int tenths = std::min ((int) std::lround (now * 10.0f), 999);
    // A changed number waits until enough columns have been written since the last one, except on
    // the first drawing or when the count has gone back.
    if (tenths != drawnTenths && (drawnTenths < 0 || written - valueDrawnAt >= valueEveryColumns || written < valueDrawnAt))
    {
        drawValue (tenths);
        drawnTenths = tenths;
        valueDrawnAt = written;
    }
    // The reference is to the kept image, which the next call draws over.
    return image;
}
} // namespace family
