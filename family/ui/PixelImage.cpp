#include "PixelImage.h"

namespace family
{
bool PixelImage::Placement::operator== (const Placement& o) const
{
    return scale == o.scale && fractionX == o.fractionX && fractionY == o.fractionY && width == o.width && height == o.height;
}

PixelImage::Placement PixelImage::placementOf (const juce::Component& c, juce::Graphics& g)
{
    Placement p;
    p.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    p.width = c.getWidth();
    p.height = c.getHeight();

    // The origin in the top-level component's units, times the device pixels per such unit.
    const auto* top = c.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&c, juce::Point<float>());
    const float unitsPerUnit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
    const float perTopUnit = unitsPerUnit > 0.0f ? p.scale / unitsPerUnit : p.scale;
    const auto fraction = [] (float v) {
        // Snapped to 1/256 of a pixel, as the renderer places images, so that a rounding error
        // in the transform does not make a new image every paint.
        const float snapped = std::round ((v - std::floor (v)) * 256.0f) / 256.0f;
        return snapped >= 1.0f ? 0.0f : snapped;
    };
    p.fractionX = fraction (origin.x * perTopUnit);
    p.fractionY = fraction (origin.y * perTopUnit);
    return p;
}

bool PixelImage::place (const Placement& p, bool opaque)
{
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    if (image.isValid() && p == placement && image.getFormat() == format)
        return false;
    placement = p;
    const int w = (int) std::ceil ((float) p.width * p.scale) + 2, h = (int) std::ceil ((float) p.height * p.scale) + 2;
    // An opaque image is painted over in full by its owner before it is shown: not cleared here.
    image = p.scale > 0.0f && p.width > 0 && p.height > 0 ? juce::Image (format, w, h, ! opaque) : juce::Image();
    return true;
}

juce::AffineTransform PixelImage::toPixels (float shiftX) const
{
    return juce::AffineTransform::scale (placement.scale).translated (placement.fractionX + shiftX, placement.fractionY);
}

void PixelImage::drawInto (juce::Graphics& g) const
{
    if (! image.isValid())
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality); // a copy of pixels, never a blend of them
    g.drawImageTransformed (image, juce::AffineTransform::translation (-placement.fractionX, -placement.fractionY)
                                       .scaled (1.0f / placement.scale));
}
} // namespace family
