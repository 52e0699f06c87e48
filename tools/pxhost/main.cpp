// pxhost: loads the PX FET Comp VST3 bundle through JUCE's VST3 hosting, exactly as a DAW does,
// and inspects it, renders audio files through it, or saves and loads its state.

#include "hosting/HostedPlugin.h"
#include "hosting/Rendering.h"
#include "common/DrumLoop.h"
#include "hosting/WavIo.h"
#include "processor/FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <ebur128.h>

#include <iostream>

namespace
{
constexpr int defaultBlockSize = 512;
// Renders of longer input report their progress; at 48 kHz that means more than 960000 frames.
constexpr double progressAfterSeconds = 20.0;

const char* usage = R"(usage:
  pxhost inspect [--plugin BUNDLE]
  pxhost render IN.wav OUT.wav [--sidechain KEY.wav] [--preset NAME] [--set ID=VALUE]... [--state FILE] [--block N] [--time PASSES] [--plugin BUNDLE]
  pxhost state save FILE [--preset NAME] [--set ID=VALUE]... [--plugin BUNDLE]
  pxhost state load FILE [--plugin BUNDLE]
  pxhost demo OUT_DIR [--preset NAME] [--plugin BUNDLE]

BUNDLE defaults to the freshly built bundle, else ~/.vst3/PX FET Comp.vst3.
IDs: attack release ratio colour mix inGain outGain gainMatch bypass scFilter scListen delta.
--preset applies a factory preset's values first; --set values then change it.
--time plays IN PASSES times (OUT holds the last) and prints the time spent in the plug-in's
process calls, per frame.
)";

// Carries an error up to main, which prints it and returns 1. Unwinding destroys a loaded plug-in
// on the way.
struct Failure
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message) { throw Failure { message }; }

// What the command line asked for. positional[0] is the command and its operands follow; sets
// holds ID=VALUE texts, later ones meant to win; preset points into factoryPresets and is null
// without --preset; timedPasses 0 means one render and no timing line.
struct Options
{
    juce::StringArray positional;
    juce::StringArray sets;
    juce::String plugin, sidechain, state;
    const FactoryPreset* preset = nullptr;
    int blockSize = defaultBlockSize;
    int timedPasses = 0;
};

// Ignores case and returns the table's own entry, so the pointer that parse keeps stays valid. The
// names gathered on the way serve the error message.
const FactoryPreset& presetNamed (const juce::String& name)
{
    juce::StringArray names;
    for (const auto& p : factoryPresets)
    {
        if (name.equalsIgnoreCase (p.name))
            return p;
        names.add (p.name);
    }
    fail ("no preset \"" + name + "\"; the presets: " + names.joinIntoString (", "));
    return factoryPresets[0];
}

// Takes options and positional arguments in any order and throws on a bad one. A preset becomes
// ordinary settings only after the loop, so --preset may stand before or after --set. They are
// inserted at the front from last to first, which leaves table order: for three, 2, 1 and 0 go in
// and 0, 1, 2 result. k is unsigned, so the loop compares before it decrements.
Options parse (const juce::StringArray& args)
{
    Options o;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Steps i on to the option's value, so the loop doesn't read it as an argument of its own.
        // Whatever follows is taken, even if it begins with two dashes.
        auto next = [&]() -> juce::String {
            if (i + 1 >= args.size())
                fail ("missing value after " + a);
            return args[++i];
        };

        if (a == "--set") o.sets.add (next());
        else if (a == "--preset") o.preset = &presetNamed (next());
        else if (a == "--plugin") o.plugin = next();
        else if (a == "--sidechain") o.sidechain = next();
        else if (a == "--state") o.state = next();
        else if (a == "--time")
        {
            const auto v = next();
            o.timedPasses = v.getIntValue();
            // getIntValue stops at the first character that isn't a digit, so "12x" would pass as
            // 12 without the digit test. An empty value passes that test but reads as 0, which the
            // lower bound turns away.
            if (! v.containsOnly ("0123456789") || o.timedPasses < 1 || o.timedPasses > 10000)
                fail ("--time takes 1 to 10000 passes: " + v);
        }
        else if (a == "--block")
        {
            const auto v = next();
            o.blockSize = v.getIntValue();
            if (! v.containsOnly ("0123456789") || o.blockSize < 1 || o.blockSize > 65536)
                fail ("block size must be 1 to 65536: " + v);
        }
        else if (a.startsWith ("--")) fail ("unknown option " + a);
        else o.positional.add (a);
    }
    // A preset's values come first, so that --set can change them.
    if (o.preset != nullptr)
        for (size_t k = std::size (presetParameterIds); k-- > 0;)
            o.sets.insert (0, presetSetting (*o.preset, k));
    return o;
}

juce::File bundleFile (const Options& o)
{
    if (o.plugin.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (o.plugin);
    return pxhost::defaultBundle (PX_BUILT_BINARY_DIR);
}

// Never returns null: a failed load throws, so callers use the result without a test.
std::unique_ptr<juce::AudioPluginInstance> load (const Options& o, double rate, int block)
{
    juce::String error;
    auto plugin = pxhost::loadPlugin (bundleFile (o), rate, block, error);
    if (plugin == nullptr)
        fail (error);
    return plugin;
}

// Later settings are expected to win over earlier ones: parse and demo rely on it by placing
// overrides at the end.
void applySets (juce::AudioPluginInstance& plugin, const juce::StringArray& sets)
{
    juce::String error;
    if (! pxhost::applySettings (plugin, sets, error))
        fail (error);
}

juce::MemoryBlock readFile (const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        fail ("cannot read " + path);
    return data;
}

// Prints the parameters in the plug-in's order, with values as the plug-in words them.
// parametersById goes from ID to parameter, so the map is turned round for the lookup; a parameter
// without a known ID shows "?".
void printParameters (juce::AudioPluginInstance& plugin)
{
    const auto params = pxhost::parametersById (plugin, pxhost::knownParameterIds());
    std::map<juce::AudioProcessorParameter*, juce::String> idOf;
    for (const auto& [id, p] : params)
        idOf[p] = id;

    std::cout << "parameters (" << plugin.getParameters().size() << "):\n";
    int index = 0;
    for (auto* p : plugin.getParameters())
    {
        const auto id = idOf.count (p) ? idOf[p] : juce::String ("?");
        std::cout << "  " << juce::String (++index).paddedLeft (' ', 2) << "  " << id.paddedRight (' ', 10)
                  << p->getName (64).paddedRight (' ', 18) << " range " << p->getText (0.0f, 64) << " .. "
                  << p->getText (1.0f, 64) << "  default " << p->getText (p->getDefaultValue(), 64) << "  value "
                  << p->getCurrentValueAsText() << "  unit \"" << p->getLabel() << "\"\n";
    }
}

int inspect (const Options& o)
{
    pxhost::ModuleIdentity identity;
    juce::String error;
    if (! pxhost::readModuleIdentity (bundleFile (o), identity, error))
        fail (error);

    std::cout << "bundle: " << bundleFile (o).getFullPathName() << "\n"
              << "factory: vendor \"" << identity.vendor << "\", url \"" << identity.url << "\", e-mail \""
              << identity.email << "\", flags " << identity.factoryFlags << "\n";
    for (const auto& c : identity.classes)
        std::cout << "class " << c.cid << "  \"" << c.category << "\"  name \"" << c.name << "\"  sub \""
                  << c.subCategories << "\"  vendor \"" << c.vendor << "\"  version \"" << c.version
                  << "\"  sdk \"" << c.sdkVersion << "\"  cardinality " << c.cardinality << "  flags "
                  << (int) c.classFlags << "\n";

    if (identity.compatibilityJson.isNotEmpty())
        std::cout << "compatibility: " << identity.compatibilityJson << "\n";

    // Loaded only now, so that the identity is already printed if no instance can be made.
    auto plugin = load (o, 48000.0, defaultBlockSize);
    std::cout << "processor: \"" << plugin->getName() << "\"  latency " << plugin->getLatencySamples()
              << "  tail " << plugin->getTailLengthSeconds() << " s  editor " << (plugin->hasEditor() ? "yes" : "no")
              << "  midi in/out " << (plugin->acceptsMidi() ? "yes" : "no") << "/"
              << (plugin->producesMidi() ? "yes" : "no") << "\n";
    printParameters (*plugin);
    return 0;
}

juce::String levels (const juce::AudioBuffer<float>& b)
{
    float peak = 0;
    double sum = 0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
        const float rms = b.getRMSLevel (ch, 0, b.getNumSamples());
        sum += (double) rms * rms;
    }
    const double rms = std::sqrt (sum / std::max (1, b.getNumChannels()));
    return "peak " + juce::String (juce::Decibels::gainToDecibels (peak, -120.0f), 1) + " dBFS, rms "
         + juce::String (juce::Decibels::gainToDecibels ((float) rms, -120.0f), 1) + " dBFS";
}

// The order matters here. The input is read first, since its rate and channel count configure the
// plug-in; a state is loaded before the settings, so that --preset and --set change it rather than
// being overwritten by it. The output keeps the input's rate and bit depth.
void renderFile (const Options& o, const juce::String& inPath, const juce::String& outPath)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    pxhost::Audio input, key;
    juce::String error;
    if (! pxhost::readAudio (cwd.getChildFile (inPath), input, error))
        fail (error);
    const int channels = input.samples.getNumChannels();
    if (channels > 2)
        fail ("the plug-in takes mono or stereo; " + inPath + " has " + juce::String (channels) + " channels");

    const bool keyed = o.sidechain.isNotEmpty();
    if (keyed)
    {
        if (! pxhost::readAudio (cwd.getChildFile (o.sidechain), key, error))
            fail (error);
        if (key.samples.getNumChannels() > 2)
            fail ("the sidechain takes mono or stereo");
    }

    auto plugin = load (o, input.sampleRate, o.blockSize);

    if (! pxhost::setMainAndKeyLayout (*plugin, channels, keyed ? key.samples.getNumChannels() : 0))
        fail ("the plug-in refused the bus layout");

    if (o.state.isNotEmpty())
        pxhost::setComponentState (*plugin, readFile (o.state));
    applySets (*plugin, o.sets);

    const bool showProgress = input.samples.getNumSamples() > progressAfterSeconds * input.sampleRate;
    int lastPercent = -1;
    std::chrono::nanoseconds inPlugin {};
    // These passes run only for their time and their audio is dropped. Starting at 1 leaves the
    // last pass to the call below: --time 3 makes two here and one there, while 0 and 1 make none
    // here.
    for (int pass = 1; pass < o.timedPasses; ++pass)
        pxhost::renderInBlocks (*plugin, input.samples, key.samples, input.sampleRate, o.blockSize, {}, &inPlugin);
    const auto output = pxhost::renderInBlocks (*plugin, input.samples, key.samples, input.sampleRate, o.blockSize,
                                                [&] (double done) {
                                                    // Prints only when the whole percentage changes;
                                                    // starting from -1 lets 0% show. Progress goes to
                                                    // stderr, which keeps it out of the report on
                                                    // stdout.
                                                    const int percent = (int) (done * 100.0);
                                                    if (showProgress && percent != lastPercent)
                                                    {
                                                        std::cerr << "\rrendering " << percent << "%" << std::flush;
                                                        lastPercent = percent;
                                                    }
                                                },
                                                &inPlugin);
    if (showProgress)
        std::cerr << "\n";

    if (! pxhost::writeWav (cwd.getChildFile (outPath), output, input.sampleRate, input.bitsPerSample, error))
        fail (error);

    std::cout << "in:  " << inPath << "  " << levels (input.samples) << "\n"
              << "out: " << outPath << "  " << levels (output) << "\n";
    // inPlugin has to hold the sum of the passes, so it is divided by frames times passes: 14.4 ms
    // over 3 passes of 48000 frames is 100.00 ns per frame. The max keeps an empty input from
    // dividing by zero.
    if (o.timedPasses > 0)
        std::cout << "plug-in: "
                  << juce::String ((double) inPlugin.count() / std::max (1.0, (double) input.samples.getNumSamples() * o.timedPasses), 2)
                  << " ns per frame\n";
}

int render (const Options& o)
{
    if (o.positional.size() != 3)
        fail ("render wants IN.wav and OUT.wav");
    renderFile (o, o.positional[1], o.positional[2]);
    return 0;
}

// Saving first applies --preset and --set to a fresh instance, then writes its component state.
// Loading applies no settings, so the parameters printed show what the file alone brought about.
int state (const Options& o)
{
    if (o.positional.size() != 3 || (o.positional[1] != "save" && o.positional[1] != "load"))
        fail ("state wants save FILE or load FILE");

    auto plugin = load (o, 48000.0, defaultBlockSize);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[2]);

    if (o.positional[1] == "save")
    {
        applySets (*plugin, o.sets);
        const auto data = pxhost::componentState (*plugin);
        if (! file.replaceWithData (data.getData(), data.getSize()))
            fail ("cannot write " + file.getFullPathName());
        std::cout << "saved " << data.getSize() << " bytes to " << file.getFullPathName() << "\n";
        return 0;
    }

    const auto data = readFile (o.positional[2]);
    pxhost::setComponentState (*plugin, data);
    std::cout << "loaded " << data.getSize() << " bytes from " << file.getFullPathName() << "\n";
    printParameters (*plugin);
    return 0;
}

/** What a listener compares between the loop and its compressed version. */
struct LoopFigures
{
    double peakDb, loudnessLufs, crestDb;
};

// Measures all channels together. libebur128 takes interleaved frames, so in stereo sample 2 of
// channel 1 lands at 2 * 2 + 1 = 5. Crest is peak minus RMS in dB: a full-scale sine has peak 0
// and RMS -3.0, so 3.0. The floors keep log10 away from zero and put the peak and RMS of silence
// at -120 dB.
LoopFigures measure (const juce::AudioBuffer<float>& b, double rate)
{
    auto* meter = ebur128_init ((unsigned) b.getNumChannels(), (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> frames ((size_t) (b.getNumSamples() * b.getNumChannels()));
    double sum = 0;
    float peak = 0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
        {
            const float v = b.getSample (ch, i);
            frames[(size_t) (i * b.getNumChannels() + ch)] = v;
            sum += (double) v * v;
            peak = std::max (peak, std::abs (v));
        }
    ebur128_add_frames_float (meter, frames.data(), (size_t) b.getNumSamples());
    double loudness = -120.0;
    ebur128_loudness_global (meter, &loudness);
    ebur128_destroy (&meter);
    const double peakDb = 20.0 * std::log10 (std::max (peak, 1.0e-6f));
    const double rmsDb = 10.0 * std::log10 (std::max (sum / std::max (1, b.getNumSamples() * b.getNumChannels()), 1.0e-12));
    return { peakDb, loudness, peakDb - rmsDb };
}

/** The level the plug-in took off while the drums play: its input after In (rendered at mix 0)
    against its output at Out 0 dB, in 10 ms windows where the input is within 30 dB of its
    loudest window. */
double averageReductionDb (const juce::AudioBuffer<float>& afterIn, const juce::AudioBuffer<float>& output, double rate)
{
    // 480 frames at 48 kHz. Both loops step by whole windows and leave out a shorter rest at the
    // end. Only channel 0 is compared, and `output` must be at least as long as `afterIn`.
    const int window = (int) (0.01 * rate);
    float loudest = 0;
    for (int start = 0; start + window <= afterIn.getNumSamples(); start += window)
        loudest = std::max (loudest, afterIn.getRMSLevel (0, start, window));
    double total = 0;
    int counted = 0;
    for (int start = 0; start + window <= afterIn.getNumSamples(); start += window)
    {
        const float in = afterIn.getRMSLevel (0, start, window), out = output.getRMSLevel (0, start, window);
        // 0.0316 is -30 dB as a gain. This drops the quiet gaps between hits, and the second test
        // keeps a silent output out of the division.
        if (in < loudest * 0.0316f || out <= 0.0f)
            continue;
        // Positive when the output is quieter: 0.5 in and 0.25 out count as 6.0 dB.
        total += 20.0 * std::log10 (in / out);
        ++counted;
    }
    return counted > 0 ? total / counted : 0.0;
}

// Writes a drum loop and its compressed version, then compares them. Three renders feed the
// figures: raw gives the loudness to make up, afterIn against raw gives the reduction, and
// compressed is the one written to disk.
int demo (const Options& o)
{
    if (o.positional.size() != 2)
        fail ("demo wants OUT_DIR");
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (o.positional[1]);
    dir.createDirectory();
    const double rate = 48000.0;
    juce::String error;
    const auto loop = drumloop::demoLoop (rate);
    const auto dry = dir.getChildFile ("demo-drums.wav");
    if (! pxhost::writeWav (dry, loop, rate, 24, error))
        fail (error);

    // The drum-bus preset, with Out instead of gain match making the result as loud as the loop
    // from its first beat: one render finds the loudness the compressor leaves, the second sets
    // Out by the difference.
    // With --preset, the options already hold its values (see parse); else the drum-bus preset's.
    const auto& preset = o.preset != nullptr ? *o.preset : factoryPresets[0];
    juce::StringArray settings;
    if (o.preset == nullptr)
        for (size_t i = 0; i < std::size (presetParameterIds); ++i)
            settings.add (presetSetting (preset, i));
    settings.addArray (o.sets);
    // Comes after the user's settings so that it overrides even --set gainMatch=on; gain match
    // would otherwise change the very loudness that Out is to make up.
    settings.add ("gainMatch=off");
    // Loads a new instance for each render, so no setting or compressor state carries over from
    // the one before.
    const auto renderWith = [&] (const juce::StringArray& sets) {
        auto plugin = load (o, rate, o.blockSize);
        if (! pxhost::setMainAndKeyLayout (*plugin, 2, 0))
            fail ("the plug-in refused the bus layout");
        applySets (*plugin, sets);
        return pxhost::renderInBlocks (*plugin, loop, {}, rate, o.blockSize, {});
    };

    const auto raw = renderWith (settings);
    auto unmixed = settings;
    unmixed.add ("mix=0");
    const auto afterIn = renderWith (unmixed);
    const auto before = measure (loop, rate);
    // Rounded to 0.1 dB, so that the value set is the value printed, and held within 24 dB either
    // way. A loop at -14.0 LUFS and a raw render at -18.26 differ by 4.26, which gives Out 4.3 dB.
    const double outDb = juce::jlimit (-24.0, 24.0, std::round ((before.loudnessLufs - measure (raw, rate).loudnessLufs) * 10.0) / 10.0);
    settings.add ("outGain=" + juce::String (outDb, 1));
    const auto compressed = renderWith (settings);
    const auto after = measure (compressed, rate);
    const auto out = dir.getChildFile ("demo-drums-compressed.wav");
    if (! pxhost::writeWav (out, compressed, rate, 24, error))
        fail (error);

    const auto row = [] (const char* name, const LoopFigures& f) {
        std::cout << "  " << juce::String (name).paddedRight (' ', 12) << juce::String (f.peakDb, 1).paddedLeft (' ', 6) << " dBFS"
                  << juce::String (f.loudnessLufs, 1).paddedLeft (' ', 8) << " LUFS" << juce::String (f.crestDb, 1).paddedLeft (' ', 7)
                  << " dB\n";
    };
    std::cout << "a drum loop through the plug-in with the \"" << preset.name << "\" preset, Out " << juce::String (outDb, 1)
              << " dB to keep it as loud as the loop:\n"
              << "                peak        loudness      crest\n";
    row ("loop", before);
    row ("compressed", after);
    // Compares with raw, not compressed, so that the make-up in Out doesn't hide the reduction.
    std::cout << "  the compressor took " << juce::String (averageReductionDb (afterIn, raw, rate), 1)
              << " dB off on average while the drums play\n"
              << "files: " << dry.getFullPathName() << ", " << out.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Lives until main returns, so that plug-ins are created and destroyed while JUCE's message
    // system exists.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        // Parsed inside the try, so that a bad option is reported like a failing command. The exit
        // code is 0 for success, 1 for a failure, and 2 with the usage text for a missing or
        // unknown command.
        const auto o = parse (args);
        const auto command = o.positional.isEmpty() ? juce::String() : o.positional[0];
        if (command == "inspect") return inspect (o);
        if (command == "render") return render (o);
        if (command == "state") return state (o);
        if (command == "demo") return demo (o);
        std::cerr << usage;
        return 2;
    }
    catch (const Failure& f)
    {
        std::cerr << "pxhost: " << f.message << "\n";
        return 1;
    }
}
