/*
 * Stands in front of a VST3 component and cuts a process call longer than the set-up block size
 * into pieces no longer than that size. wrapComponent builds the wrapper when the component also
 * processes audio. queryInterface then answers for the interfaces the wrapper implements and
 * leaves the rest to the component. setupProcessing records the limit that process later reads;
 * the other interface calls are passed straight on. Splitting moves pointers and copies no audio,
 * using scratch arrays held in the object.
 */
#include "processor/formats/vst3/BlockSplittingComponent.h"
#include "processor/formats/vst3/RefCounted.h"

#include "processor/formats/vst3/Vst3Interfaces.h"

#include <algorithm>
#include <atomic>

using namespace Steinberg;

namespace pxvst
{
namespace
{
// On success the caller owns a reference and must release it; an interface the object lacks gives
// null.
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* found = nullptr;
    return object->queryInterface (Interface::iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
}

// Holds one reference to the component and one for each inner interface it found. innerAudio and
// innerComponent are never null, because wrapComponent checks for both; the other three may be,
// and queryInterface then keeps the matching interface from the host.
class BlockSplittingComponent final : public RefCounted<Vst::IComponent, Vst::IAudioProcessor, Vst::IUnitInfo,
                                                         Vst::IConnectionPoint, Vst::IProcessContextRequirements>
{
public:
    // Takes over the caller's references to `component` and `audio` without adding its own; the
    // other interfaces are queried here and bring theirs.
    BlockSplittingComponent (FUnknown* component, Vst::IAudioProcessor* audio)
        : inner (component), innerAudio (audio), innerComponent (query<Vst::IComponent> (component)),
          innerUnits (query<Vst::IUnitInfo> (component)), innerConnection (query<Vst::IConnectionPoint> (component)),
          innerContext (query<Vst::IProcessContextRequirements> (component))
    {
    }

    ~BlockSplittingComponent() override
    {
        // Each query added a reference, even where several pointers lead to the same object, so
        // each is released separately. The component's own reference goes last and keeps it alive
        // until then.
        for (FUnknown* held : { (FUnknown*) innerAudio, (FUnknown*) innerComponent, (FUnknown*) innerUnits,
                                (FUnknown*) innerConnection, (FUnknown*) innerContext })
            if (held != nullptr)
                held->release();
        inner->release();
    }

    //==============================================================================
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        const auto is = [&] (const TUID iid) { return FUnknownPrivate::iidEqual (wanted, iid); };
        void* mine = nullptr;
        // Several bases derive from FUnknown, so one has to be chosen as the object's identity. It
        // is the IComponent base, the same pointer wrapComponent returns; hosts may compare
        // FUnknown pointers to tell whether two interfaces belong to one object.
        if (is (FUnknown::iid) || is (IPluginBase::iid) || is (Vst::IComponent::iid))
            mine = static_cast<Vst::IComponent*> (this);
        else if (is (Vst::IAudioProcessor::iid))
            mine = static_cast<Vst::IAudioProcessor*> (this);
        else if (is (Vst::IUnitInfo::iid) && innerUnits != nullptr)
            mine = static_cast<Vst::IUnitInfo*> (this);
        else if (is (Vst::IConnectionPoint::iid) && innerConnection != nullptr)
            mine = static_cast<Vst::IConnectionPoint*> (this);
        else if (is (Vst::IProcessContextRequirements::iid) && innerContext != nullptr)
            mine = static_cast<Vst::IProcessContextRequirements*> (this);

        if (mine == nullptr)
            // The framework's private interfaces (its edit controller finds the processor this
            // way) are answered by the component itself.
            return inner->queryInterface (wanted, obj);

        // The reference belongs to the caller, as queryInterface requires.
        addRef();
        *obj = mine;
        return kResultOk;
    }

    //==============================================================================
    tresult PLUGIN_API initialize (FUnknown* context) override { return innerComponent->initialize (context); }
    tresult PLUGIN_API terminate() override { return innerComponent->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override { return innerComponent->getControllerClassId (classId); }
    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return innerComponent->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override { return innerComponent->getBusCount (type, dir); }
    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return innerComponent->getBusInfo (type, dir, index, bus);
    }
    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& in, Vst::RoutingInfo& out) override { return innerComponent->getRoutingInfo (in, out); }
    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return innerComponent->activateBus (type, dir, index, state);
    }
    tresult PLUGIN_API setActive (TBool state) override { return innerComponent->setActive (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return innerComponent->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return innerComponent->getState (state); }

    //==============================================================================
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns, Vst::SpeakerArrangement* outputs,
                                           int32 numOuts) override
    {
        return innerAudio->setBusArrangements (inputs, numIns, outputs, numOuts);
    }
    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return innerAudio->getBusArrangement (dir, index, arr);
    }
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return innerAudio->canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return innerAudio->getLatencySamples(); }
    tresult PLUGIN_API setProcessing (TBool state) override { return innerAudio->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return innerAudio->getTailSamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = innerAudio->setupProcessing (setup);
        // Stored only once the component has accepted the setup; a refused one leaves the earlier
        // limit in force. Relaxed order is enough because no other data is handed over along with
        // the number.
        if (result == kResultOk)
            maxBlock.store (setup.maxSamplesPerBlock, std::memory_order_relaxed);
        return result;
    }

    // With a limit of 512, a call of 1200 samples becomes pieces of 512, 512 and 176 at offsets 0,
    // 512 and 1024. The third is the last, since 1024 + 512 reaches 1200.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // Read once, so that the piece length cannot change in the middle of a call.
        const int32 limit = maxBlock.load (std::memory_order_relaxed);
        // The call goes through whole when no setup has been accepted yet (limit 0), when it is
        // already short enough (which includes the empty calls hosts make to flush parameters), or
        // when its buses do not fit the scratch arrays.
        if (limit <= 0 || data.numSamples <= limit || ! fitsScratch (data))
            return innerAudio->process (data);

        // In pieces of the set-up size: parameter changes and events go with the first piece
        // (the framework applies a block's last value at its start anyway), what the plug-in
        // reports back with the last, and the transport moves on with each piece.
        Vst::ProcessData piece = data;
        // Declared outside the loop because piece.processContext points at it while the component
        // runs.
        Vst::ProcessContext context {};
        tresult result = kResultOk;
        // A piece that fails ends the loop, and its result is what the host gets; the samples
        // after it are not processed.
        for (int32 done = 0; done < data.numSamples && result == kResultOk; done += limit)
        {
            const bool first = done == 0, last = done + limit >= data.numSamples;
            piece.numSamples = std::min (limit, data.numSamples - done);
            // Offsets are counted from the host's own buffers in `data`, not from the piece
            // before, so `done` is applied once.
            piece.inputs = offsetBuses (data.inputs, data.numInputs, done, data.symbolicSampleSize, inputBuses, inputChannels);
            piece.outputs = offsetBuses (data.outputs, data.numOutputs, done, data.symbolicSampleSize, outputBuses, outputChannels);
            // Handing these over with every piece would apply the same changes and play the same
            // events again.
            piece.inputParameterChanges = first ? data.inputParameterChanges : nullptr;
            piece.inputEvents = first ? data.inputEvents : nullptr;
            piece.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
            piece.outputEvents = last ? data.outputEvents : nullptr;
            if (data.processContext != nullptr)
            {
                // Copied afresh from the host's context for each piece, so that adding `done` does
                // not pile up: the third piece of the example starts at the host's position plus
                // 1024. Without a host context the piece keeps the null it was copied with.
                context = *data.processContext;
                context.projectTimeSamples += done;
                context.continousTimeSamples += done;
                piece.processContext = &context;
            }
            result = innerAudio->process (piece);
        }
        return result;
    }

    //==============================================================================
    int32 PLUGIN_API getUnitCount() override { return innerUnits->getUnitCount(); }
    // The unit calls use innerUnits without a null test. They rely on queryInterface, which hands
    // out IUnitInfo only when the component has it.
    tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return innerUnits->getUnitInfo (index, info); }
    int32 PLUGIN_API getProgramListCount() override { return innerUnits->getProgramListCount(); }
    tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override
    {
        return innerUnits->getProgramListInfo (index, info);
    }
    tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 program, Vst::String128 name) override
    {
        return innerUnits->getProgramName (list, program, name);
    }
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 program, Vst::CString attribute, Vst::String128 value) override
    {
        return innerUnits->getProgramInfo (list, program, attribute, value);
    }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 program) override
    {
        return innerUnits->hasProgramPitchNames (list, program);
    }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 program, int16 pitch, Vst::String128 name) override
    {
        return innerUnits->getProgramPitchName (list, program, pitch, name);
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() override { return innerUnits->getSelectedUnit(); }
    tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return innerUnits->selectUnit (unit); }
    tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 bus, int32 channel, Vst::UnitID& unit) override
    {
        return innerUnits->getUnitByBus (type, dir, bus, channel, unit);
    }
    tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 program, IBStream* data) override
    {
        return innerUnits->setUnitProgramData (listOrUnit, program, data);
    }

    //==============================================================================
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return innerConnection->connect (other); }
    // As with the units, innerConnection is there whenever the host could obtain this interface.
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override { return innerConnection->disconnect (other); }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return innerConnection->notify (message); }

    uint32 PLUGIN_API getProcessContextRequirements() override { return innerContext->getProcessContextRequirements(); }

private:
    // Room for the pieces' channel pointers, so that splitting never allocates. A call with
    // more buses or channels than this is passed through whole.
    static constexpr int32 maxBuses = 8, maxChannels = 64;

    // True when a direction's buses and the sum of their channels fit the scratch arrays. A stereo
    // main bus with a stereo sidechain takes 2 of the 8 buses and 4 of the 64 channels.
    static bool busesFit (const Vst::AudioBusBuffers* buses, int32 count)
    {
        // A positive count with no bus array is refused, because the loop would read through the
        // null pointer; a count of zero needs no array.
        if (count < 0 || count > maxBuses || (count > 0 && buses == nullptr))
            return false;
        int32 channels = 0;
        // A negative channel count adds nothing here, and offsetBuses steps over it in the same
        // way, so the two agree on the space used.
        for (int32 b = 0; b < count; ++b)
            channels += std::max (0, buses[b].numChannels);
        return channels <= maxChannels;
    }

    static bool fitsScratch (const Vst::ProcessData& data)
    {
        // Inputs and outputs have separate scratch arrays and are checked separately. The sample
        // size must be one of the two known ones, since offsetBuses turns samples into bytes by
        // it.
        return busesFit (data.inputs, data.numInputs) && busesFit (data.outputs, data.numOutputs)
               && (data.symbolicSampleSize == Vst::kSample32 || data.symbolicSampleSize == Vst::kSample64);
    }

    // Fills `buses` and `channels` with a view of the host's buses that starts `offset` samples
    // in. The host's own structures are left as they are, because the next piece is worked out
    // from them again. Needs busesFit to have passed, as nothing here checks the bounds.
    static Vst::AudioBusBuffers* offsetBuses (const Vst::AudioBusBuffers* from, int32 count, int32 offset, int32 sampleSize,
                                              Vst::AudioBusBuffers* buses, void** channels)
    {
        if (from == nullptr)
            return nullptr;
        int32 used = 0;
        for (int32 b = 0; b < count; ++b)
        {
            // Carries over the channel count and silence flags; the channel pointers are replaced
            // below.
            buses[b] = from[b];
            void** source = sampleSize == Vst::kSample32 ? (void**) from[b].channelBuffers32 : (void**) from[b].channelBuffers64;
            // A bus without a channel array keeps its null and takes no room in the scratch.
            if (source == nullptr)
                continue;
            // An offset of 512 samples is 2048 bytes in 32-bit samples and 4096 in 64-bit ones.
            const size_t bytes = (size_t) offset * (sampleSize == Vst::kSample32 ? sizeof (Vst::Sample32) : sizeof (Vst::Sample64));
            // A null channel stays null; adding the offset would turn it into a pointer that looks
            // valid.
            for (int32 c = 0; c < from[b].numChannels; ++c)
                channels[used + c] = source[c] != nullptr ? static_cast<char*> (source[c]) + bytes : nullptr;
            if (sampleSize == Vst::kSample32)
                buses[b].channelBuffers32 = reinterpret_cast<Vst::Sample32**> (channels + used);
            else
                buses[b].channelBuffers64 = reinterpret_cast<Vst::Sample64**> (channels + used);
            // The next bus's pointers start after this one's: behind a stereo bus, at slot 2.
            used += std::max (0, from[b].numChannels);
        }
        return buses;
    }

    // The largest block the component has accepted, or 0 before any setup. Atomic, so that setup
    // and processing may run on different threads.
    std::atomic<int32> maxBlock { 0 };

    FUnknown* inner;
    Vst::IAudioProcessor* innerAudio;
    Vst::IComponent* innerComponent;
    Vst::IUnitInfo* innerUnits;
    Vst::IConnectionPoint* innerConnection;
    Vst::IProcessContextRequirements* innerContext;

    // Rewritten for every piece, so two process calls on the same object must not overlap.
    Vst::AudioBusBuffers inputBuses[maxBuses] {}, outputBuses[maxBuses] {};
    void* inputChannels[maxChannels] {};
    void* outputChannels[maxChannels] {};
};
} // namespace

// Takes over the caller's reference to `component`. What comes back is either the wrapper holding
// that reference or, when the component lacks one of the two interfaces, the component itself;
// null gives null.
FUnknown* wrapComponent (FUnknown* component)
{
    auto* audio = component != nullptr ? query<Vst::IAudioProcessor> (component) : nullptr;
    auto* asComponent = component != nullptr ? query<Vst::IComponent> (component) : nullptr;
    if (asComponent != nullptr)
        asComponent->release(); // the wrapper takes its own
    if (audio == nullptr || asComponent == nullptr)
    {
        // Without a wrapper to own it, the reference the query added would keep the component
        // alive for good.
        if (audio != nullptr)
            audio->release();
        return component;
    }
    // The cast names one base because a direct conversion to FUnknown would be ambiguous; it must
    // be the base queryInterface answers FUnknown with.
    return static_cast<Vst::IComponent*> (new BlockSplittingComponent (component, audio));
}
} // namespace pxvst
