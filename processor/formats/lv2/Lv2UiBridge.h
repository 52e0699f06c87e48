#pragma once

// The editor's side of the parameter ports. JUCE's LV2 editor works on the plug-in instance
// itself and tells the host nothing; this tells the host, through the UI's port writes, of every
// value the editor sets, and of the start and end of each drag through the host's touch feature
// when it offers one (hosts record automation by it). Once the editor is open (at its first idle
// call, when the host has told it its ports' values), the host's ports that differ from the
// plug-in's values are brought to them: a state restored over the ports may have changed those.
//
// Only changes made on the host's UI thread (JUCE's message thread while an editor is open) are
// the editor's or a restore's: those the plug-in applies from the ports in its run come on the
// audio thread and are the host's own. The thread is told by its id alone, which takes no lock
// on the audio thread.

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

class Lv2UiBridge : private juce::AudioProcessorParameter::Listener
{
public:
    Lv2UiBridge (juce::AudioProcessor& processor, LV2UI_Write_Function write, LV2UI_Controller controller,
                 const LV2UI_Touch* touch);
    ~Lv2UiBridge() override;

    /** JUCE's own UI instance, which this one stands in front of. */
    LV2UI_Handle juceUi = nullptr;

    /** What the host said a port holds. */
    void hostPortChanged (uint32_t port, float value);
    /** The first call brings the host's ports to the plug-in's values; later ones do nothing. */
    void idle();

private:
    void parameterValueChanged (int index, float normalisedValue) override;
    void parameterGestureChanged (int index, bool starting) override;
    void writeToHost (const juce::AudioProcessorParameter& parameter, float normalisedValue) const;
    bool onUiThread() const noexcept { return std::this_thread::get_id() == uiThread; }

    juce::AudioProcessor& processor;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    const std::thread::id uiThread;   // the one that opened the editor
    std::vector<std::optional<float>> hostValues;   // by parameter, as the host last told
    bool hostBroughtToPlugin = false;
};
