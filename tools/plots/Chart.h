#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace pxplots
{
/** A line chart written as a PNG: titled axes with a grid, any number of named curves and a
    legend. Drawn with the embedded Roboto face, so the picture is the same on every machine. */
class Chart
{
public:
    struct Axis
    {
        juce::String label;
        double from, to, step;   // grid lines every `step`
        bool logarithmic = false; // then grid lines at 1-2-5 steps per decade
    };

    Chart (juce::String title, Axis x, Axis y);

    void addCurve (const juce::String& name, std::vector<juce::Point<double>> points);

    /** Where the legend sits inside the plot area: wherever the curves leave room. */
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
    void placeLegend (Corner c) { legendCorner = c; }

    /** Writes the chart; false if the file cannot be written. */
    bool writePng (const juce::File& file) const;

    static constexpr int width = 900, height = 520;

private:
    struct Curve
    {
        juce::String name;
        std::vector<juce::Point<double>> points;
    };

    juce::String title;
    Axis xAxis, yAxis;
    std::vector<Curve> curves;
    Corner legendCorner = Corner::topLeft;

    void paint (juce::Graphics&) const;
    juce::Rectangle<float> plotArea() const;
    float toX (double) const;
    float toY (double) const;
    std::vector<double> ticks (const Axis&) const;
};
} // namespace pxplots
