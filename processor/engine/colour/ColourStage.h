#pragma once

#include "processor/engine/oversampling/ColourOversampler.h"
#include "processor/engine/colour/ColourKernels.h"
#include "processor/engine/colour/LaneDelay.h"

namespace fet
{
/** The saturator whose drive follows the gain reduction, with its DC blocker: turns the
    compressor's gain × x into the wet signal. The saturator runs oversampled; the dry channels go
    through the same filters, so that wet and dry keep one phase for the mix and delta. While the
    saturator is out, wet and dry take a plain delay of the filters' latency instead. Its state is
    public for the tests to read. */
class ColourStage
{
public:
    static constexpr double smoothSeconds = 0.03;
    static constexpr double dcBlockerHz = 8.0;
    static constexpr double activeAbove = 1.0e-4;

    /** The block's setting, as the parameter gives it. */
    struct Settings
    {
        float colourPercent;
    };

    /** One block: the compressor's reduction and gain, the dry channels in, the wet out, and
        where the dry channels go delayed as the wet one is (may be the dry channels themselves;
        null: nowhere). While nothing takes the aligned dry channels (`dryWanted` false), the
        filters may leave them out: `alignedDry` then holds whatever finite values it held. */
    struct Block
    {
        const float* grDb;
        const float* gain;
        ChannelRun<const float*, float*> dryToWet;
        float* alignedDry[2];
        bool dryWanted = true;
    };

    /** Whether a block wants the saturator: not while both the set and the smoothed amount are
        below `activeAbove` (the smoothed amount only moves towards the set one, so then the whole
        block does without). The saturator runs whenever the filters do; this decides the way. */
    enum class Mode { bypassed, saturating };

    /** How the lanes go through the stage. While blocks do without the saturator, they take the
        lane delay, which matches the filters' latency. When one wants it, the filters are first
        run over the lanes' recent past (`runUpSamples`) and their output (saturated, DC-blocked)
        is then faded in over `pathFadeSamples`; it is faded out the same way once blocks do
        without again. A stage that has not run since a reset takes the way its first block
        needs at once. */
    enum class Path { undecided, delayed, fadingIn, filtered, fadingOut };
    static constexpr int runUpSamples = 128;
    static constexpr int pathFadeSamples = 64;
    /** The dry lanes' run-up when the mix or delta takes them again after blocks that ran the wet
        lanes alone: long enough that filters started from silence forget the start (in single
        precision on noise at 44.1 kHz, the steepest design, they then hold to the bit what filters
        that never stopped hold), since the dry lanes come back without a fade. */
    static constexpr int dryRunUpSamples = 256;

    ColourStage() noexcept;

    void useKernels (KernelPath path) noexcept;
    /** The block's setting; the first after a reset or in a new instance also sets the smoothed
        amount, so that nothing glides in from a value nobody set. */
    void configure (const Settings& settings) noexcept;
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    /** The oversampling filters, the lane delay and the saturator's last input back to silence:
        after a pause, what they held belongs to a signal long gone. */
    void restartFilters() noexcept;

    Mode mode() const noexcept;
    Path path() const noexcept { return route; }

    /** The share of the filters' output in a fade between the paths, `done` samples into it. */
    static float filteredShare (Path fade, int done) noexcept;

    /** The delay of the oversampling filters at low frequencies, in whole samples. */
    int latencySamples() const noexcept { return oversampler.latencySamples(); }

    /** The wet signal of n samples (at most `stageBlockSamples`) and the aligned dry one. */
    void process (const Block& block, int n) noexcept;

    double smoothCoeff = 0.001;
    double amountTarget = 0.0;
    double driveTarget = 0.0;      // from the last sample's reduction
    SmoothedColour smoothed {};
    double xPrev[2] {};            // the saturator's last input per channel
    DcBlockerState dc { 0.999, {}, {} };

private:
    static constexpr int padded = stageBlockSamples + kernelPadding;

    bool startAtTarget = true;
    Path route = Path::undecided;
    int fadeDone = 0;   // samples into a fade between the paths
    /** Whether the dry lanes' filters follow the signal: not after blocks that ran the wet
        lanes alone. A block that wants the dry lanes again first runs them over their past. */
    bool dryFollows = true;

    void choosePath (bool filtersWanted) noexcept;
    void runFiltersUp() noexcept;
    void startDryLanes() noexcept;
    void filter (const Block& block, int n) noexcept;
    void fadeBetweenPaths (const Block& block, int n) noexcept;
    /** Where the lanes go out: the wet channels and the aligned dry ones (null: nowhere). */
    static LaneDelay::Lanes outputLanes (const Block& block) noexcept;
    void writeWet (const ChannelRun<const float*, float*>& run, int n) noexcept;

    const ColourKernels* kernels;
    ColourOversampler oversampler;
    LaneDelay delay;

    struct Scratch
    {
        Frame base[padded];                  // wet and dry at the base rate
        alignas (32) double amount[padded];
        alignas (32) double drive[padded];
        alignas (32) double k[padded];
        alignas (32) double b[padded];
        alignas (32) double offset[padded];
        alignas (32) double invK[padded];
        alignas (32) float delayed[LaneDelay::lanes][stageBlockSamples];   // the delay's lanes in a fade
    } scratch {};
};
} // namespace fet
