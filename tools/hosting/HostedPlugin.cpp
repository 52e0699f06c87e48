/*
 * Inspects and drives a VST3 plug-in from the host's side, in two separate ways. The module's
 * binary can be opened directly to copy out its factory and class records, after which it is
 * unloaded again; or JUCE's hosting creates a running instance, on which the other functions work.
 * Text settings travel from applySettings through parametersById, which finds the parameter, and
 * normalisedValueFor, which checks and converts the value, to setParameter. Component state is
 * unpacked from JUCE's XML envelope and packed back into it. Operations that can be refused return
 * false or null and put the reason in the caller's error string.
 */
#include "HostedPlugin.h"

#include "processor/formats/vst3/PluginCompatibility.h"

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#include <juce_audio_processors/format_types/VST3_SDK/public.sdk/source/common/memorystream.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstcomponent.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstunits.h>

#include <dlfcn.h>

namespace pxvst
{
PX_DEFINE_PLUGIN_COMPATIBILITY_IID
}

namespace pxhost
{
namespace
{
/** The JSON the compatibility class with this class ID writes, or empty. */
juce::String compatibilityJson (Steinberg::IPluginFactory& factory, const Steinberg::TUID cid)
{
    // createInstance hands over a reference that this function owns, so a successful call has to
    // be paired with the release below, before the module is unloaded.
    void* object = nullptr;
    if (factory.createInstance (cid, pxvst::IPluginCompatibility::iid, &object) != Steinberg::kResultOk || object == nullptr)
        return {};
    auto* compatibility = static_cast<pxvst::IPluginCompatibility*> (object);
    Steinberg::MemoryStream stream;
    juce::String json;
    // A refused call leaves the text empty, so the caller sees the same result as for a class that
    // could not be created.
    if (compatibility->getCompatibilityJSON (&stream) == Steinberg::kResultOk)
        json = juce::String::fromUTF8 (stream.getData(), (int) stream.getSize());
    compatibility->release();
    return json;
}

juce::String hexOf (const Steinberg::TUID id)
{
    juce::String s;
    // The cast to unsigned char comes first because a negative char would widen to eight hex
    // digits: byte 0xAB would give FFFFFFAB. Padding keeps small bytes at two digits, 0x0A as 0A,
    // so 16 bytes make 32 digits.
    for (int i = 0; i < 16; ++i)
        s << juce::String::toHexString ((int) (unsigned char) id[i]).paddedLeft ('0', 2).toUpperCase();
    return s;
}

juce::File moduleBinary (const juce::File& bundle)
{
    // The binary bears the bundle's own name: Foo.vst3 holds Contents/x86_64-linux/Foo.so. A
    // renamed bundle therefore no longer matches its module.
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-linux")
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    // The character test comes before the conversion because getDoubleValue reports no errors and
    // would read "12 dB" as 12. The finite test afterwards turns away exponents too large for a
    // double.
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}
} // namespace

bool readModuleIdentity (const juce::File& bundle, ModuleIdentity& identity, juce::String& error)
{
    const auto binary = moduleBinary (bundle);
    if (! binary.existsAsFile())
    {
        error = "no VST3 module in " + bundle.getFullPathName();
        return false;
    }

    // RTLD_NOW resolves the module's symbols here, so a missing function shows up as a load error
    // with a dlerror text and not as a crash in a later call. RTLD_LOCAL keeps its symbols from
    // being used by libraries loaded afterwards.
    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
        return false;
    }

    using EntryProc = bool (*) (void*);
    using ExitProc = bool (*) ();
    using FactoryProc = Steinberg::IPluginFactory* (PLUGIN_API*) ();
    auto entry = (EntryProc) dlsym (handle, "ModuleEntry");
    auto exitProc = (ExitProc) dlsym (handle, "ModuleExit");
    auto getFactory = (FactoryProc) dlsym (handle, "GetPluginFactory");

    bool ok = false;
    // The entry function is given the dlopen handle and has to succeed before the factory is asked
    // for; the order of these conditions ensures that. A module without an entry function is
    // accepted.
    if (getFactory == nullptr || (entry != nullptr && ! entry (handle)))
        error = "the module exports no usable factory";
    else if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo info;
        factory->getFactoryInfo (&info);
        // The info structs hold character arrays, which juce::String copies, so the identity stays
        // valid after the module is unloaded.
        identity.vendor = info.vendor;
        identity.url = info.url;
        identity.email = info.email;
        identity.factoryFlags = info.flags;

        // Starts as null because the query's result is not looked at: a factory without the second
        // interface is recognised by this pointer staying null.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            ClassRecord record;
            Steinberg::PClassInfo2 info2;
            // The newer record is preferred. The older one below has just the class ID, category,
            // name and cardinality, so the remaining fields of the record keep their defaults.
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
            {
                record.cid = hexOf (info2.cid);
                record.category = info2.category;
                record.name = info2.name;
                record.subCategories = info2.subCategories;
                record.vendor = info2.vendor;
                record.version = info2.version;
                record.sdkVersion = info2.sdkVersion;
                record.cardinality = info2.cardinality;
                record.classFlags = info2.classFlags;
                // The compatibility object has to be created here, while factory and module are
                // still alive. If several classes have this category, the last one's text stays.
                if (record.category == pxvst::compatibilityCategory)
                    identity.compatibilityJson = compatibilityJson (*factory, info2.cid);
            }
            else
            {
                Steinberg::PClassInfo info1;
                factory->getClassInfo (i, &info1);
                record.cid = hexOf (info1.cid);
                record.category = info1.category;
                record.name = info1.name;
                record.cardinality = info1.cardinality;
            }
            identity.classes.push_back (record);
        }

        // Both references go back before dlclose, since the code that release runs lies in the
        // module itself.
        if (factory2 != nullptr)
            factory2->release();
        factory->release();
        ok = true;
    }
    else
        error = "the module's factory is null";

    if (exitProc != nullptr && entry != nullptr)
        exitProc();
    dlclose (handle);
    return ok;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }

    // A bundle may describe several plug-ins; the first one found is created.
    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be created";
    return instance;
}

juce::String hostParameterId (const juce::String& id)
{
    // JUCE's VST3 wrapper derives the host's parameter ID from a hash of the string ID, with the
    // top bit cleared.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

const juce::StringArray& knownParameterIds()
{
    // Built once, at the first call, so the returned reference stays valid. applySettings looks up
    // no other IDs, so a parameter absent from this list is reported as unknown.
    static const juce::StringArray ids { "attack", "release", "ratio", "colour", "mix", "inGain",
                                         "outGain", "gainMatch", "bypass", "scFilter", "scListen", "delta" };
    return ids;
}

std::map<juce::String, juce::AudioProcessorParameter*> parametersById (juce::AudioPluginInstance& instance,
                                                                      const juce::StringArray& ids)
{
    // An ID that matches no parameter gets no entry, so callers should use find, as operator[]
    // would add a null pointer. The pointers belong to the instance and must not outlive it.
    std::map<juce::String, juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            for (const auto& id : ids)
                if (hosted->getParameterID() == hostParameterId (id))
                    result[id] = p;
    return result;
}

bool normalisedValueFor (juce::AudioProcessorParameter& p, const juce::String& text, float& normalised,
                         juce::String& error)
{
    const int steps = p.getNumSteps();
    // A parameter with five steps or fewer counts as discrete even if it does not say so. Matching
    // by words then needs 2 to 16 steps; one with 101 steps is read as a number further down.
    const bool discrete = p.isDiscrete() || p.isBoolean() || steps <= 5;

    if (discrete && steps > 1 && steps <= 16)
    {
        // Choices and switches take the parameter's own words ("4", "All", "On"); a switch also
        // takes on/off, true/false and 1/0. A choice's index is never taken for its word, as
        // ratio "4" is index 0.
        const auto t = text.trim();
        const bool isSwitch = steps == 2;
        for (int i = 0; i < steps; ++i)
        {
            // Steps are spread evenly from 0 to 1: with four of them, index 2 is 2/3. At least two
            // steps are guaranteed here, so the divisor is not zero.
            const float v = (float) i / (float) (steps - 1);
            if (p.getText (v, 64).equalsIgnoreCase (t) || (isSwitch && t == juce::String (i)))
            {
                normalised = v;
                return true;
            }
        }
        // Reached when the parameter's own words did not match, so a switch with other words still
        // accepts these.
        if (isSwitch && (t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true")))
            return (normalised = 1.0f), true;
        if (isSwitch && (t.equalsIgnoreCase ("off") || t.equalsIgnoreCase ("false")))
            return (normalised = 0.0f), true;

        juce::StringArray words;
        for (int i = 0; i < steps; ++i)
            words.add (p.getText ((float) i / (float) (steps - 1), 64));
        error = "'" + text + "' is not one of " + words.joinIntoString (", ");
        return false;
    }

    double value = 0, low = 0, high = 0;
    if (! parseNumber (text, value))
    {
        error = "'" + text + "' is not a number";
        return false;
    }
    // The limits come from the parameter's own text at its two ends, which this check needs to be
    // plain numbers.
    parseNumber (p.getText (0.0f, 64), low);
    parseNumber (p.getText (1.0f, 64), high);
    // The ends may run downwards: with 800 at 0 and 20 at 1, values from 20 to 800 pass. The small
    // margin lets a value at the very edge through despite rounding.
    if (value < std::min (low, high) - 1.0e-9 || value > std::max (low, high) + 1.0e-9)
    {
        error = juce::String (value) + " is outside " + juce::String (low) + " to " + juce::String (high);
        return false;
    }

    // The parameter does the mapping itself, so any skew in its range is respected; the limit
    // catches a result rounded just past 0 or 1.
    normalised = juce::jlimit (0.0f, 1.0f, p.getValueForText (text.trim()));
    return true;
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock wrapped;
    instance.getStateInformation (wrapped);
    juce::MemoryBlock component;
    // JUCE's hosting wraps the state in binary XML with the component's part as base64 text. If
    // the XML or that child is absent, the block returned is empty.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    // The envelope in which JUCE's VST3 hosting keeps a plug-in's component state.
    juce::XmlElement state ("VST3PluginState");
    // This is JUCE's own base64 form, which starts with the byte count, so it has to be paired
    // with fromBase64Encoding and not with a standard decoder. No controller state is put into the
    // envelope.
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

juce::MemoryBlock withoutFrameworkTrailer (const juce::MemoryBlock& component)
{
    static constexpr char marker[] = "JUCEPrivateData";
    // Leaves out the terminating zero, which is not compared: 15 bytes.
    const auto markerSize = sizeof (marker) - 1;
    const auto size = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());

    // The size test has to come first, as it keeps the unsigned subtractions here and below from
    // wrapping.
    if (size < markerSize + 16 || std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
        return component;

    juce::uint64 privateSize = 0;
    // The length of the private data stands in the 8 bytes before the marker, at an offset that
    // need not be aligned, hence the copy.
    std::memcpy (&privateSize, bytes + size - markerSize - 8, 8);
    // A length greater than the bytes available would wrap the size below, so such a block is
    // returned whole.
    if (privateSize > size - markerSize - 16)
        return component;
    // Cuts the marker, the length field, 8 further bytes and the private data. With 200 bytes and
    // a private size of 40, 200 - 15 - 16 - 40 leaves 129.
    return juce::MemoryBlock (bytes, size - markerSize - 16 - (size_t) privateSize);
}

void setParameter (juce::AudioProcessorParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

bool applySettings (juce::AudioPluginInstance& plugin, const juce::StringArray& settings, juce::String& error)
{
    const auto params = parametersById (plugin, knownParameterIds());
    // Settings take effect one by one in the order given, so when one fails, those before it stay
    // applied. If an ID occurs twice, the later value wins.
    for (const auto& s : settings)
    {
        if (! s.contains ("="))
        {
            error = "--set wants ID=VALUE: " + s;
            return false;
        }
        // Splits at the first equals sign; later ones belong to the value. The ID is matched with
        // its exact case.
        const auto id = s.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto found = params.find (id);
        if (found == params.end())
        {
            error = "unknown parameter ID '" + id + "'";
            return false;
        }
        float normalised = 0;
        if (! normalisedValueFor (*found->second, s.fromFirstOccurrenceOf ("=", false, false), normalised, error))
        {
            error = id + ": " + error;
            return false;
        }
        setParameter (*found->second, normalised);
    }
    return true;
}

juce::File defaultBundle (const juce::String& builtBinaryDir)
{
    // Two steps up from the module folder: Foo.vst3/Contents/x86_64-linux leads to Foo.vst3. The
    // installed path is returned without a check, and loadPlugin reports it if nothing is there.
    const auto built = juce::File (builtBinaryDir).getParentDirectory().getParentDirectory();
    if (built.isDirectory())
        return built;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/PX FET Comp.vst3");
}
juce::StringArray programNames (juce::AudioPluginInstance& plugin)
{
    // The visitor is called back during getExtensions if the plug-in is a VST3 one; otherwise the
    // component stays null and the list comes back empty. The component pointer is borrowed and so
    // not released, unlike the unit interface queried from it.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);

    juce::StringArray names;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    if (visitor.component == nullptr
        || visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
        || units == nullptr)
        return names;

    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 k = 0; k < info.programCount; ++k)
        {
            // Zeroed for each program, so a name the plug-in does not fill in becomes an empty
            // entry and the names after it keep their positions.
            Steinberg::Vst::String128 name {};
            units->getProgramName (info.id, k, name);
            names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
        }
    }
    units->release();
    return names;
}
} // namespace pxhost
