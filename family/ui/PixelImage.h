#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace family
{
/** A drawing of part of a component kept as an image on the device's own pixel grid, so that
    putting it back on screen is a copy of pixels rather than a resampling, and what is drawn into
    it lands on exactly the pixels a direct drawing would have covered (also when the component's
    origin falls between device pixels, as at scale 1.25). It is made afresh, transparent,
    whenever the device's scale, the origin's place on the pixel grid or the component's size
    changes. */
class PixelImage
{
public:
    /** Where the component lands on the device for the graphics context `g` of its paint. */
    struct Placement
    {
        float scale = 0.0f;         // device pixels per unit of the component
        float fractionX = 0.0f;     // how far the origin sits right of, and below, a device
        float fractionY = 0.0f;     // pixel's corner, in device pixels
        int width = 0, height = 0;  // the component's size
        bool operator== (const Placement&) const;
    };
    static Placement placementOf (const juce::Component&, juce::Graphics&);

    /** Takes the placement of this paint; true when the image was made afresh (and so holds
        nothing yet: transparent, or, when `opaque`, anything, for its owner to paint over in
        full). An opaque image is put back by copying its pixels rather than blending them. */
    bool place (const Placement&, bool opaque);

    /** The transform from the component's coordinates to the image's pixels, `shiftX` device
        pixels further right. */
    juce::AffineTransform toPixels (float shiftX = 0.0f) const;

    /** Puts the image where the component's drawing would be. */
    void drawInto (juce::Graphics&) const;

    juce::Image image;
    Placement placement;
};
} // namespace family
