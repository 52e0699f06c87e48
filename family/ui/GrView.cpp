#include "GrView.h"

namespace family
{
namespace
{
constexpr float levelSpanDb = 48.0f;
constexpr float barsTop = 18.0f;
constexpr float dialY = 150.0f;
constexpr float dialHalfAngle = 1.13097346f;
constexpr float showFallDb = 0.7f, heldFallDb = 0.12f;
constexpr int heldHoldTicks = 24;
constexpr float needleStepsPerDb = 100.0f; // far finer than a pixel of the needle's sweep
constexpr float needleBack = -8.0f, needleTip = 58.0f, hubRadius = 7.0f;

float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

/** Where the plot's part of the view ends and the needle meter's begins: what the plot draws
    ends within two units right of the graph; what the meter draws starts further right. */
int plotEdge (const GrView::Geometry& geo) { return (int) std::ceil (geo.graphW) + 4; }

juce::Rectangle<float> numberBox (const GrView::Geometry& geo) { return { geo.plotW, 172.0f, geo.panelW, 36.0f }; }
} // namespace

GrView::Geometry::Geometry (float W, float H)
{
    panelW = std::min (W, 156.0f);
    plotW = W - panelW;
    graphW = std::max (plotW - 14.0f, 0.0f);
    colW = graphW / (float) columns;
    levelTop = 0.38f * H;
    levelH = std::max (H - levelTop, 0.0f);
    bottom = levelTop + levelH;
    barArea = std::max (0.38f * H - 26.0f, 0.0f);
}

GrView::GrView()
{
    // The view paints every pixel it covers (the panel's drawing behind it is kept in its
    // backdrop), so that a repaint of the view does not repaint the panel under it.
    setOpaque (true);
}
GrView::~GrView() = default;

void GrView::update (const GrHistory& history, bool isLive)
{
    // A new column that leaves every column as it was (silence scrolling over silence) changes
    // nothing on screen.
    const int start = history.writeIndex.load();
    bool moved = false;
    for (int i = 0; i < columns; ++i)
    {
        const int idx = (start + i) % columns;
        const float in = history.inputDb[idx].load(), out = history.outputDb[idx].load(), gr = history.reductionDb[idx].load();
        moved |= in != inputDb[i] || out != outputDb[i] || gr != reductionDb[i];
        inputDb[i] = in;
        outputDb[i] = out;
        reductionDb[i] = gr;
    }
    historyVersion += moved ? 1 : 0;
    writeIndex = start;

    const float target = isLive ? history.grNow.load() : 0.0f;
    shown = target > shown ? shown + 0.5f * (target - shown) : std::max (shown - showFallDb, target);
    needleVelocity = (needleVelocity + 0.42f * (target - needle)) * 0.58f;
    needle = std::max (needle + needleVelocity, -1.0f);
    if (shown >= held)
    {
        held = shown;
        heldTicks = 0;
    }
    else if (heldTicks++ >= heldHoldTicks)
        held = std::max (held - heldFallDb, shown);
    live = isLive;

    constexpr float closeEnoughDb = 0.01f;
    isSettling = held > shown || std::abs (shown - target) > closeEnoughDb || std::abs (needle - target) > closeEnoughDb
              || std::abs (needleVelocity) > closeEnoughDb;
}

void drawTransferInset (juce::Graphics& g, const FamilyPalette& p, juce::Rectangle<float> P, float thresholdDb, float ratio,
                        float, bool)
{
    const float T = juce::jlimit (-40.0f, -4.0f, thresholdDb);
    const float R = std::max (ratio, 1.0f);
    const auto point = [&] (float in) {
        const float out = in <= T ? in : T + (in - T) / R;
        return juce::Point<float> (P.getX() + clamp01 ((in + levelSpanDb) / levelSpanDb) * P.getWidth(),
                                   P.getBottom() - clamp01 ((out + levelSpanDb) / levelSpanDb) * P.getHeight());
    };
    const auto curve = [&] (float from, float to) {
        juce::Path path;
        for (int k = 0; k < 49; ++k)
        {
            const auto pt = point (from + (to - from) * (float) k / 48.0f);
            k == 0 ? path.startNewSubPath (pt) : path.lineTo (pt);
        }
        return path;
    };
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    g.setColour (p.ink.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (curve (-levelSpanDb, 0.0f), juce::PathStrokeType (1.6f, curved, juce::PathStrokeType::rounded));
    g.setColour (p.accent);
    g.strokePath (curve (T, 0.0f), juce::PathStrokeType (3.5f, curved, juce::PathStrokeType::rounded));
    g.setColour (p.ink);
    const auto knee = point (T);
    g.fillEllipse (knee.x - 3.0f, knee.y - 3.0f, 6.0f, 6.0f);
}

bool GrView::Shown::Plot::operator== (const Plot& o) const
{
    return historyVersion == o.historyVersion && readout == o.readout && mixStep == o.mixStep && colourStep == o.colourStep
        && ratioStep == o.ratioStep && dark == o.dark && guide == o.guide;
}

bool GrView::Shown::Needle::operator== (const Needle& o) const { return step == o.step && dark == o.dark; }

bool GrView::Shown::Number::operator== (const Number& o) const
{
    return tenths == o.tenths && lit == o.lit && dark == o.dark;
}

GrView::Shown GrView::shownNow() const
{
    // The number as printed, the read-out shapes in steps finer than they can be seen.
    constexpr float readoutSteps = 1000.0f;
    const bool dark = lookAndFeel != nullptr && lookAndFeel->dark;
    Shown s;
    s.plot.historyVersion = historyVersion;
    s.plot.readout = readout;
    s.plot.mixStep = (int) std::lround (mixShown * readoutSteps);
    s.plot.colourStep = (int) std::lround (colourShown * readoutSteps);
    s.plot.ratioStep = (int) std::lround (ratioShown * readoutSteps);
    s.plot.dark = dark;
    s.plot.guide = guide;
    s.needle.step = (int) std::lround (needle * needleStepsPerDb);
    s.needle.dark = dark;
    s.number.tenths = (int) std::lround (held * 10.0f);
    s.number.lit = live && held > 0.05f;
    s.number.dark = dark;
    return s;
}

bool GrView::repaintIfChanged()
{
    const Geometry geo ((float) getWidth(), (float) getHeight());
    const auto now = shownNow();
    const int split = plotEdge (geo);
    const juce::Rectangle<int> dialArea (split, 0, getWidth() - split, getHeight());
    const bool plot = plotRepaints (*this, now.plot, { 0, 0, split, getHeight() });
    if (layoutVariant != 2)
        return plot;

    // The needle's old and new places; the number's box.
    const auto& before = needleRepaints.drawn;
    const auto needleArea = before.has_value() && before->dark == now.needle.dark
        ? needleBounds (geo, (float) before->step / needleStepsPerDb).getUnion (needleBounds (geo, needle))
              .getSmallestIntegerContainer().getIntersection (dialArea)
        : dialArea;
    const bool moved = needleRepaints (*this, now.needle, needleArea);
    const bool number = numberRepaints (*this, now.number, numberBox (geo).getSmallestIntegerContainer());
    return plot || moved || number;
}

juce::Rectangle<float> GrView::needleBounds (const Geometry& geo, float reduction) const
{
    const float cx = geo.plotW + geo.panelW / 2.0f;
    const float a = -dialHalfAngle + 2.0f * dialHalfAngle * clamp01 (reduction / reductionRange);
    const auto at = [&] (float r) { return juce::Point<float> (cx + r * std::sin (a), dialY - r * std::cos (a)); };
    // The line's half width and a pixel of antialiasing around it; the hub drawn over it.
    return juce::Rectangle<float> (at (needleBack), at (needleTip)).expanded (3.0f)
        .getUnion ({ cx - hubRadius - 1.0f, dialY - hubRadius - 1.0f, 2.0f * hubRadius + 2.0f, 2.0f * hubRadius + 2.0f });
}

bool GrView::historyDrawnAsLayer() const
{
    // The mix read-out draws the output line in its own colour, the ratio read-out lays a band
    // under it: those draw the history afresh. Every other read-out only draws over it.
    return readout != 5 && ! (readout == 4 && colourShown < 0.0f);
}

void GrView::drawHistory (juce::Graphics& g, const FamilyPalette& p, const Geometry& geo, int from, int to) const
{
    // Columns `from` to `to`: what lies between columns from + 1 and to - 2 is exactly what a
    // drawing of every column gives there.
    const auto levelY = [&] (float db) { return geo.bottom - clamp01 ((db + levelSpanDb) / levelSpanDb) * geo.levelH; };
    const auto barLen = [&] (float db) { return clamp01 (db / reductionRange) * geo.barArea; };
    const auto xOf = [&] (int i) { return ((float) i + 0.5f) * geo.colW; };
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;

    juce::Path in;
    in.startNewSubPath (from == 0 ? 0.0f : xOf (from), geo.bottom);
    for (int i = from; i < to; ++i)
        in.lineTo (xOf (i), levelY (inputDb[i]));
    in.lineTo (to == columns ? geo.graphW : xOf (to - 1), geo.bottom);
    in.closeSubPath();
    g.setColour (p.divider.withAlpha ((juce::uint8) 0x6b));
    g.fillPath (in);

    if (readout == 5)
    {
        juce::Path band;
        for (int i = from; i < to; ++i)
            i == from ? band.startNewSubPath (xOf (i), levelY (inputDb[i])) : band.lineTo (xOf (i), levelY (inputDb[i]));
        for (int i = to - 1; i >= from; --i)
            band.lineTo (xOf (i), levelY (outputDb[i]));
        band.closeSubPath();
        g.setColour (p.accent.withAlpha ((juce::uint8) 0x8c));
        g.fillPath (band);
    }

    juce::Path out;
    for (int i = from; i < to; ++i)
        i == from ? out.startNewSubPath (xOf (i), levelY (outputDb[i])) : out.lineTo (xOf (i), levelY (outputDb[i]));
    if (readout == 4 && colourShown < 0.0f)
    {
        g.setColour (p.accent.withAlpha (mixShown < 0.0f ? 0.2f : 0.2f + 0.8f * std::min (mixShown, 1.0f)));
        g.strokePath (out, juce::PathStrokeType (2.6f, curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (p.ink.withAlpha ((juce::uint8) 0xd9));
        g.strokePath (out, juce::PathStrokeType (1.6f, curved, juce::PathStrokeType::rounded));
    }

    const float barWidth = std::max (geo.colW + 0.4f, 1.0f);
    g.setColour (p.accent.withAlpha ((juce::uint8) 0x8c));
    for (int i = from; i < to; ++i)
        if (barLen (reductionDb[i]) > 0.5f)
            g.fillRect (juce::Rectangle<float> ((float) i * geo.colW, barsTop, barWidth, barLen (reductionDb[i])));
    g.setColour (p.accent);
    for (int i = from; i < to; ++i)
        if (const float b = barLen (reductionDb[i]); b > 0.5f)
            g.fillRect (juce::Rectangle<float> ((float) i * geo.colW, barsTop + b - 1.3f, barWidth, 1.3f));
}

void GrView::updateBackdrop (const PixelImage::Placement& placement, const FamilyPalette& p, const Geometry& geo, bool dark)
{
    if (! backdrop.place (placement, true) && backdropDark == dark && backdropRange == reductionRange
        && backdropLayout == layoutVariant)
        return;
    ++backdropVersion;
    backdropDark = dark;
    backdropRange = reductionRange;
    backdropLayout = layoutVariant;
    backdropScrolls = false;
    auto& image = backdrop.image;
    if (! image.isValid())
        return;
    juce::Graphics g (image);
    g.addTransform (backdrop.toPixels());
    if (auto* panel = getParentComponent())
    {
        // The panel's own drawing, without its children, on this view's pixels (the panel
        // covers them all).
        const juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation ((float) -getX(), (float) -getY()));
        panel->paint (g);
    }
    else
        image.clear (image.getBounds());
    // The needle meter's face, which never moves, on the backdrop beside the plot.
    if (layoutVariant == 2)
        drawDialFace (g, p, geo);
    // The history's image scrolls its backdrop with it: right only where every row of the plot
    // is one colour, as under the panel's vertical gradient. Otherwise each new column redraws
    // the plot.
    const int plotPx = std::min (image.getWidth(), (int) std::ceil ((float) plotEdge (geo) * placement.scale) + 1);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    backdropScrolls = true;
    for (int y = 0; y < image.getHeight() && backdropScrolls; ++y)
    {
        const auto* row = pixels.getLinePointer (y);
        for (int x = 1; x < plotPx && backdropScrolls; ++x)
            backdropScrolls = std::equal (row, row + pixels.pixelStride, row + x * pixels.pixelStride);
    }
}

void GrView::updateHistoryImage (const PixelImage::Placement& viewPlacement, const FamilyPalette& p, const Geometry& geo)
{
    // Drawn into the image: what a drawing of the columns from `from` on covers, left of which
    // nothing changed; the margin keeps the old last column's end cap and closing edge, which
    // a later column replaces, inside the redrawn part.
    constexpr int margin = 4;
    auto placement = viewPlacement;
    placement.width = plotEdge (geo);
    // Drawn afresh over a new backdrop (theme, range or size changed, also while a read-out drew
    // the history without this image).
    bool full = historyImage.place (placement, true) || drawn.backdropVersion != backdropVersion || ! backdropScrolls;

    // How many columns the history moved on, and the first column (after moving) that differs
    // from what was drawn.
    const int moved = (writeIndex - drawn.writeIndex + columns) % columns;
    int firstChanged = columns - moved;
    for (int i = 0; i < columns - moved && ! full; ++i)
        if (inputDb[i] != drawn.inputDb[i + moved] || outputDb[i] != drawn.outputDb[i + moved]
            || reductionDb[i] != drawn.reductionDb[i + moved])
        {
            firstChanged = i;
            break;
        }
    if (firstChanged == columns && ! full)
        return; // nothing new
    const int from = firstChanged - margin;
    full = full || from < columns / 2;

    auto& image = historyImage.image;
    if (! image.isValid())
        return;
    const double columnPx = (double) geo.colW * placement.scale;
    const auto pixelOf = [&] (int column) {
        return std::max (0, (int) std::floor ((double) column * columnPx + placement.fractionX + drawn.error));
    };
    // Puts the backdrop back from pixel `left` to `right` and draws the columns from `first`
    // to `last` over it.
    const auto redraw = [&] (int left, int right, int first, int last) {
        juce::Graphics layer (image);
        layer.reduceClipRegion ({ left, 0, right - left, image.getHeight() });
        layer.drawImageAt (backdrop.image, 0, 0);
        layer.addTransform (historyImage.toPixels ((float) drawn.error));
        drawHistory (layer, p, geo, std::max (0, first), std::min (columns, last));
    };
    if (full)
    {
        drawn.error = 0.0;
        redraw (0, image.getWidth(), 0, columns);
    }
    else
    {
        // Scroll by whole pixels; the rest of the column widths stays in the error. Then the
        // new columns on the right and the oldest on the left, where the filled level now
        // starts from the bottom.
        const double wanted = drawn.error + moved * columnPx;
        const int step = (int) std::lround (wanted);
        drawn.error = wanted - step;
        if (step > 0 && step < image.getWidth())
            image.moveImageSection (0, 0, step, 0, image.getWidth() - step, image.getHeight());
        redraw (pixelOf (from), image.getWidth(), from - margin, columns);
        if (moved > 0)
            redraw (0, pixelOf (margin), 0, 2 * margin + 1);
    }
    std::copy (std::begin (inputDb), std::end (inputDb), drawn.inputDb);
    std::copy (std::begin (outputDb), std::end (outputDb), drawn.outputDb);
    std::copy (std::begin (reductionDb), std::end (reductionDb), drawn.reductionDb);
    drawn.writeIndex = writeIndex;
    drawn.backdropVersion = backdropVersion;
}

void GrView::drawDialFace (juce::Graphics& g, const FamilyPalette& p, const Geometry& geo) const
{
    const float cx = geo.plotW + geo.panelW / 2.0f;
    const auto angle = [&] (float v) { return -dialHalfAngle + 2.0f * dialHalfAngle * clamp01 (v / reductionRange); };
    const auto at = [&] (float r, float a) { return juce::Point<float> (cx + r * std::sin (a), dialY - r * std::cos (a)); };
    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;

    g.setColour (p.muted);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.12f));
    g.drawText ("GAIN REDUCTION", juce::Rectangle<int> ((int) geo.plotW, 2, (int) geo.panelW, 14), juce::Justification::centred, true);

    const juce::PathStrokeType dialStroke (7.0f, curved, juce::PathStrokeType::butt);
    juce::Path dial;
    dial.addCentredArc (cx, dialY, 62.0f, 62.0f, 0.0f, -dialHalfAngle, dialHalfAngle, true);
    g.setColour (p.divider);
    g.strokePath (dial, dialStroke);
    juce::Path hot;
    hot.addCentredArc (cx, dialY, 62.0f, 62.0f, 0.0f, angle (0.75f * reductionRange), dialHalfAngle, true);
    g.setColour (p.warning);
    g.strokePath (hot, dialStroke);

    g.setFont (familyFont (10.0f, false));
    for (int v = 0; (float) v <= reductionRange; v += 5)
    {
        const float a = angle ((float) v);
        g.setColour (p.muted);
        g.drawLine (juce::Line<float> (at (68.0f, a), at (74.0f, a)), 1.5f);
        const auto corner = at (86.0f, a) - juce::Point<float> (12.0f, 7.0f);
        g.drawText (juce::String (v), juce::Rectangle<int> (juce::roundToInt (corner.x), juce::roundToInt (corner.y), 24, 14),
                    juce::Justification::centred, false);
    }
}

void GrView::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel != nullptr ? lookAndFeel->palette : familyPalette (*this);
    const float W = (float) getWidth(), H = (float) getHeight();
    const Geometry geo (W, H);
    const auto levelY = [&] (float db) { return geo.bottom - clamp01 ((db + levelSpanDb) / levelSpanDb) * geo.levelH; };
    const auto barLen = [&] (float db) { return clamp01 (db / reductionRange) * geo.barArea; };
    const auto xOf = [&] (int i) { return ((float) i + 0.5f) * geo.colW; };

    // The history is kept as an image over the backdrop, scrolled, with only the new columns
    // drawn into it; the needle meter's face is on the backdrop. A paint puts them back where
    // the clip reaches and draws what moves over them.
    const auto placement = PixelImage::placementOf (*this, g);
    updateBackdrop (placement, p, geo, lookAndFeel != nullptr && lookAndFeel->dark);
    const auto clip = g.getClipBounds();
    const juce::Rectangle<int> plotArea (0, 0, plotEdge (geo), getHeight());
    const juce::Rectangle<int> dialArea (plotArea.getRight(), 0, getWidth() - plotArea.getRight(), getHeight());

    if (clip.intersects (dialArea))
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (dialArea);
        backdrop.drawInto (g);
        if (layoutVariant == 2)
        {
            const float cx = geo.plotW + geo.panelW / 2.0f;
            const float a = -dialHalfAngle + 2.0f * dialHalfAngle * clamp01 (needle / reductionRange);
            const auto at = [&] (float r) { return juce::Point<float> (cx + r * std::sin (a), dialY - r * std::cos (a)); };
            g.setColour (p.ink);
            g.drawLine (juce::Line<float> (at (needleBack), at (needleTip)), 2.6f);
            g.setColour (p.accent);
            g.fillEllipse (cx - hubRadius, dialY - hubRadius, 2.0f * hubRadius, 2.0f * hubRadius);

            g.setColour (live && held > 0.05f ? p.ink : p.muted);
            g.setFont (familyFont (30.0f, true));
            g.drawText (juce::String (held, 1), numberBox (geo), juce::Justification::centred, false);
            g.setColour (p.muted);
            g.setFont (familyFont (12.0f, true));
            g.drawText ("dB", juce::Rectangle<float> (geo.plotW, 208.0f, geo.panelW, 16.0f), juce::Justification::centred, false);
        }
    }
    if (! clip.intersects (plotArea))
        return;

    g.reduceClipRegion (plotArea);
    if (historyDrawnAsLayer())
    {
        updateHistoryImage (placement, p, geo);
        historyImage.drawInto (g);
    }
    else
    {
        backdrop.drawInto (g);
        drawHistory (g, p, geo, 0, columns);
    }

    if (readout == 4 && colourShown >= 0.0f)
    {
        juce::Random random (7);
        g.setColour (p.positive.withAlpha ((juce::uint8) 0xe6));
        for (int i = 0; i < columns; i += 2)
        {
            const float r1 = random.nextFloat(), r2 = random.nextFloat(), r3 = random.nextFloat();
            const float x = ((float) i + 0.5f + 3.0f * (r1 - 0.5f)) * geo.colW;
            const float y = levelY (outputDb[i]) + (0.5f + 3.5f * colourShown) * 2.0f * (r2 - 0.5f) * r3;
            g.fillRect (juce::Rectangle<float> (x, y, 1.6f, 1.6f));
        }
    }

    if (readout == 6 || readout == 7)
    {
        g.setColour (p.ink);
        for (int i = 0; i < columns - 1; ++i)
        {
            const float bi = barLen (reductionDb[i]), bj = barLen (reductionDb[i + 1]);
            if ((readout == 6 && bj > bi + 0.01f) || (readout == 7 && bj < bi - 0.01f))
                g.drawLine (xOf (i), barsTop + bi, xOf (i + 1), barsTop + bj, 3.0f);
        }
    }

    g.setColour (p.divider);
    g.fillRect (juce::Rectangle<float> (0.0f, geo.barArea + 22.0f, geo.graphW, 1.0f));
    g.fillRect (juce::Rectangle<float> (0.0f, 16.0f, geo.graphW, 1.0f));

    g.setColour (p.muted);
    g.setFont (familyFont (10.5f, false).withExtraKerningFactor (0.1f));
    g.drawText ("GAIN TAKEN OFF", juce::Rectangle<int> (2, 1, 140, 12), juce::Justification::centredLeft, true);

    if (readout == 5 && ratioShown > 0.0f)
    {
        const juce::Rectangle<float> box (8.0f, geo.levelTop + 8.0f, 132.0f, 112.0f);
        g.setColour (p.panel.withAlpha ((juce::uint8) 0xf0));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (p.divider);
        g.drawRoundedRectangle (box, 8.0f, 1.2f);
        const juce::Rectangle<float> P (20.0f, geo.levelTop + 22.0f, 108.0f, 84.0f);
        g.setColour (p.muted.withAlpha ((juce::uint8) 0x80));
        g.drawLine (P.getX(), P.getBottom(), P.getRight(), P.getY(), 1.0f);
        drawTransferInset (g, p, P, -20.0f, ratioShown, 0.0f, false);
    }

    if (readout != 0 && guide.isNotEmpty())
    {
        const float y = readout == 6 || readout == 7 ? barsTop + geo.barArea - 11.0f : geo.levelTop + 22.0f;
        const auto font = familyFont (10.5f, false).withExtraKerningFactor (0.05f);
        const float w = font.getStringWidthFloat (guide);
        const juce::Rectangle<float> pill (geo.graphW - 2.0f - (w + 12.0f), y - 7.5f, w + 12.0f, 15.0f);
        g.setColour (p.panel.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (pill, 7.5f);
        g.setColour (p.accent);
        g.setFont (font);
        g.drawText (guide, pill, juce::Justification::centred, false);
    }
}
} // namespace family
