#pragma once

#include "processor/engine/compressor/CompressorResponse.h"
#include "processor/engine/DynamicsEngine.h"
#include "editor/ThemeState.h"
#include "family/dsp/GrHistory.h"
#include "family/dsp/IoHost.h"
#include "family/dsp/IoStage.h"
#include "family/dsp/SidechainStage.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The compressor plug-in's audio processor. */
class FetAudioProcessor : public juce::AudioProcessor,
                          public family::IoHost
{
public:
    FetAudioProcessor();
    ~FetAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    const juce::String getName() const override { return "PX FET"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** Hosts list the one program by name (an unnamed one fails their checks). */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void releaseResources() override {}
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    /** Returns every stage to a new instance's state for the current parameter values, as
        prepareToPlay does, without allocating or reading a file: hosts call it when they stop. */
    void reset() override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's own bypass where it has no parameter to drive (the LV2 enable port): the same
        cross-fade to the input as the bypass parameter. */
    using juce::AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The dynamics engine: compressor, colour, presence, mix, delta and sidechain, in place on
        the main channels of the whole host buffer, with denormals flushed. */
    void processMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** What setStateInformation does, telling whether the block was applied: an unreadable block
        changes nothing and answers false. */
    bool restoreState (const void* data, int sizeInBytes);

    //==============================================================================
    juce::AudioProcessorValueTreeState& ioState() override { return parameters; }
    family::IoStage& ioStage() override { return io; }
    const char* ioOutputId() const override { return "outGain"; }
    bool ioHasMatch() const override { return true; }
    bool ioDark() const override { return theme.isDark(); }

    //==============================================================================
    /** Held while the saved state is read or replaced and while the editor sets the theme on
        the tree: hosts may save or restore state from any thread. */
    juce::CriticalSection stateLock;
    juce::AudioProcessorValueTreeState parameters;
    family::IoStage io;
    family::SidechainStage sidechain;
    float monitoring = 0.0f;
    family::GrHistory history;
    fet::DynamicsEngine engine;
    bool engineFrozen = false;   // the engine sat out the last block, fully bypassed
    /** How many of the sidechain bus's channels the host has connected, set before each block by
        a format whose host may leave them unconnected (LV2); 0 keys from the main input. */
    int connectedSidechainChannels = 2;
    fet::CompressorResponse response { engine.compressor, engine.presence.mix };
    std::atomic<int> blockCounter { 0 };
    std::atomic<float>* inGainValue = nullptr;
    ThemeState theme;
    std::atomic<float>* attackValue = nullptr;
    std::atomic<float>* releaseValue = nullptr;
    std::atomic<float>* ratioValue = nullptr;
    std::atomic<float>* colourValue = nullptr;
    std::atomic<float>* mixValue = nullptr;

private:
    // Looked up once: VST3 hosts ask for it on every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    void processWithBypass (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept;
    /** One block no longer than the dry ring and the sidechain's buffers hold. */
    void processPiece (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept;
    /** processMain where denormals are already flushed: the callback flushes them for the whole
        block, and reading the floating-point control register a second time costs each block a
        dozen cycles. */
    void processMainFlushed (juce::AudioBuffer<float>& buffer) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetAudioProcessor)
};
