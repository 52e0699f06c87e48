/*
 * Turns the parameters of an LV2 bundle's description into control ports by editing its text in
 * memory. For each parameter, the JUCE declaration is cut out and a port entry is built in its
 * place. The entries are then spliced in at the end of the port list, and the file is written once
 * as the last step, so a false from an earlier check leaves it as it was.
 */
#include "Lv2ControlPorts.h"

#include "Turtle.h"
#include "processor/formats/lv2/Lv2Ports.h"

namespace
{
// Parameter labels and the units hosts know them by. LV2's units have no microsecond, so the
// description defines one.
constexpr const char* microsecondUnit = "plug:microsecond";
constexpr const char* microsecondDefinition = "plug:microsecond\n"
                                              "\ta units:Unit ;\n"
                                              "\trdfs:label \"microsecond\" ;\n"
                                              "\tunits:symbol \"\xc2\xb5s\" ;\n"
                                              "\tunits:render \"%.0f \xc2\xb5s\" .\n\n";

juce::String unitOf (const juce::String& label)
{
    if (label == "us")
        return microsecondUnit;
    if (label == "ms")
        return "units:ms";
    if (label == "dB")
        return "units:db";
    if (label == "%")
        return "units:pc";
    if (label == "Hz")
        return "units:hz";
    // An empty result makes portOf leave out the units line.
    return {};
}

/** The port's description, as one more entry of the plug-in's lv2:port list. */
juce::String portOf (const juce::RangedAudioParameter& parameter, uint32_t index)
{
    const auto& range = parameter.getNormalisableRange();
    juce::String port;
    // Closes the port before it and opens this one, but leaves its own bracket open: the next
    // entry closes it, or for the last one the bracket that starts endOfPorts.
    port << "\t] , [\n"
         << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << (int) index << " ;\n"
         << "\t\tlv2:symbol " << turtle::quoted (parameter.paramID) << " ;\n"
         << "\t\tlv2:name " << turtle::quoted (parameter.getName (64)) << " ;\n"
         << "\t\tlv2:default " << turtle::decimal (parameter.convertFrom0to1 (parameter.getDefaultValue())) << " ;\n"
         << "\t\tlv2:minimum " << turtle::decimal (range.start) << " ;\n"
         << "\t\tlv2:maximum " << turtle::decimal (range.end) << " ;\n";
    // Switches and choices are told apart first, so a label on either is ignored.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        port << "\t\tlv2:portProperty lv2:toggled ;\n";
    }
    else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        port << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        // The value is the choice's index, so two choices A and B give A with 0, a comma, then B
        // with 1.
        for (int i = 0; i < choice->choices.size(); ++i)
            port << (i > 0 ? " , " : "") << "[\n\t\t\trdfs:label " << turtle::quoted (choice->choices[i]) << " ;\n\t\t\trdf:value " << i
                 << " ;\n\t\t]";
        port << " ;\n";
    }
    else if (const auto unit = unitOf (parameter.getLabel()); unit.isNotEmpty())
    {
        port << "\t\tunits:unit " << unit << " ;\n";
    }
    return port;
}

/** Removes from `text` the part from `start` up to and including the first `end` after it. */
bool cut (juce::String& text, const juce::String& start, const juce::String& end)
{
    const int from = text.indexOf (start);
    const int to = from < 0 ? -1 : text.indexOf (from, end);
    // When either mark is absent the text stays untouched.
    if (to < 0)
        return false;
    text = text.substring (0, from) + text.substring (to + end.length());
    return true;
}
} // namespace

bool writeLv2ControlPorts (const juce::File& bundle, const juce::AudioProcessor& processor)
{
    const auto file = bundle.getChildFile ("dsp.ttl");
    auto ttl = file.loadFileAsString();
    // JUCE's last port must be the one just before the parameters' (and this run the first).
    const juce::String lastJucePort = "lv2:index " + juce::String ((int) lv2ports::firstParameter - 1) + " ;";
    const juce::String endOfPorts = "\t] ;\n\topts:supportedOption";
    if (ttl.contains (microsecondUnit))
        return true; // rewritten already
    if (! ttl.contains (lastJucePort) || ! ttl.contains (endOfPorts))
        return false;

    juce::String ports;
    uint32_t index = lv2ports::firstParameter;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        // The line break and type after the ID match only the declaration itself, not a mention in
        // the patch lists or a longer ID that begins the same way. The blank line ends the block.
        if (ranged == nullptr || ! cut (ttl, "plug:" + ranged->paramID + "\n\ta lv2:Parameter ;", "\n\n"))
            return false;
        ports << portOf (*ranged, index++);
    }
    if (! cut (ttl, "\tpatch:writable\n", " ;\n") || ! cut (ttl, "\tpatch:readable\n", " ;\n"))
        return false;

    // Splicing before the closing bracket lets that bracket end the last new port.
    const int end = ttl.lastIndexOf (endOfPorts);
    ttl = ttl.substring (0, end) + ports + ttl.substring (end);
    // The unit's definition goes before the plug-in's.
    const int plugin = ttl.indexOf ("\n<");
    // Added even if no parameter is in microseconds, because the unit's name is also the mark by
    // which a second run knows the file is done.
    ttl = ttl.substring (0, plugin + 1) + microsecondDefinition + ttl.substring (plugin + 1);
    return file.replaceWithText (ttl);
}
