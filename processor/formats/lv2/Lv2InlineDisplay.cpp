/*
 * Decides after each run whether the host should be asked for a new picture, and draws that
 * picture when the host calls render. The pacer works on frames counted by the audio thread, while
 * the strip and the surface are touched only in render.
 */
#include "processor/formats/lv2/Lv2InlineDisplay.h"

#include "processor/FetAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace lv2inline
{
namespace
{
// No host shows a display larger than its plug-in window; this keeps a wild request from
// asking for gigabytes.
constexpr int largestSide = 4096;
} // namespace

void RedrawPacer::prepare (double sampleRate) noexcept
{
    interval = sampleRate / redrawsPerSecond;
    stillAfter = sampleRate * stillSeconds;
    sinceRedraw = 0.0;
    stillFor = 0.0;
}

bool RedrawPacer::advance (uint32_t frames, float reductionDb) noexcept
{
    // Written as a negated test so that NaN counts as a change; settledAt then becomes 0, as a
    // stored NaN would make every later value look like a change.
    if (! (std::abs (reductionDb - settledAt) <= stillDb))
    {
        settledAt = std::isfinite (reductionDb) ? reductionDb : 0.0f;
        stillFor = 0.0;
    }
    else
    {
        stillFor += frames;
    }
    // Capped at one interval, so a long run earns one redraw and saves up none. At 48000 Hz the
    // interval is 1600: runs of 1024 frames count 1024, then 1600, and redraw on every second run.
    sinceRedraw = std::min (sinceRedraw + frames, interval);
    // The redraws of the half second after the last change show the reduction settled.
    if (sinceRedraw < interval || stillFor >= stillAfter)
        return false;
    sinceRedraw -= interval;
    return true;
}

Display::Display (const FetAudioProcessor& p, const QueueDraw* h, float scale, double sampleRate)
    : processor (p), host (h != nullptr && h->queueDraw != nullptr ? h : nullptr), uiScale (scale)
{
    pacer.prepare (sampleRate);
}

void Display::afterRun (uint32_t frames) noexcept
{
    if (host != nullptr && pacer.advance (frames, processor.history.grNow.load (std::memory_order_relaxed)))
        host->queueDraw (host->handle);
}

ImageSurface* Display::render (uint32_t maxWidth, uint32_t maxHeight)
{
    // Capped while still unsigned: a request of 4294967295 becomes 4096, not a negative int.
    const int width = (int) std::min<uint32_t> (maxWidth, largestSide);
    const int height = family::GrStrip::heightFor (width, (int) std::min<uint32_t> (maxHeight, largestSide), uiScale);
    if (width == 0 || height == 0)
    {
        surface = { reinterpret_cast<unsigned char*> (&nothing), 0, 0, sizeof nothing };
        return &surface;
    }
    const auto& image = strip.draw (width, height, uiScale, processor.theme.isDark(), processor.history);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    surface = { pixels.data, width, height, pixels.lineStride };
    return &surface;
}
} // namespace lv2inline
