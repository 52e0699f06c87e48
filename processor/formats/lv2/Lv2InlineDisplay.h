#pragma once

// The inline display hosts draw beside a plug-in's name (Ardour's mixer strip and its generic
// plug-in window): the host asks the instance for an image with `render` on its GUI thread, while
// `run` goes on, after the instance has asked for a redraw with `queue_draw` from `run`.

#include "processor/formats/lv2/Lv2InlineDisplayInterface.h"
#include "family/ui/GrStrip.h"

#include <cstdint>

class FetAudioProcessor;

namespace lv2inline
{
/** When `run` asks the host to redraw: about 30 times a second while the reduction moves, and
    not at all once it has been still for half a second (silence, bypass, a stopped transport),
    the last redraw showing it settled. Plain arithmetic on the audio thread. */
class RedrawPacer
{
public:
    static constexpr double redrawsPerSecond = 30.0;
    static constexpr double stillSeconds = 0.5;
    static constexpr float stillDb = 0.05f; // a change the picture's value cannot show

    void prepare (double sampleRate) noexcept;

    /** After a run of `frames` that left the reduction at `reductionDb`: whether to redraw. */
    bool advance (uint32_t frames, float reductionDb) noexcept;

private:
    double interval = 1600.0, stillAfter = 24000.0;
    double sinceRedraw = 0.0, stillFor = 0.0;
    float settledAt = 0.0f;
};

/** An instance's inline display: the image it hands the host, owned here and made on the host's
    GUI thread (never in `run`), drawn from what the audio thread publishes as atomics. */
class Display
{
public:
    /** `uiScale` as the host's options give it (lv2options::uiScale), `sampleRate` the instance's. */
    Display (const FetAudioProcessor&, const QueueDraw* host, float uiScale, double sampleRate);

    /** The audio thread's part, at the end of every run: asks for a redraw when the pacer says. */
    void afterRun (uint32_t frames) noexcept;

    /** The host's GUI thread: the picture at `maxWidth` wide, at most `maxHeight` high. Never
        null: a size of zero gives an empty image. */
    ImageSurface* render (uint32_t maxWidth, uint32_t maxHeight);

private:
    const FetAudioProcessor& processor;
    const QueueDraw* host;
    float uiScale;
    RedrawPacer pacer;
    family::GrStrip strip;
    uint32_t nothing = 0; // what an empty picture points at
    ImageSurface surface {};
};
} // namespace lv2inline
