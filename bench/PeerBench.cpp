// Our VST3 bundle against a peer, ZamCompX2 from Debian's zam-plugins, loaded in the same host
// (JUCE's VST3 hosting) in the same run: ns per stereo frame at 48 kHz in blocks of 512, taken
// in interleaved rounds so that both see the same machine. Two kinds of material: a drum loop
// over a quiet pad, which keeps the gain reduction moving on almost every sample (the worst
// realistic case), and a slowly swelling tone with noise. Then the busy material at the block
// sizes of live tracking (16 to 128) and 512, where what a block costs besides its samples shows.
// The true-peak meters are the shared preference every instance starts with: the benchmark
// gives the plug-ins a scratch preference file and sets it around each instance's preparation.
// Run: build/bench/px_peer_bench [ROUNDS] [BLOCK]  (figures in the README; with BLOCK, only the
// busy material in blocks of that size, for profiling one block size; PX_BENCH_ONLY=TEXT races
// only the peer and those of ours whose names contain TEXT, for profiling one setting)

#include "BusyMaterial.h"
#include "SteadyMaterial.h"
#include "hosting/HostedPlugin.h"
#include "hosting/Rendering.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int mainBlockSize = 512;
const int sweepBlockSizes[] = { 16, 32, 64, 128, 512 };
const juce::File peerBundle ("/usr/lib/vst3/ZamCompX2.vst3");

struct Contender
{
    juce::String name;
    juce::File bundle;
    juce::StringArray sets;        // ours: plain values for pxhost::applySettings
    int mainChannels = 2, keyChannels = 0;
    bool truePeakMeters = false;
    bool inSweep = false;          // also timed at every block size of the sweep
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<double> nsPerFrame;
};

/** The shared preference the plug-in reads when it is prepared: the meters' mode. */
void preferTruePeak (bool on)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Quillmere");
    folder.createDirectory();
    folder.getChildFile ("Plugins.settings")
        .replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"truePeak\" val=\"")
                          + (on ? "1" : "0") + "\"/>\n</PROPERTIES>\n");
}

/** Sets the peer's parameters by name through the host's text conversion. */
void setPeer (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64).equalsIgnoreCase (name))
        {
            p->setValueNotifyingHost (p->getValueForText (text));
            std::cout << "peer " << name << ": " << p->getCurrentValueAsText() << " " << p->getLabel() << "\n";
            return;
        }
    std::cerr << "peer has no parameter " << name << "\n";
}

/** Plays `seconds` of the material through the plug-in in blocks of `blockSize` and returns ns
    per frame. */
double timeRound (Contender& c, const juce::AudioBuffer<float>& material, int& position, int blockSize, double secondsPerRound)
{
    juce::AudioBuffer<float> block (c.mainChannels + c.keyChannels, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (secondsPerRound * rate / blockSize);
    std::chrono::nanoseconds spent {};
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, material, std::min (ch, 1), position, blockSize);
        position = (position + blockSize) % (material.getNumSamples() - blockSize);
        const auto start = std::chrono::steady_clock::now();
        c.plugin->processBlock (block, midi);
        spent += std::chrono::steady_clock::now() - start;
    }
    return (double) spent.count() / ((double) blocks * blockSize);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** Prepares every contender for blocks of `blockSize`, each with its meters' mode. */
void prepareAll (std::vector<Contender>& contenders, int blockSize)
{
    for (auto& c : contenders)
    {
        preferTruePeak (c.truePeakMeters);
        c.plugin->setRateAndBufferSizeDetails (rate, blockSize);
        c.plugin->prepareToPlay (rate, blockSize);
    }
    preferTruePeak (false);
}

/** Interleaved rounds of the material through the contenders; prints each one's median. */
void race (std::vector<Contender*> contenders, const char* label, const juce::AudioBuffer<float>& material, int blockSize,
           int rounds, double secondsPerRound)
{
    for (auto* c : contenders)
        c->nsPerFrame.clear();
    std::vector<int> positions (contenders.size(), 0);
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < contenders.size(); ++k)
            contenders[k]->nsPerFrame.push_back (timeRound (*contenders[k], material, positions[k], blockSize, secondsPerRound));

    const double peer = median (contenders[0]->nsPerFrame);
    std::cout << "\n" << label << ", blocks of " << blockSize << " (median of " << rounds << " rounds of " << secondsPerRound << " s)\n";
    for (const auto* c : contenders)
    {
        const double ns = median (c->nsPerFrame);
        std::cout << "  " << juce::String (ns, 1).paddedLeft (' ', 7) << " ns/frame  " << juce::String (ns / peer, 2)
                  << " x peer  " << c->name << "\n";
    }
}
} // namespace

int main (int argc, char* argv[])
{
    // A scratch home: the preference file the plug-ins read is the benchmark's, not the user's.
    const auto home = juce::File::createTempFile ("px-peer-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 7;
    const int onlyBlockSize = argc > 2 ? std::clamp (std::atoi (argv[2]), 1, 8192) : 0;
    // PX_BENCH_BUNDLE races another build of the bundle (the packaged one, say) instead of this one.
    const auto* other = std::getenv ("PX_BENCH_BUNDLE");
    const auto ours = other != nullptr ? juce::File (juce::String::fromUTF8 (other)) : pxhost::defaultBundle (PX_BUILT_BINARY_DIR);
    if (! peerBundle.isDirectory())
    {
        std::cerr << "px_peer_bench: no peer at " << peerBundle.getFullPathName() << " (Debian package zam-plugins)\n";
        return 1;
    }

    std::vector<Contender> contenders;
    contenders.push_back ({ "ZamCompX2 (attack 1 ms, release 100 ms, ratio 4, threshold -20)", peerBundle, {} });
    contenders.back().inSweep = true;
    contenders.push_back ({ "PX FET Comp, default settings", ours, { "inGain=0" } });
    contenders.back().inSweep = true;
    contenders.push_back ({ "PX FET Comp, colour 0", ours, { "inGain=0", "colour=0" } });
    contenders.back().inSweep = true;
    contenders.push_back ({ "PX FET Comp, default, gain match and true-peak meters", ours, { "inGain=0", "gainMatch=on" } });
    contenders.back().truePeakMeters = true;
    contenders.back().inSweep = true;
    contenders.push_back ({ "PX FET Comp, All, colour 100, keyed through HP, gain match", ours,
                            { "inGain=0", "ratio=All", "colour=100", "scFilter=150", "gainMatch=on" }, 2, 2 });
    contenders.push_back ({ "PX FET Comp, mono bus, default settings", ours, { "inGain=0" }, 1 });
    contenders.push_back ({ "PX FET Comp, bypassed", ours, { "bypass=on" } });
    contenders.back().inSweep = true;

    for (auto& c : contenders)
    {
        juce::String error;
        c.plugin = pxhost::loadPlugin (c.bundle, rate, mainBlockSize, error);
        if (c.plugin == nullptr)
        {
            std::cerr << "px_peer_bench: " << error << "\n";
            return 1;
        }
        pxhost::setMainAndKeyLayout (*c.plugin, c.mainChannels, c.keyChannels);
        if (c.bundle == peerBundle)
        {
            setPeer (*c.plugin, "Attack", "1");
            setPeer (*c.plugin, "Release", "100");
            setPeer (*c.plugin, "Ratio", "4");
            setPeer (*c.plugin, "Threshold", "-20");
        }
        else if (! pxhost::applySettings (*c.plugin, c.sets, error))
        {
            std::cerr << "px_peer_bench: " << error << "\n";
            return 1;
        }
    }

    const auto* only = std::getenv ("PX_BENCH_ONLY");
    std::vector<Contender*> everyone, swept;
    for (auto& c : contenders)
    {
        if (only != nullptr && &c != &contenders.front() && ! c.name.contains (juce::String::fromUTF8 (only)))
            continue;
        everyone.push_back (&c);
        if (c.inSweep)
            swept.push_back (&c);
    }
    const auto busy = busyMaterial (rate);
    if (onlyBlockSize > 0)
    {
        prepareAll (contenders, onlyBlockSize);
        race (swept, "busy", busy, onlyBlockSize, rounds, 1.0);
        home.deleteRecursively();
        return 0;
    }
    prepareAll (contenders, mainBlockSize);
    race (everyone, "busy: drum loop over a quiet pad", busy, mainBlockSize, rounds, 2.0);
    race (everyone, "steady: swelling tone with noise", steadyMaterial (2, (int) rate * 4), mainBlockSize, rounds, 2.0);
    for (const int blockSize : sweepBlockSizes)
    {
        prepareAll (contenders, blockSize);
        race (swept, "busy", busy, blockSize, std::max (3, rounds / 2), 1.0);
    }
    home.deleteRecursively();
    return 0;
}
