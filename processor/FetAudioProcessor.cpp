#include "processor/FetAudioProcessor.h"
#include "processor/CreationWatch.h"
#include "editor/FetAudioProcessorEditor.h"
#include "family/ui/ScalingEditor.h"
#include "family/dsp/Decibels.h"
#include "family/dsp/FlushDenormals.h"
#include "family/dsp/SampleGuard.h"
#include "family/prefs/Preferences.h"
#include "processor/ParameterDefaults.h"
#include "processor/StateReader.h"

namespace
{
constexpr const char* stateType = "STATE";

// How the parameter tree stores each parameter in the saved state.
const juce::Identifier paramType { "PARAM" }, idProperty { "id" }, valueProperty { "value" };

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

FetAudioProcessor::FetAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, stateType, createLayout())
{
    theme.attach (parameters.state, stateLock);

    sidechain.scFilterValue = parameters.getRawParameterValue ("scFilter");
    sidechain.scListenValue = parameters.getRawParameterValue ("scListen");
    sidechain.deltaValue = parameters.getRawParameterValue ("delta");
    inGainValue = parameters.getRawParameterValue ("inGain");
    io.connect (parameters.getRawParameterValue ("inGain"), parameters.getRawParameterValue ("outGain"),
                parameters.getRawParameterValue ("gainMatch"), parameters.getRawParameterValue ("bypass"),
                &monitoring, &response);
    io.inGainDefaultDb = defaults::inGainDb;
    io.outGainDefaultDb = defaults::outGainDb;
    attackValue = parameters.getRawParameterValue ("attack");
    releaseValue = parameters.getRawParameterValue ("release");
    ratioValue = parameters.getRawParameterValue ("ratio");
    colourValue = parameters.getRawParameterValue ("colour");
    mixValue = parameters.getRawParameterValue ("mix");
    bypassParameter = parameters.getParameter ("bypass");

    // Hosts read the latency before they activate the plug-in, and JUCE's VST3 wrapper prepares
    // only on activation: report from the start what the common rates (44.1 and 48 kHz) give, so
    // that a session at those rates never sees it change.
    setLatencySamples (fet::ColourOversampler::latencyAt (48000.0));
}

FetAudioProcessor::~FetAudioProcessor() = default;

juce::AudioProcessorParameter* FetAudioProcessor::getBypassParameter() const
{
    // JUCE's LV2 wrapper sets the bypass parameter from the host's enable port before every
    // block, so that the plug-in's own bypass could never stay on; there the host's port
    // bypasses through processBlockBypassed instead, and the parameter stays the user's.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return bypassParameter;
}

bool FetAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.getMainInputChannelSet();
    if (! isMonoOrStereo (mainIn) || layouts.getMainOutputChannelSet() != mainIn)
        return false;

    if (layouts.inputBuses.size() < 2)
        return true;

    const auto& side = layouts.inputBuses.getReference (1);
    return side.isDisabled() || isMonoOrStereo (side);
}

void FetAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    sidechain.prepare (sampleRate, samplesPerBlock);
    // Each stage's prepare ends in its reset. The engine's delay (the colour's oversampling
    // filters, a few samples) is the plug-in's latency, which the bypassed path matches.
    engine.prepare (sampleRate);
    setLatencySamples (engine.latencySamples());
    io.latencySamples = getLatencySamples();
    sidechain.listenDelay = getLatencySamples();
    io.prepare (sampleRate, family::truePeakPreferred());
    history.reset (sampleRate);
    monitoring = 0.0f;
    engineFrozen = false;
}

void FetAudioProcessor::reset()
{
    // On the audio thread, between blocks: every stage back to its start, at the prepared rate.
    sidechain.reset();
    io.reset();
    engine.reset();
    history.reset (io.sampleRate);
    monitoring = 0.0f;
    engineFrozen = false;
}

void FetAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, false);
}

void FetAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processWithBypass (buffer, true);
}

void FetAudioProcessor::processWithBypass (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept
{
    // The gain ramps and the bypass cross-fade scale tiny values too: flush what would become
    // subnormal for the whole callback, not only inside the dynamics engine.
    const family::FlushDenormals noDenormals;

    // Main and sidechain input alike: a NaN or infinity becomes silence before any stage sees it.
    family::silenceNonFiniteSamples (buffer, getTotalNumInputChannels());

    // A long block (an offline render, an LV2 host's long run) goes through in pieces that the
    // dry ring and the sidechain's buffers hold whole, so bypass, gain match, the key and delta
    // see every sample. A view of a handful of channels takes no heap memory.
    const int numSamples = buffer.getNumSamples();
    const int longest = std::min (family::IoStage::longestBlock,
                                  std::max (sidechain.capacity(), family::SidechainStage::minCapacity));
    if (numSamples <= longest)
    {
        processPiece (buffer, hostBypass);
        return;
    }
    for (int start = 0; start < numSamples; start += longest)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (longest, numSamples - start));
        processPiece (piece, hostBypass);
    }
}

void FetAudioProcessor::processPiece (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numMain = std::min (getChannelCountOfBus (true, 0), buffer.getNumChannels());

    if (numSamples <= 0 || numMain <= 0)
    {
        processMainFlushed (buffer);
        return;
    }

    // A view on the main channels; at most a handful of pointers, so no heap memory.
    juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), numMain, numSamples);
    const bool bypassOn = hostBypass || family::switchIsOn (io.bypassValue);

    io.startBlock (bypassOn);
    io.storeDry (main);

    if (io.isFullyBypassed (bypassOn))
    {
        io.bypassedBlock (main);
        engineFrozen = true;
        return;
    }
    if (engineFrozen)
        engine.resumeAfterFreeze();
    engineFrozen = false;

    io.inputPhase (main);
    io.feedMeter (io.input, main);
    processMainFlushed (buffer);
    io.outputPhase (main, bypassOn);
    io.feedMeter (io.output, main);
    io.publishMatch();
}

juce::AudioProcessorEditor* FetAudioProcessor::createEditor()
{
    return new family::ScalingEditor (*this, std::make_unique<FetAudioProcessorEditor> (*this));
}

void FetAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);
    const auto state = parameters.copyState();
    if (! state.isValid())
        return;

    if (auto xml = state.createXml())
    {
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

void FetAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool FetAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    // The framework would reset a parameter that the block has no PARAM for to its default;
    // such a parameter keeps its current value instead. A value that is not a number keeps the
    // current value too, and an infinite one is clamped to the range, in the tree as well as in
    // the parameter: the tree is what the next save writes.
    auto restored = juce::ValueTree::fromXml (*xml);
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& id = ranged->getParameterID();
            const float current = ranged->convertFrom0to1 (ranged->getValue());
            bool present = false;
            for (auto child : restored)
                if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
                {
                    present = true;
                    if (! child.hasProperty (valueProperty))
                        continue;
                    const double value = child.getProperty (valueProperty);
                    if (std::isnan (value))
                        child.setProperty (valueProperty, current, nullptr);
                    else if (std::isinf (value))
                        child.setProperty (valueProperty, ranged->getNormalisableRange().getRange().clipValue ((float) value), nullptr);
                }
            if (! present)
                restored.appendChild ({ paramType, { { idProperty, id }, { valueProperty, current } } }, nullptr);
        }

    // A block whose tree would not read back once saved (text the parser took but cannot write
    // back the same way) is refused, so that a host never stores a state it cannot restore.
    if (const auto check = restored.createXml())
    {
        juce::MemoryBlock written;
        copyXmlToBinary (*check, written);
        if (readStateXml (written.getData(), (int) written.getSize()) == nullptr)
            return false;
    }

    const juce::ScopedLock lock (stateLock);

    // Factory presets and older projects say nothing of the theme: the instance keeps the one
    // the user chose, as parameters keep values the block lacks.
    const juce::Identifier darkMode (ThemeState::darkModeKey);
    if (! restored.hasProperty (darkMode) && parameters.state.hasProperty (darkMode))
        restored.setProperty (darkMode, parameters.state.getProperty (darkMode), nullptr);

    parameters.replaceState (restored);
    return true;
}

thread_local CreationWatch* CreationWatch::current = nullptr;

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new FetAudioProcessor();
    CreationWatch::tell (processor);
    return processor;
}
