// Cost of the audio callback per stereo sample frame at 48 kHz in blocks of 512, and of the whole
// callback in the small blocks of live tracking (16 and 64), where what a block costs besides its
// samples shows. Rows marked "meters read" empty the meter taps every 33 ms, as an open editor
// does; the others run as with the editor closed.
// Run: build/bench/px_bench  (figures in the README)

#include "BusyMaterial.h"
#include "SteadyMaterial.h"
#include "processor/FetAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int mainBlockSize = 512;

enum class Part { wholeCallback, engineOnly, ioStageOnly };

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    int mainChannels = 2;
    int sideChannels = 0;
    bool truePeak = false;
    Part part = Part::wholeCallback;
    bool metersRead = false;   // the taps emptied every 33 ms, as the open editor's meters do
    bool inAutomated = false;  // In moved every block, as a host's automation of it does
};

/** What an open editor's level meter does every 33 ms: empties its tap. */
void readMeter (family::MeterTap& tap)
{
    tap.samples.exchange (0);
    tap.clipped.exchange (false);
    for (int ch = 0; ch < 2; ++ch)
    {
        tap.peak[ch].exchange (0.0f);
        tap.sumSquares[ch].exchange (0.0f);
    }
}

void setPlain (FetAudioProcessor& p, const char* id, float v)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}

void processBlock (benchmark::State& state, const Setting& setting, bool busy, int blockSize)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FetAudioProcessor p;
    auto layout = p.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (setting.mainChannels);
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (setting.mainChannels);
    layout.inputBuses.getReference (1) = setting.sideChannels == 0 ? juce::AudioChannelSet::disabled()
                                                                   : juce::AudioChannelSet::canonicalChannelSet (setting.sideChannels);
    p.setBusesLayout (layout);
    for (const auto& [id, v] : setting.values)
        setPlain (p, id, v);
    p.prepareToPlay (rate, blockSize);
    p.io.truePeakMode = setting.truePeak;

    // Busy material (drums over a pad; the sidechain hears the drums too) or ten seconds of a
    // steady tone, looped.
    const int channels = setting.mainChannels + setting.sideChannels;
    juce::AudioBuffer<float> source (channels, (int) rate * 10);
    if (busy)
    {
        const auto drums = busyMaterial (rate);
        source.setSize (channels, drums.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            source.copyFrom (ch, 0, drums, ch % 2, 0, drums.getNumSamples());
    }
    else
        source = steadyMaterial (channels, (int) rate * 10);

    // "Meters read" rows stand in for an open editor's meters, readers of the taps.
    std::optional<family::MeterTapReader> inputMeter, outputMeter;
    if (setting.metersRead)
    {
        inputMeter.emplace (p.io.input);
        outputMeter.emplace (p.io.output);
    }

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0, sinceRead = 0;
    const int readEvery = (int) (rate * 0.033);
    for (auto _ : state)
    {
        if (setting.metersRead && (sinceRead += blockSize) >= readEvery)
        {
            readMeter (p.io.input);
            readMeter (p.io.output);
            sinceRead -= readEvery;
        }
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, position, blockSize);
        if (setting.inAutomated)
            setPlain (p, "inGain", (position / blockSize) % 2 == 0 ? 6.0f : 5.5f);
        switch (setting.part)
        {
            case Part::wholeCallback: p.processBlock (block, midi); break;
            case Part::engineOnly:    p.processMain (block, midi); break;
            case Part::ioStageOnly:
            {
                juce::AudioBuffer<float> main (block.getArrayOfWritePointers(), setting.mainChannels, blockSize);
                p.io.storeDry (main);
                p.io.inputPhase (main);
                p.io.feedMeter (p.io.input, main);
                p.io.outputPhase (main, false);
                p.io.feedMeter (p.io.output, main);
                p.io.publishMatch();
                break;
            }
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position = (position + blockSize) % (source.getNumSamples() - blockSize);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds per stereo frame, printed with an SI prefix ("31.2n" is 31.2 ns).
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const int smallBlockSizes[] = { 16, 64 };

const Setting settings[] = {
    { "engine only: colour 0", { { "colour", 0 }, { "inGain", 6 } }, 2, 0, false, Part::engineOnly },
    { "engine only: default (colour 30)", { { "inGain", 6 } }, 2, 0, false, Part::engineOnly },
    { "engine only: All, colour 100, keyed through HP", { { "ratio", 4 }, { "colour", 100 }, { "scFilter", 150 }, { "inGain", 6 } }, 2, 2, false, Part::engineOnly },
    { "engine only: mono bus", { { "inGain", 6 } }, 1, 0, false, Part::engineOnly },
    { "I/O stage only: sample-peak taps", { { "inGain", 6 }, { "gainMatch", 1 } }, 2, 0, false, Part::ioStageOnly },
    { "I/O stage only: true-peak taps", { { "inGain", 6 }, { "gainMatch", 1 } }, 2, 0, true, Part::ioStageOnly },
    { "I/O stage only: true-peak taps, meters read", { { "inGain", 6 }, { "gainMatch", 1 } }, 2, 0, true, Part::ioStageOnly, true },
    { "colour 0", { { "colour", 0 }, { "inGain", 6 } } },
    { "default (colour 30)", { { "inGain", 6 } } },
    { "All, colour 100, keyed through HP", { { "ratio", 4 }, { "colour", 100 }, { "scFilter", 150 }, { "inGain", 6 } }, 2, 2 },
    { "mono bus, default", { { "inGain", 6 } }, 1 },
    { "default, gain match, true-peak taps", { { "inGain", 6 }, { "gainMatch", 1 } }, 2, 0, true },
    { "default, gain match, true-peak taps, meters read", { { "inGain", 6 }, { "gainMatch", 1 } }, 2, 0, true, Part::wholeCallback, true },
    { "bypassed", { { "bypass", 1 } } },
    { "default, In automated", { { "inGain", 6 } }, 2, 0, false, Part::wholeCallback, false, true },
};
const Setting& settingNamed (const char* name)
{
    for (const auto& s : settings)
        if (std::string (s.name) == name)
            return s;
    throw std::invalid_argument (std::string ("no setting named ") + name);
}
} // namespace

int main (int argc, char** argv)
{
    for (const bool busy : { true, false })
        for (const auto& s : settings)
            benchmark::RegisterBenchmark ((std::string (busy ? "busy, " : "steady, ") + s.name).c_str(),
                                          [&s, busy] (benchmark::State& st) { processBlock (st, s, busy, mainBlockSize); })
                ->Unit (benchmark::kMicrosecond);
    for (const int blockSize : smallBlockSizes)
        for (const auto* s : { &settingNamed ("default (colour 30)"), &settingNamed ("default, gain match, true-peak taps") })
            benchmark::RegisterBenchmark (("busy, blocks of " + std::to_string (blockSize) + ": " + s->name).c_str(),
                                          [s, blockSize] (benchmark::State& st) { processBlock (st, *s, true, blockSize); })
                ->Unit (benchmark::kMicrosecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
