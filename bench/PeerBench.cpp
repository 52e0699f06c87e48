// Our VST3 bundle against a peer, ZamCompX2 from Debian's zam-plugins, loaded in the same host
// (JUCE's VST3 hosting) in the same run: ns per stereo frame at 48 kHz in blocks of 512, taken
// in interleaved rounds so that both see the same machine. Two kinds of material: a drum loop
// over a quiet pad, which keeps the gain reduction moving on almost every sample (the worst
// realistic case), and a slowly swelling tone with noise.
// Run: build/bench/px_peer_bench [ROUNDS]  (figures in the README)

#include "BusyMaterial.h"
#include "SteadyMaterial.h"
#include "hosting/HostedPlugin.h"
#include "hosting/Rendering.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double secondsPerRound = 2.0;
const juce::File peerBundle ("/usr/lib/vst3/ZamCompX2.vst3");

struct Contender
{
    juce::String name;
    juce::File bundle;
    juce::StringArray sets;        // ours: plain values for pxhost::applySettings
    int mainChannels = 2, keyChannels = 0;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<double> nsPerFrame;
};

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

/** Plays `seconds` of the material through the plug-in and returns ns per frame. */
double timeRound (Contender& c, const juce::AudioBuffer<float>& material, int& position)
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
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 7;
    const auto ours = pxhost::defaultBundle (PX_BUILT_BINARY_DIR);
    if (! peerBundle.isDirectory())
    {
        std::cerr << "px_peer_bench: no peer at " << peerBundle.getFullPathName() << " (Debian package zam-plugins)\n";
        return 1;
    }

    std::vector<Contender> contenders;
    contenders.push_back ({ "ZamCompX2 (attack 1 ms, release 100 ms, ratio 4, threshold -20)", peerBundle, {} });
    contenders.push_back ({ "PX FET Comp, default settings", ours, { "inGain=0" } });
    contenders.push_back ({ "PX FET Comp, colour 0", ours, { "inGain=0", "colour=0" } });
    contenders.push_back ({ "PX FET Comp, All, colour 100, keyed through HP, gain match", ours,
                            { "inGain=0", "ratio=All", "colour=100", "scFilter=150", "gainMatch=on" }, 2, 2 });
    contenders.push_back ({ "PX FET Comp, mono bus, default settings", ours, { "inGain=0" }, 1 });
    contenders.push_back ({ "PX FET Comp, bypassed", ours, { "bypass=on" } });

    for (auto& c : contenders)
    {
        juce::String error;
        c.plugin = pxhost::loadPlugin (c.bundle, rate, blockSize, error);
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
        c.plugin->setRateAndBufferSizeDetails (rate, blockSize);
        c.plugin->prepareToPlay (rate, blockSize);
    }

    for (const auto& [label, material] : { std::pair<const char*, juce::AudioBuffer<float>> { "busy: drum loop over a quiet pad", busyMaterial (rate) },
                                           std::pair<const char*, juce::AudioBuffer<float>> { "steady: swelling tone with noise", steadyMaterial (2, (int) rate * 4) } })
    {
        for (auto& c : contenders)
            c.nsPerFrame.clear();
        std::vector<int> positions (contenders.size(), 0);
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < contenders.size(); ++k)
                contenders[k].nsPerFrame.push_back (timeRound (contenders[k], material, positions[k]));

        const double peer = median (contenders[0].nsPerFrame);
        std::cout << "\n" << label << " (median of " << rounds << " rounds of " << secondsPerRound << " s)\n";
        for (const auto& c : contenders)
        {
            const double ns = median (c.nsPerFrame);
            std::cout << "  " << juce::String (ns, 1).paddedLeft (' ', 7) << " ns/frame  " << juce::String (ns / peer, 2)
                      << " x peer  " << c.name << "\n";
        }
    }
    return 0;
}
