// The small gain-reduction picture hosts show in their mixer strips: what it shows for a known
// history, and that bringing it up to date a piece at a time gives the picture a fresh drawing
// of the same history gives.

#include "family/ui/GrStrip.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Feeds `columns` of the history's columns, the reduction of column k given by `reduction`. */
template <typename Reduction>
void feed (family::GrHistory& h, int columns, int& k, Reduction&& reduction)
{
    std::vector<float> in ((size_t) h.columnLength, 0.25f), gr ((size_t) h.columnLength);
    const auto peak = [] (const float* x, int n) {
        float m = 0.0f;
        for (int i = 0; i < n; ++i)
            m = std::max (m, std::abs (x[i]));
        return m;
    };
    for (int c = 0; c < columns; ++c, ++k)
    {
        std::fill (gr.begin(), gr.end(), reduction (k));
        h.addBlock (in.data(), in.data(), in.data(), gr.data(), h.columnLength, peak);
        h.grNow.store (reduction (k));
    }
}

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
} // namespace

TEST (GrStrip, AReductionOfHalfTheScaleHangsHalfWayDownThePlot)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    family::GrHistory h;
    h.reset (rate);
    int k = 0;
    feed (h, family::GrHistory::columns, k, [] (int) { return 0.5f * family::reductionScaleDb; });
    family::GrStrip strip;
    const auto& image = strip.draw (200, 112, 1.0f, false, h);
    const auto well = FamilyPalette::light().well;
    // In the middle of the plot's width: the bar above half its height, the plot's own colour
    // below (the plot spans the picture but for the margins and the row of text).
    EXPECT_NE (pixel (image, 100, (int) (0.3 * 112)), well);
    EXPECT_EQ (pixel (image, 100, (int) (0.6 * 112)), well);
}

TEST (GrStrip, UpdatedPiecewiseItIsThePictureAFreshDrawingGives)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Size
    {
        int width, height;
        float scale;
    };
    for (const auto size : { Size { 56, 60, 1.0f }, Size { 100, 75, 1.0f }, Size { 200, 112, 1.0f }, Size { 300, 225, 1.0f },
                             Size { 112, 120, 2.0f } })
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.height) + " at " + std::to_string (size.scale));
        family::GrHistory h;
        h.reset (rate);
        family::GrStrip piecewise;
        int k = 0;
        // Beats whose reduction rises and falls, fed one to five columns between drawings, as a
        // host's redraws fall between the history's columns; then a steady tail.
        const auto beats = [] (int c) { return 14.0f * std::pow (0.8f, (float) (c % 11)) + 0.37f * (float) (c % 3); };
        for (int step = 0; step < 300; ++step)
        {
            feed (h, 1 + step % 5, k, beats);
            piecewise.draw (size.width, size.height, size.scale, step > 150, h);
        }
        feed (h, 10, k, [] (int) { return 6.5f; });
        const auto updated = piecewise.draw (size.width, size.height, size.scale, true, h).createCopy();
        family::GrStrip fresh;
        const auto& whole = fresh.draw (size.width, size.height, size.scale, true, h);
        int differing = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                differing += updated.getPixelAt (x, y) != whole.getPixelAt (x, y);
        EXPECT_EQ (differing, 0);
    }
}
