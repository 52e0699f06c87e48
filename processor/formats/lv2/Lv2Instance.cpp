/*
 * Stands between the host's calls and JUCE's descriptor. connectPort records the host's audio and
 * event buffers, and run splits the host's block into pieces, pointing JUCE's ports at the right
 * place for each before running it. Events of later pieces go through a private sequence and are
 * then added to the host's output. An exception from a piece ends in silence for that piece alone,
 * and the run goes on.
 */
#include "processor/formats/lv2/Lv2Instance.h"

#include "processor/CreationWatch.h"
#include "processor/formats/lv2/Lv2EntryGuard.h"
#include "processor/formats/lv2/Lv2Options.h"
#include "processor/formats/lv2/Lv2Sequence.h"

#include <lv2/options/options.h>

#include <algorithm>
#include <string>

namespace lv2entry
{
namespace
{
// The rates the engine is designed for, with room on both sides; a host's rate beyond these is
// refused rather than guessed at.
constexpr double lowestRate = 8000.0, highestRate = 768000.0;
} // namespace

LV2_Atom_Sequence* Instance::privateSequence()
{
    // The storage is made of 64-bit words because LV2 atoms need 8-byte alignment.
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (privateOut.data());
    // An output offers its whole capacity to the plug-in before every run.
    sequence->atom.size = (uint32_t) (privateSequenceBytes - sizeof (LV2_Atom));
    sequence->atom.type = 0;
    return sequence;
}

// Call it after a later piece has run and before the next one, which reuses the private sequence.
// The capacity is passed in because the first piece has by then overwritten the size in the host's
// own atom.
void Instance::forwardPieceEvents (uint32_t offset, uint32_t hostCapacity)
{
    if (hostOut != nullptr)
        pxlv2::appendShiftedEvents (*reinterpret_cast<const LV2_Atom_Sequence*> (privateOut.data()), *hostOut,
                                    hostCapacity, offset);
}

void Instance::silenceOutputs (uint32_t offset, uint32_t n) noexcept
{
    for (uint32_t p = audioInputs; p < audioPorts; ++p)
        if (audio[p] != nullptr)
            std::fill_n (audio[p] + offset, n, 0.0f);
}

// Reconnects the audio and event ports for every piece, since the buffers move on by the offset. n
// must not exceed maxBlock, the length of the silent buffer.
void Instance::runPiece (uint32_t offset, uint32_t n, bool first)
{
    const auto& d = juceDescriptor();
    for (uint32_t p = 0; p < audioPorts; ++p)
    {
        // The silent buffer takes no offset: it is only one piece long, and every unconnected
        // input reads it from the start.
        float* buffer = audio[p] != nullptr ? audio[p] + offset
                      : p < audioInputs     ? silence.data()
                                            : nullptr; // JUCE writes no unconnected output
        d.connect_port (juce, p, buffer);
    }
    // Only the first piece gets the host's events; handing them to later pieces would play them
    // again.
    const auto* in = first ? parameters->controlInput (hostIn) : &emptyIn;
    d.connect_port (juce, controlIn, const_cast<LV2_Atom_Sequence*> (in));
    d.connect_port (juce, controlOut, first && hostOut != nullptr ? hostOut : privateSequence());
    d.run (juce, n);
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    auto* map = const_cast<LV2_URID_Map*> (findFeature<LV2_URID_Map> (features, LV2_URID__map));
    // The rate test is negated so that NaN is refused too.
    if (map == nullptr || map->map == nullptr || ! (rate >= lowestRate && rate <= highestRate))
        return nullptr;

    auto instance = std::make_unique<Instance>();
    const auto* options = findFeature<LV2_Options_Option> (features, LV2_OPTIONS__options);
    instance->maxBlock = lv2options::pieceLength (*map, options);
    instance->silence.assign (instance->maxBlock, 0.0f);
    instance->privateOut.assign (privateSequenceBytes / sizeof (uint64_t), 0);
    // A body with no events after it: this is how an empty sequence is sized.
    instance->emptyIn.atom.size = sizeof (LV2_Atom_Sequence_Body);
    instance->emptyIn.atom.type = map->map (map->handle, LV2_ATOM__Sequence);
    instance->stateKey = map->map (map->handle, (std::string (juceDescriptor().URI) + ":StateString").c_str());
    instance->stringType = map->map (map->handle, LV2_ATOM__String);

    const auto& d = juceDescriptor();
    const lv2options::FrameworkFeatures juceFeatures (features, *map, instance->maxBlock);
    // Must stand before JUCE's instantiate, as the processor made during that call is read from it
    // afterwards.
    const CreationWatch watch;
    instance->juce = d.instantiate (&d, rate, bundle, juceFeatures.get());
    if (instance->juce == nullptr)
        return nullptr;
    instance->processor = watch.created;
    if (instance->processor == nullptr)
    {
        // The unique_ptr frees only the Instance; JUCE's handle has to be given back by hand.
        d.cleanup (instance->juce);
        return nullptr;
    }
    instance->parameters = std::make_unique<Lv2ParameterPorts> (*instance->processor, *map, d.URI);
    instance->display = std::make_unique<lv2inline::Display> (
        *instance->processor, findFeature<lv2inline::QueueDraw> (features, lv2inline::queueDrawUri),
        lv2options::uiScale (*map, options), rate);
    // From here the host holds the instance, until cleanup takes it back.
    return instance.release();
}

// Audio and event pointers are only stored, null meaning unconnected, because runPiece chooses
// what JUCE sees. Parameter ports are offered to their owner before the remaining low port numbers
// go straight to JUCE.
void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *instanceOf (handle);
    if (port < audioPorts)
        instance.audio[port] = static_cast<float*> (data);
    else if (port == controlIn)
        instance.hostIn = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == controlOut)
        instance.hostOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (instance.parameters->owns (port))
        instance.parameters->connect (port, static_cast<const float*> (data));
    else if (port < lv2ports::firstParameter)
        juceDescriptor().connect_port (instance.juce, port, data); // optional controls: JUCE checks them
    // A port the description does not have is no port: nothing to connect.
}

// With a maxBlock of 1024, a run of 2500 samples becomes pieces of 1024, 1024 and 452 at offsets
// 0, 1024 and 2048. The loop tests at its end, so a run of zero samples still reaches JUCE once,
// with the host's control events.
void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& instance = *instanceOf (handle);
    // A sidechain the host has not connected keys nothing: the compressor listens to the main
    // input, as an instance that was never keyed.
    instance.processor->connectedSidechainChannels = instance.audio[lv2ports::sidechainRight] != nullptr ? 2
                                                   : instance.audio[lv2ports::sidechainLeft] != nullptr ? 1 : 0;
    // What the host offers for the control output; the first piece writes there directly, the
    // later ones into the private sequence, whose events are then added after the first's.
    const uint32_t hostCapacity = instance.hostOut != nullptr ? instance.hostOut->atom.size : 0;
    uint32_t done = 0;
    do
    {
        const uint32_t n = std::min (sampleCount - done, instance.maxBlock);
        const bool played = guarded (false, [&] {
            instance.runPiece (done, n, done == 0);
            return true;
        });
        if (! played)
            instance.silenceOutputs (done, n);
        else if (done > 0)
            instance.forwardPieceEvents (done, hostCapacity);
        done += n;
    } while (done < sampleCount);
    instance.display->afterRun (sampleCount);
}

void activate (LV2_Handle handle)
{
    auto& instance = *instanceOf (handle);
    const auto& d = juceDescriptor();
    guarded ([&] {
        // LV2 allows a descriptor to leave this entry null.
        if (d.activate != nullptr)
            d.activate (instance.juce);
        instance.processor->reset();
        instance.parameters->adoptAgreeingPorts();
    });
}

void deactivate (LV2_Handle handle)
{
    const auto& d = juceDescriptor();
    if (d.deactivate != nullptr)
        guarded ([&] { d.deactivate (instanceOf (handle)->juce); });
}

void cleanup (LV2_Handle handle)
{
    // Takes ownership back first, so the Instance is freed even if JUCE's cleanup throws.
    std::unique_ptr<Instance> instance (instanceOf (handle));
    guarded ([&] { juceDescriptor().cleanup (instance->juce); });
}
} // namespace lv2entry
