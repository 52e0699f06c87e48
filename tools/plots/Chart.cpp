/*
 * Collects named curves and draws them with their axes, grid and legend into an in-memory image,
 * which is then saved as a PNG. Curves and legend placement have to be set before writePng, since
 * painting happens inside that call. Both value-to-pixel mappings start from one fixed plot
 * rectangle, so grid lines, tick labels and curves line up. A curve's index links its line to its
 * legend row through a shared colour table.
 */
#include "Chart.h"

#include "PxFonts.h"

#include <algorithm>

namespace pxplots
{
namespace
{
// One colour per curve, in order; chosen to stay apart for readers with colour-blindness.
const juce::Colour curveColours[] = { juce::Colour (0xff1f77b4), juce::Colour (0xffe6550d), juce::Colour (0xff2ca02c),
                                      juce::Colour (0xff9467bd), juce::Colour (0xff222222), juce::Colour (0xffd62728) };

juce::Font chartFont (float height)
{
    // Static, so the typeface is built from the embedded bytes on the first call and shared by
    // every later size.
    static const auto face = juce::Typeface::createSystemTypefaceFor (PxFonts::RobotoRegular_ttf,
                                                                     (size_t) PxFonts::RobotoRegular_ttfSize);
    return juce::Font (face).withHeight (height);
}

juce::String tickText (double v)
{
    // Ticks from 1000 up in magnitude are shortened: 20000 gives "20k", 1500 gives "1.5k" and 0.5
    // stays "0.5". The small tolerance lets a tick that rounding has moved slightly off a whole
    // number still print without a decimal.
    const bool thousands = std::abs (v) >= 1000.0;
    const double shown = thousands ? v / 1000.0 : v;
    const bool whole = std::abs (shown - std::round (shown)) < 1e-9;
    return juce::String (shown, whole ? 0 : 1) + (thousands ? "k" : "");
}
} // namespace

Chart::Chart (juce::String t, Axis x, Axis y) : title (std::move (t)), xAxis (std::move (x)), yAxis (std::move (y)) {}

// The order of calls matters: it picks the colour and the legend row, and later curves are drawn
// over earlier ones.
void Chart::addCurve (const juce::String& name, std::vector<juce::Point<double>> points)
{
    curves.push_back ({ name, std::move (points) });
}

bool Chart::writePng (const juce::File& file) const
{
    juce::Image image (juce::Image::RGB, width, height, true);
    {
        // The inner scope ends the drawing context before the image is encoded.
        juce::Graphics g (image);
        paint (g);
    }
    file.getParentDirectory().createDirectory();
    // A JUCE file stream opens an existing file at its end, so an old picture has to go first or
    // the new data would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Rectangle<float> Chart::plotArea() const
{
    // Margins are 80 left, 30 right, 50 above and 60 below for title, tick texts and axis labels.
    // At 900 by 520 the plot spans x 80 to 870 and y 50 to 460.
    return { 80.0f, 50.0f, (float) width - 110.0f, (float) height - 110.0f };
}

float Chart::toX (double v) const
{
    const auto area = plotArea();
    // A logarithmic axis needs positive values and limits. On 200 to 20000, the value 2000 gives
    // log 10 / log 100 = 0.5, which lands at x = 80 + 395 = 475. Values outside the axis map
    // outside the plot and are left to the clip region in paint.
    const double t = xAxis.logarithmic ? std::log (v / xAxis.from) / std::log (xAxis.to / xAxis.from)
                                       : (v - xAxis.from) / (xAxis.to - xAxis.from);
    return area.getX() + (float) t * area.getWidth();
}

float Chart::toY (double v) const
{
    const auto area = plotArea();
    // Unlike toX this clamps, so a level far below the axis runs along the bottom edge. Pixel y
    // grows downwards, hence the subtraction from the bottom: on -40 to 0, the value -10 gives t =
    // 0.75 and y = 460 - 307.5 = 152.5.
    const double t = (juce::jlimit (yAxis.from, yAxis.to, v) - yAxis.from) / (yAxis.to - yAxis.from);
    return area.getBottom() - (float) t * area.getHeight();
}

std::vector<double> Chart::ticks (const Axis& axis) const
{
    std::vector<double> result;
    if (axis.logarithmic)
    {
        // Starts at the power of ten at or below the lower limit, so candidates can fall outside
        // the axis and are filtered. For 200 to 20000 it starts at 100, drops that, and keeps 200,
        // 500, 1000 and so on up to 20000. The axis step is not used here.
        for (double decade = std::pow (10.0, std::floor (std::log10 (axis.from))); decade <= axis.to; decade *= 10.0)
            for (double m : { 1.0, 2.0, 5.0 })
                if (m * decade >= axis.from - 1e-9 && m * decade <= axis.to + 1e-9)
                    result.push_back (m * decade);
        return result;
    }
    // Repeated addition gathers rounding error, so a millionth of a step is allowed for the last
    // tick to be kept. The step must be positive or the loop would not end. Ticks count from the
    // lower limit: -16 to 1 by 2 ends at 0.
    for (double v = axis.from; v <= axis.to + axis.step * 1e-6; v += axis.step)
        result.push_back (v);
    return result;
}

void Chart::paint (juce::Graphics& g) const
{
    const auto area = plotArea();
    g.fillAll (juce::Colours::white);

    g.setColour (juce::Colour (0xff222222));
    g.setFont (chartFont (19.0f));
    g.drawText (title, juce::Rectangle<float> (0.0f, 10.0f, (float) width, 30.0f), juce::Justification::centred);

    g.setFont (chartFont (13.0f));
    for (double v : ticks (xAxis))
    {
        const float x = toX (v);
        g.setColour (juce::Colour (0xffe4e4e4));
        g.drawVerticalLine ((int) std::round (x), area.getY(), area.getBottom());
        g.setColour (juce::Colour (0xff555555));
        g.drawText (tickText (v), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f),
                    juce::Justification::centred);
    }
    for (double v : ticks (yAxis))
    {
        const float y = toY (v);
        g.setColour (juce::Colour (0xffe4e4e4));
        g.drawHorizontalLine ((int) std::round (y), area.getX(), area.getRight());
        g.setColour (juce::Colour (0xff555555));
        g.drawText (tickText (v), juce::Rectangle<float> (area.getX() - 56.0f, y - 8.0f, 48.0f, 16.0f),
                    juce::Justification::centredRight);
    }
    g.setColour (juce::Colour (0xff888888));
    g.drawRect (area, 1.0f);

    g.setColour (juce::Colour (0xff222222));
    g.setFont (chartFont (15.0f));
    g.drawText (xAxis.label, juce::Rectangle<float> (area.getX(), area.getBottom() + 28.0f, area.getWidth(), 20.0f),
                juce::Justification::centred);
    {
        juce::Graphics::ScopedSaveState rotated (g);
        // Turns the drawing a quarter anticlockwise about (20, plot centre). The text box is
        // therefore as wide as the plot is high and centred on that pivot. The saved state undoes
        // the turn before the curves are drawn.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 20.0f, area.getCentreY()));
        g.drawText (yAxis.label, juce::Rectangle<float> (20.0f - area.getHeight() / 2.0f, area.getCentreY() - 10.0f,
                                                         area.getHeight(), 20.0f),
                    juce::Justification::centred);
    }

    // Curves, clipped to the plot area, then the legend in its top left corner.
    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (area.toNearestInt());
        for (size_t i = 0; i < curves.size(); ++i)
        {
            juce::Path path;
            for (const auto& p : curves[i].points)
            {
                const juce::Point<float> at (toX (p.x), toY (p.y));
                // Comparing addresses finds the first point, which works because the loop takes
                // points by reference. A curve without points leaves an empty path.
                if (&p == &curves[i].points.front())
                    path.startNewSubPath (at);
                else
                    path.lineTo (at);
            }
            // Colours repeat after the sixth curve. The legend loop uses the same index
            // expression, and the two must stay in step.
            g.setColour (curveColours[i % std::size (curveColours)]);
            g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved));
        }
    }

    const auto font = chartFont (14.0f);
    g.setFont (font);
    constexpr float rowHeight = 20.0f, inset = 12.0f, swatch = 34.0f;
    float legendWidth = 250.0f;   // at least: the legends of the older charts keep their place
    // A row needs 34 pixels for the swatch, the measured name and 8 to spare; the widest one sets
    // the width of all rows.
    for (const auto& curve : curves)
        legendWidth = std::max (legendWidth, swatch + font.getStringWidthFloat (curve.name) + 8.0f);
    const bool atLeft = legendCorner == Corner::topLeft || legendCorner == Corner::bottomLeft;
    const bool atBottom = legendCorner == Corner::bottomLeft || legendCorner == Corner::bottomRight;
    const float left = atLeft ? area.getX() + inset : area.getRight() - inset - legendWidth;
    // At the bottom the block is raised by its full height so that the last row ends 12 pixels
    // above the edge: three curves start at 460 - 12 - 60 = 388.
    const float top = atBottom ? area.getBottom() - inset - rowHeight * (float) curves.size()
                                                          : area.getY() + inset;
    auto legend = juce::Rectangle<float> (left, top, legendWidth, rowHeight);
    for (size_t i = 0; i < curves.size(); ++i, legend.translate (0.0f, rowHeight))
    {
        // Each row gets its own nearly opaque backing, so names stay readable where curves or grid
        // lines pass behind them.
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillRect (legend);
        g.setColour (curveColours[i % std::size (curveColours)]);
        g.fillRect (legend.getX() + 2.0f, legend.getCentreY() - 1.5f, 24.0f, 3.0f);
        g.setColour (juce::Colour (0xff222222));
        g.drawText (curves[i].name, legend.withTrimmedLeft (swatch), juce::Justification::centredLeft);
    }
}
} // namespace pxplots
