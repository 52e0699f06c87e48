#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace pxtest
{
/** The largest difference of any channel of any pixel of two pictures of one size, in 8-bit
    steps of their premultiplied ARGB form, and where it is. */
struct PictureDifference
{
    int largest = 0;
    juce::Point<int> at;
};

inline PictureDifference differenceOf (const juce::Image& a, const juce::Image& b)
{
    // One pixel format for both (a window read back from the display is RGB, a snapshot ARGB).
    const auto first = a.convertedToFormat (juce::Image::ARGB), second = b.convertedToFormat (juce::Image::ARGB);
    PictureDifference d;
    const juce::Image::BitmapData p (first, juce::Image::BitmapData::readOnly), q (second, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < first.getHeight(); ++y)
    {
        const auto* pl = p.getLinePointer (y);
        const auto* ql = q.getLinePointer (y);
        for (int x = 0; x < first.getWidth() * p.pixelStride; ++x)
            if (const int v = std::abs ((int) pl[x] - (int) ql[x]); v > d.largest)
                d = { v, { x / p.pixelStride, y } };
    }
    return d;
}
} // namespace pxtest
