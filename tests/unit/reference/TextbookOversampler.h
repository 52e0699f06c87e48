#pragma once

#include <vector>

namespace reference
{
/** The colour's oversampling written as a textbook has it, one sample at a time: each doubling
    a polyphase half-band low pass, H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, with A0 and A1 chains of
    first-order allpass sections y[n] = a x[n] + x[n-1] - a y[n-1]. Going up, the zero-stuffed
    input through H (times 2) is A0 on the even output samples and A1 on the odd ones; coming
    down, H and every other sample is (A0 of the even input + A1 of the odd input before it) / 2.
    Four lanes side by side: the two wet channels, then the two dry ones. Slow, and plain: it is
    what the engine's oversampler is checked against, and shares none of its code. */
class TextbookOversampler
{
public:
    static constexpr int lanes = 4;
    static constexpr int maxFactor = 4;
    using Frame = double[lanes];

    /** Up by 4 below 88.2 kHz, by 2 below 176.4 kHz, else not at all; the filters reset. */
    void prepare (double sampleRate);
    void reset();

    int factor() const noexcept { return 1 << (int) doublings.size(); }

    /** The filters' delay at 1 kHz (or a hundredth of the rate, if lower), from the slope of
        their phase there, in whole samples at the base rate. */
    int latencySamples() const noexcept { return latency; }

    /** One base frame to factor() frames at the high rate. */
    void up (const Frame& in, Frame* out);
    /** factor() frames at the high rate to one base frame. */
    void down (const Frame* in, Frame& out);

private:
    struct Allpass
    {
        double a;
        double lastIn[lanes] {}, lastOut[lanes] {};
        double run (double x, int lane);
    };
    using Chain = std::vector<Allpass>;
    struct Doubling
    {
        Chain upEven, upOdd, downEven, downOdd;
        double held[lanes] {};   // the odd chain's last output, for the next output sample
    };

    static double runChain (Chain& chain, double x, int lane);
    static Doubling design (int coefficients, double passbandEdgeHz, double stageRate);
    double delayAt (double hz) const;

    std::vector<Doubling> doublings;
    double rate = 48000.0;
    int latency = 0;
};
} // namespace reference
