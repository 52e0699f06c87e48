#include "FetAudioProcessorEditor.h"
#include "processor/FetAudioProcessor.h"

FetAudioProcessorEditor::FetAudioProcessorEditor (FetAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (baseWidth, baseHeight);
}

FetAudioProcessorEditor::~FetAudioProcessorEditor() = default;

void FetAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (processor.ioDark() ? juce::Colour (0xff1c1d20) : juce::Colour (0xffeeeeea));
}
