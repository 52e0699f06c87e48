#pragma once

#include "TextbookOversampler.h"

#include "processor/engine/colour/ColourStage.h"
#include "processor/engine/presence/PresenceAndMix.h"

namespace reference
{
/** ln cosh u in a form that neither overflows nor loses precision for large |u|. */
double lnCosh (double u) noexcept;

/** The settings one block reads from the parameters. */
struct BlockSettings
{
    float ratio = 0.0f;
    float attackUs = 400.0f;
    float releaseMs = 200.0f;
    float colourPercent = 30.0f;
    float mixPercent = 100.0f;
};

/** The dynamics engine as it ran before it was split into block-wise stages: one loop that takes
    each sample through detector, static curve, ballistics, gain, colour, presence and mix. Kept
    here so that the engine in the plug-in can be compared with it, sample for sample. */
class ReferenceEngine
{
public:
    void prepare (double sampleRate) noexcept;

    /** One block in place. `x1` is null for a mono bus; `k0` and `k1` are the sidechain key
        channels when the sidechain keys this block, else null. */
    void process (float* x0, float* x1, const float* k0, const float* k1, int numSamples,
                  const BlockSettings& settings) noexcept;

    float grDb() const noexcept { return gr; }

private:
    double sampleRate = 48000.0;
    // Block settings
    bool all = false;
    float slope = 0.75f, kneeDb = 4.0f, attackCoeff = 0.5f, releaseSeconds = 0.2f;
    double colourAmount = 0.0;
    // Compressor state
    float envelope = 0.0f, gr = 0.0f, grAverage = 0.0f;
    // Colour state
    double smoothCoeff = 0.001, dcCoeff = 0.999;
    double amountSmoothed = 0.0, driveSmoothed = 0.0, driveTarget = 0.0;
    double xPrev[2] {}, yPrev[2] {}, dcOut[2] {};
    TextbookOversampler oversampler;   // the saturator's rate, and the dry path's phase
    // While the saturator is out: wet and dry delayed by the filters' latency, each lane's past
    // kept for the filters' run-up, and the fades between the two ways.
    static constexpr int pastSize = 1024;
    float past[4][pastSize] {};
    int pastEnd = 0;
    fet::ColourStage::Path route = fet::ColourStage::Path::undecided;
    int fadeDone = 0;
    void choosePath (bool filtersWanted) noexcept;
    // Presence and mix
    float presenceCoeff = 0.5f;
    float lp[2] {};
    fet::LinearRamp mix;
    bool firstBlock = true;
};
} // namespace reference
