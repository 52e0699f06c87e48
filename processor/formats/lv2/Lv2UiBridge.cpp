/*
 * Listens to the processor's parameters for as long as the editor is open and passes their changes
 * and gestures to the host as port writes and touches. The host's own port reports go into
 * hostValues, which the first idle call compares with the plug-in's values. Listener calls that
 * arrive on a thread other than the one that built the object are ignored.
 */
#include "processor/formats/lv2/Lv2UiBridge.h"

#include "processor/formats/lv2/Lv2Ports.h"

#include <utility>

Lv2UiBridge::Lv2UiBridge (juce::AudioProcessor& owner, LV2UI_Write_Function writeFunction,
                          LV2UI_Controller hostController, const LV2UI_Touch* hostTouch)
    : processor (owner), write (writeFunction), controller (hostController), touch (hostTouch),
      uiThread (std::this_thread::get_id()), hostValues ((size_t) owner.getParameters().size())
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

Lv2UiBridge::~Lv2UiBridge()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void Lv2UiBridge::hostPortChanged (uint32_t port, float value)
{
    // Reports for audio, atom and other ports below firstParameter are ignored.
    if (port >= lv2ports::firstParameter && port - lv2ports::firstParameter < hostValues.size())
        hostValues[port - lv2ports::firstParameter] = value;
}

void Lv2UiBridge::idle()
{
    if (std::exchange (hostBroughtToPlugin, true))
        return;
    for (auto* parameter : processor.getParameters())
    {
        const auto& told = hostValues[(size_t) parameter->getParameterIndex()];
        // A port the host never reported is an empty optional, which differs from any number, so
        // it is written too.
        if (told != lv2ports::portValue (*parameter, parameter->getValue()))
            writeToHost (*parameter, parameter->getValue());
    }
}

void Lv2UiBridge::writeToHost (const juce::AudioProcessorParameter& parameter, float normalisedValue) const
{
    if (write == nullptr)
        return;
    const float plain = lv2ports::portValue (parameter, normalisedValue);
    // Format 0 is the UI extension's plain float protocol, which requires the size of one float.
    write (controller, lv2ports::firstParameter + (uint32_t) parameter.getParameterIndex(), sizeof (float), 0, &plain);
}

void Lv2UiBridge::parameterValueChanged (int index, float)
{
    // The value the parameter took, not the one it was sent: one that is not a number leaves it
    // where it was, and the host is told that.
    const auto& parameters = processor.getParameters();
    // The thread is tested first, so a change applied in a run ends here without a write to the
    // host.
    if (onUiThread() && juce::isPositiveAndBelow (index, parameters.size()))
        writeToHost (*parameters[index], parameters[index]->getValue());
}

void Lv2UiBridge::parameterGestureChanged (int index, bool starting)
{
    if (touch != nullptr && touch->touch != nullptr && index >= 0 && onUiThread())
        touch->touch (touch->handle, lv2ports::firstParameter + (uint32_t) index, starting);
}
