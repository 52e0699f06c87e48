// The bundle's VST3 entry point: a thin factory in front of JUCE's that passes the edit
// controller through, hands out the component behind a layer that splits oversized blocks, and
// adds the plug-in compatibility class, which tells hosts that this plug-in replaces no older one.

#include "processor/formats/vst3/BlockSplittingComponent.h"
#include "processor/formats/vst3/ClassIdentifiers.h"
#include "processor/formats/vst3/PluginCompatibility.h"
#include "processor/formats/vst3/RefCounted.h"

#include "processor/formats/vst3/Vst3Interfaces.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace Steinberg;

// Puts one Factory object in front of the factory that JUCE returns. GetPluginFactory builds it on
// the first call and hands out the same object again for as long as it lives; its destructor
// clears liveFactory, so a later call builds a new one. Class indexes below JUCE's own count are
// answered by JUCE's factory, and the index equal to that count is the compatibility class.
// createInstance goes by identifier instead: it compares the requested one with the two that
// makeClassId built and forwards any other to JUCE.
extern "C" IPluginFactory* PLUGIN_API juceGetPluginFactory();

namespace pxvst
{
PX_DEFINE_PLUGIN_COMPATIBILITY_IID
}

namespace
{
using classids::componentWord;
using classids::compatibilityWord;
using classids::firstWord;

using pxvst::compatibilityCategory;
using pxvst::IPluginCompatibility;
using pxvst::RefCounted;

// Shifting the bytes out by hand gives the same order on any machine, the one classids::hexOf
// prints: firstWord 0xABCDEF01 becomes AB, CD, EF, 01 in out[0] to out[3]. With w = 1 and b = 2,
// componentWord 0x9182FAEB is shifted right by 8 and puts FA in out[6].
void makeClassId (TUID out, uint32 classWord)
{
    const uint32 words[4] = { firstWord, classWord, (uint32) JucePlugin_ManufacturerCode, (uint32) JucePlugin_PluginCode };
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            out[w * 4 + b] = (char) ((words[w] >> (24 - 8 * b)) & 0xff);
}

class Factory;
// This pointer owns no reference, so it does not keep the factory alive; ~Factory sets it back to
// null.
Factory* liveFactory = nullptr; // the one factory the module hands out, while hosts hold it

class Compatibility : public RefCounted<IPluginCompatibility>
{
public:
    // On success the caller owns the added reference and must release it; on failure the result
    // pointer is null and the count is unchanged.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginCompatibility::iid))
        {
            addRef();
            *obj = static_cast<IPluginCompatibility*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;
        // Each entry names a class of ours and the older classes it replaces; an entry needs at
        // least one older class, and this plug-in has never replaced one.
        const std::string json = "[]";
        int32 written = 0;
        // The stream's write takes a non-const pointer, hence the cast. Two bytes go out, without
        // the string's terminating null, and the stream's own result is passed on.
        return stream->write ((void*) json.data(), (int32) json.size(), &written);
    }
};

class Factory : public RefCounted<IPluginFactory3>
{
public:
    // Takes over the caller's reference to juceFactory, which the destructor releases.
    explicit Factory (IPluginFactory* juceFactory) : inner (juceFactory)
    {
        void* object = nullptr;
        // A successful query adds a second reference to JUCE's factory, so inner and inner3 are
        // released separately. inner3 stays null if JUCE's factory lacks the newer interface.
        if (inner->queryInterface (IPluginFactory3::iid, &object) == kResultOk)
            inner3 = static_cast<IPluginFactory3*> (object);

        makeClassId (compatibilityId, compatibilityWord);
        makeClassId (componentId, componentWord);
        // Built once, so that the three class info methods describe the compatibility class from
        // the same data.
        compatibilityInfo = PClassInfo2 (compatibilityId, PClassInfo::kManyInstances, compatibilityCategory,
                                         JucePlugin_Name, 0, "", JucePlugin_Manufacturer, JucePlugin_VersionString,
                                         kVstVersionString);
    }

    ~Factory()
    {
        liveFactory = nullptr;
        if (inner3 != nullptr)
            inner3->release();
        inner->release();
    }

    // The four interfaces form a single chain of inheritance, so one IPluginFactory3 pointer
    // serves for each of them.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory::iid)
            || FUnknownPrivate::iidEqual (wanted, IPluginFactory2::iid) || FUnknownPrivate::iidEqual (wanted, IPluginFactory3::iid))
        {
            addRef();
            *obj = static_cast<IPluginFactory3*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return inner->getFactoryInfo (info); }

    // If JUCE reports two classes, this returns 3: indexes 0 and 1 go to JUCE, 2 is the
    // compatibility class, and 3 or more is an invalid argument.
    int32 PLUGIN_API countClasses() override { return innerClasses() + 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (index < innerClasses())
            return inner->getClassInfo (index, info);
        if (index > innerClasses() || info == nullptr)
            return kInvalidArgument;
        // PClassInfo has fewer fields than the stored PClassInfo2, so the shared ones are copied
        // singly; the character arrays are copied whole, terminator included.
        std::memcpy (info->cid, compatibilityInfo.cid, sizeof (TUID));
        info->cardinality = compatibilityInfo.cardinality;
        std::memcpy (info->category, compatibilityInfo.category, sizeof (info->category));
        std::memcpy (info->name, compatibilityInfo.name, sizeof (info->name));
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        // Without inner3 JUCE's classes have no extended info to forward, but the compatibility
        // class is still described.
        if (index < innerClasses())
            return inner3 != nullptr ? inner3->getClassInfo2 (index, info) : kNotImplemented;
        if (index > innerClasses() || info == nullptr)
            return kInvalidArgument;
        *info = compatibilityInfo;
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (index < innerClasses())
            return inner3 != nullptr ? inner3->getClassInfoUnicode (index, info) : kNotImplemented;
        if (index > innerClasses() || info == nullptr)
            return kInvalidArgument;
        // Widens the stored 8-bit strings to the UTF-16 fields of this struct.
        info->fromAscii (compatibilityInfo);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString wanted, void** obj) override
    {
        // Despite its string type, cid points to the 16 raw bytes of an identifier, which may
        // contain zeros, so it is compared as bytes and not as text.
        if (cid != nullptr && FUnknownPrivate::iidEqual (cid, compatibilityId))
        {
            // The object is born with one reference and a successful query adds the caller's.
            // Releasing the first leaves the caller as sole owner, or deletes the object if the
            // query failed.
            auto* compatibility = new Compatibility();
            const auto result = compatibility->queryInterface (wanted, obj);
            compatibility->release();
            return result == kResultOk ? kResultOk : kNoInterface;
        }
        if (cid != nullptr && FUnknownPrivate::iidEqual (cid, componentId))
        {
            // The audio component goes out behind the layer that splits oversized blocks.
            FUnknown* component = nullptr;
            // Asks for FUnknown and not for the wanted interface, because that one must come from
            // the wrapper; a pointer taken from JUCE's component here would bypass the splitting.
            if (inner->createInstance (cid, FUnknown::iid, (void**) &component) != kResultOk || component == nullptr)
            {
                *obj = nullptr;
                return kNoInterface;
            }
            // The component's reference passes to wrapComponent, so it is not released here. Only
            // the returned object is, once the caller's query has added its own reference.
            FUnknown* wrapped = pxvst::wrapComponent (component);
            const auto result = wrapped->queryInterface (wanted, obj);
            wrapped->release();
            return result;
        }
        return inner->createInstance (cid, wanted, obj);
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return inner3 != nullptr ? inner3->setHostContext (context) : kNotImplemented;
    }

private:
    int32 innerClasses() const { return inner->countClasses(); }

    IPluginFactory* inner;
    IPluginFactory3* inner3 = nullptr;
    TUID compatibilityId {}, componentId {};
    PClassInfo2 compatibilityInfo;
};

} // namespace

// Each call gives the caller one reference to release: a new Factory starts with one, and an
// existing one gets another through addRef.
extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (liveFactory == nullptr)
        return liveFactory = new Factory (juceGetPluginFactory());

    liveFactory->addRef();
    return liveFactory;
}
