#pragma once

#include "FamilyLookAndFeel.h"
#include "family/dsp/GrHistory.h"

namespace family
{
/** Eight seconds of what the compressor did: the level in (filled), the level out (a line), the
    gain taken off (bars from the top), and a needle meter of the reduction now. Passive: the
    editor's tick hands it the history and repaints it. */
class GrView : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr int columns = GrHistory::columns;

    GrView();
    ~GrView() override;

    void paint (juce::Graphics&) override;

    /** Copies the history (oldest first) and moves the followers one tick on. */
    void update (const GrHistory& history, bool isLive);

    FamilyLookAndFeel* lookAndFeel = nullptr;
    float reductionRange = 20.0f;
    int readout = 0;
    juce::String guide;
    float mixShown = 1.0f, colourShown = -1.0f, ratioShown = 0.0f;
    int layoutVariant = 0;
    float inputDb[columns] {}, outputDb[columns] {}, reductionDb[columns] {};
    float needle = 0.0f, needleVelocity = 0.0f;
    float shown = 0.0f;
    float held = 0.0f;
    int heldTicks = 0;
    bool live = false;

    /** The geometry of a view of the given size. */
    struct Geometry
    {
        Geometry (float width, float height);
        float panelW, plotW, graphW, colW, levelTop, levelH, bottom, barArea;
    };
};

/** The transfer curve of the ratio read-out: 1:1 up to the threshold, 1:ratio above it. */
void drawTransferInset (juce::Graphics&, const FamilyPalette&, juce::Rectangle<float> area, float thresholdDb,
                        float ratio, float kneeDb, bool highlight);
} // namespace family
