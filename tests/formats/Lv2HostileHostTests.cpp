// What a host may hand the LV2 bundle, by design or by fault, in this process through lilv: the
// options as hosts really send them, states that cannot be read, values that are not numbers, a
// sidechain that goes away, a second editor, and the order in which hosts restore a state and
// write the ports. Built into the sanitizer builds too.

#include "AudioThreadGuard.h"
#include "Lv2InProcessHost.h"
#include "Lv2StateText.h"
#include "Worst.h"

#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace pxlv2test;
using Samples = std::vector<float>;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

/** Sets a parameter port by its symbol. */
void setPort (HostedPlugin& hosted, const std::string& symbol, float value)
{
    hosted.controls[hosted.parameters.at (symbol)] = value;
}

/** Adds the block the last run played, both outputs one after the other, to `out`. */
void appendOutputs (const HostedPlugin& hosted, Samples& out)
{
    for (uint32_t port : { 4u, 5u })
        out.insert (out.end(), hosted.audio[port].begin(), hosted.audio[port].end());
}

/** Plays `blocks` blocks of the test tone; returns what each played (appendOutputs). */
Samples play (HostedPlugin& hosted, int blocks, int firstBlock = 0)
{
    Samples out;
    for (int block = firstBlock; block < firstBlock + blocks; ++block)
    {
        hosted.prepareBlock (block);
        lilv_instance_run (hosted.instance, blockLength);
        appendOutputs (hosted, out);
    }
    return out;
}

double worstDifference (const Samples& a, const Samples& b)
{
    if (a.size() != b.size() || a.empty())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = pxtest::worse (worst, std::abs ((double) a[i] - (double) b[i]));
    return worst;
}

double rmsDb (const Samples& s)
{
    double sum = 0.0;
    for (float x : s)
        sum += (double) x * x;
    return 10.0 * std::log10 (sum / (double) s.size() + 1e-30);
}

/** The plug-in's state interface, restoring one property as a host's state would hold it. */
struct StateProperty
{
    std::string value;
    LV2_URID type;
    LV2_URID key;

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& self = *static_cast<const StateProperty*> (handle);
        if (key != self.key)
            return nullptr;
        *size = self.value.size() + 1;
        *type = self.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.value.c_str();
    }
};

LV2_State_Status restore (HostedPlugin& hosted, const std::string& value, const char* type = LV2_ATOM__String)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (hosted.instance, LV2_STATE__interface));
    StateProperty property { value, hosted.host.urids.map (type), hosted.host.urids.map ((pxformats::pluginUri + ":StateString").c_str()) };
    return state->restore (lilv_instance_get_handle (hosted.instance), StateProperty::retrieve, &property, 0, hosted.host.features);
}

/** Plays `blocks` blocks, the first with a patch:Set of a parameter on the control input, as a
    host's control input carries it. */
Samples playWithPatchSet (HostedPlugin& hosted, const std::string& id, float value, int blocks)
{
    auto& urids = hosted.host.urids;
    hosted.prepareBlock (0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &hosted.host.mapData);
    lv2_atom_forge_set_buffer (&forge, hosted.atomIn.data(), hosted.atomIn.size());
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.map ((pxformats::pluginUri + ":" + id).c_str()));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
    lv2_atom_forge_pop (&forge, &sequence);
    lilv_instance_run (hosted.instance, blockLength);
    Samples out;
    appendOutputs (hosted, out);
    const auto rest = play (hosted, blocks - 1, 1);
    out.insert (out.end(), rest.begin(), rest.end());
    return out;
}

bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr; }

/** The share of one core the UI thread used while the open editor ran for a while. */
double editorLoad (OpenEditor& editor)
{
    timespec start {}, end {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
    const auto wall = std::chrono::steady_clock::now();
    editor.runFor (std::chrono::milliseconds (600));
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
    const double busy = (double) (end.tv_sec - start.tv_sec) + 1e-9 * (double) (end.tv_nsec - start.tv_nsec);
    return busy / std::chrono::duration<double> (std::chrono::steady_clock::now() - wall).count();
}
} // namespace

TEST (Lv2HostileHost, OptionsOfEveryWidthAndAnyAnnouncedMaximumInstantiateAndPlayInAFewMegabytes)
{
    // Audacity's 8-byte atom:Int, atom:Long beyond any block, and options a careless host could
    // send: each instantiates, plays, and costs what a block of 256 does, not what was announced.
    struct Case
    {
        const char* name;
        const char* type;
        uint32_t size;
        int64_t value;
    };
    const Case cases[] = {
        { "4-byte atom:Int", LV2_ATOM__Int, 4, 256 },
        { "8-byte atom:Int, as Audacity sends it (2^20)", LV2_ATOM__Int, 8, 1 << 20 },
        { "atom:Long 2^24 + 1", LV2_ATOM__Long, 8, (1 << 24) + 1 },
        { "atom:Long 2^62", LV2_ATOM__Long, 8, int64_t (1) << 62 },
        { "a negative length", LV2_ATOM__Int, 4, -5 },
        { "a size that is no integer's", LV2_ATOM__Int, 2, 256 },
        { "a type that is no integer", LV2_ATOM__Float, 4, 0 },
        { "no value at all", LV2_ATOM__Int, 4, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        pxlv2::HostFeatures base (blockLength, (float) sampleRate);
        auto& urids = base.urids;
        int64_t value = c.value;
        const bool noValue = std::string (c.name) == "no value at all";
        const LV2_URID lengths[] = { urids.map (LV2_BUF_SIZE__minBlockLength), urids.map (LV2_BUF_SIZE__maxBlockLength),
                                     urids.map (LV2_BUF_SIZE__nominalBlockLength) };
        LV2_Options_Option options[4] {};
        for (int i = 0; i < 3; ++i)
            options[i] = { LV2_OPTIONS_INSTANCE, 0, lengths[i], c.size, urids.map (c.type), noValue ? nullptr : &value };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] = { &base.map, &base.unmap, &optionsFeature, &base.bounded, nullptr };

        const size_t before = mallinfo2().uordblks;
        HostedPlugin hosted (features);
        ASSERT_NE (hosted.instance, nullptr);
        if (pxtest::AudioThreadGuard::countsCHeap())
        {
            const size_t taken = mallinfo2().uordblks - before;
            EXPECT_LT (taken, size_t (8) << 20) << "bytes taken by one instance";
            std::printf ("%s: %.2f MB for the instance\n", c.name, (double) taken / (1 << 20));
        }
        const auto out = play (hosted, 4);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return std::isfinite (x); }));
    }
}

TEST (Lv2HostileHost, AStateThatCannotBeReadAnswersAFailureAndThePortsPlay)
{
    // Each bad state is restored into an instance that has played a little; the host then writes
    // its ports (Attack 300, In +3). The plug-in plays what a host that restored nothing plays.
    const std::string valid = stateString (stateXml ("<PARAM id=\"attack\" value=\"600\"/>"));
    const std::pair<const char*, std::string> bad[] = {
        { "a negative length", "-1.AAAA" },
        { "a length of 3 GB", "3000000000." },
        { "the largest 32-bit length", "4294967295." },
        { "a length no integer holds", "99999999999999999999." },
        { "a truncated string", valid.substr (0, valid.size() / 2) },
        { "text that is not base64", "not a state at all" },
        { "an empty string", "" },
        { "another root element (a later version)", stateString (stateXml ("<PARAM id=\"attack\" value=\"600\"/>", "FUTURE")) },
    };
    const auto portsPlayed = [] (const std::string* state, const char* type) {
        HostedPlugin hosted;
        play (hosted, 2);
        if (state != nullptr)
            EXPECT_NE (restore (hosted, *state, type), LV2_STATE_SUCCESS);
        setPort (hosted, "attack", 300.0f);
        setPort (hosted, "inGain", 3.0f);
        return play (hosted, 40, 2);
    };
    const auto reference = portsPlayed (nullptr, nullptr);
    for (const auto& [name, state] : bad)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (worstDifference (portsPlayed (&state, LV2_ATOM__String), reference), 0.0);
    }
    SCOPED_TRACE ("a state of another type");
    EXPECT_EQ (worstDifference (portsPlayed (&valid, LV2_ATOM__Int), reference), 0.0);
}

TEST (Lv2HostileHost, APortTheHostSetsAfterARestoreIsPlayedInEveryHostsOrder)
{
    // The state sets Out to -12 dB. Whatever was restored, what the host's port says last plays.
    const std::string state = stateString (stateXml ("<PARAM id=\"outGain\" value=\"-12\"/>"));
    const auto withPortAt = [] (float outGain) {
        HostedPlugin hosted;
        setPort (hosted, "outGain", outGain);
        return play (hosted, 40);
    };
    const struct
    {
        const char* order;
        float portBefore;          // NaN: left at its default
        float portAfter;           // NaN: not written after the restore
        float played;
        bool connectedAfter = false; // the ports connected only after the restore and the writes
        float portAfterActivation = notANumber; // NaN: the instance is not activated again
    } cases[] = {
        { "the ports holding the session's values at the restore, then set to 0 dB before any run", -12.0f, 0.0f, 0.0f },
        { "restore, the session's values written, activate, then 0 dB (the default) before any run (Qtractor)", notANumber,
          -12.0f, 0.0f, false, 0.0f },
        { "restore, the session's values written, activate, then +6 dB before any run (Qtractor)", notANumber, -12.0f, 6.0f,
          false, 6.0f },
        { "restore, the session's values written, activate, nothing more (Qtractor)", notANumber, -12.0f, -12.0f, false,
          -12.0f },
        { "restore, then the port set to +6 dB before any run (jalv -c, a preset)", notANumber, 6.0f, 6.0f },
        { "restore, and the port left as it was (a session saved before the ports)", notANumber, notANumber, -12.0f },
        { "the port set to -5 dB, then the state restored over it (Ardour loading a session)", -5.0f, notANumber, -12.0f },
        { "restore, then the port set to -3 dB", notANumber, -3.0f, -3.0f },
        { "restore, the port set to +6 dB, and only then connected (jalv -l STATE -c)", notANumber, 6.0f, 6.0f, true },
        { "restore, then a port connected that holds another value (0 dB): the port's value", notANumber, notANumber, 0.0f, true },
        { "restore, then a port connected that holds the restored value", notANumber, -12.0f, -12.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        HostedPlugin hosted;
        const uint32_t port = hosted.parameters.at ("outGain");
        if (c.connectedAfter)
            lilv_instance_connect_port (hosted.instance, port, nullptr);
        const bool reactivated = ! std::isnan (c.portAfterActivation);
        if (reactivated)
            lilv_instance_deactivate (hosted.instance);
        if (! std::isnan (c.portBefore))
            setPort (hosted, "outGain", c.portBefore);
        ASSERT_EQ (restore (hosted, state), LV2_STATE_SUCCESS);
        if (! std::isnan (c.portAfter))
            setPort (hosted, "outGain", c.portAfter);
        if (c.connectedAfter)
            lilv_instance_connect_port (hosted.instance, port, &hosted.controls[port]);
        if (reactivated)
        {
            lilv_instance_activate (hosted.instance);
            setPort (hosted, "outGain", c.portAfterActivation);
        }
        EXPECT_LE (worstDifference (play (hosted, 40), withPortAt (c.played)), 0.0);
    }
}

TEST (Lv2HostileHost, EverySettingIsInForceFromTheFirstSample)
{
    // In, Out, Bypass, Mix and Gain Match set before activation, between activation and the
    // first run, or by a restore: the first 10 ms are what an instance that was reset with the
    // setting already in force plays.
    const struct
    {
        const char* symbol;
        float value;
    } settings[] = { { "inGain", 12.0f }, { "outGain", 6.0f }, { "bypass", 1.0f }, { "mix", 30.0f }, { "gainMatch", 1.0f } };
    constexpr int firstBlocks = 2; // 10.7 ms at 48 kHz
    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.symbol);
        HostedPlugin reference;
        setPort (reference, s.symbol, s.value);
        play (reference, 1);
        lilv_instance_deactivate (reference.instance);
        lilv_instance_activate (reference.instance);
        const auto expected = play (reference, firstBlocks);

        HostedPlugin beforeActivation;
        lilv_instance_deactivate (beforeActivation.instance);
        setPort (beforeActivation, s.symbol, s.value);
        lilv_instance_activate (beforeActivation.instance);
        EXPECT_LE (worstDifference (play (beforeActivation, firstBlocks), expected), 1e-3) << "set before activation";

        HostedPlugin afterActivation;
        setPort (afterActivation, s.symbol, s.value);
        EXPECT_LE (worstDifference (play (afterActivation, firstBlocks), expected), 1e-3) << "set before the first run";

        HostedPlugin restored;
        const auto text = std::to_string (s.value);
        ASSERT_EQ (restore (restored, stateString (stateXml ("<PARAM id=\"" + std::string (s.symbol) + "\" value=\"" + text + "\"/>"))),
                   LV2_STATE_SUCCESS);
        setPort (restored, s.symbol, s.value); // the session's port, as the host writes it
        EXPECT_LE (worstDifference (play (restored, firstBlocks), expected), 1e-3) << "restored";
    }
}

TEST (Lv2HostileHost, ValuesThatAreNotNumbersChangeNothingAndLeaveTheEditorIdle)
{
    // NaN in a restored state and in a patch:Set on the control input: the instance plays as if
    // nothing came, saves numbers only, and its editor, opened afterwards, rests.
    const auto untouched = [] {
        HostedPlugin hosted;
        setPort (hosted, "attack", 300.0f);
        return play (hosted, 30);
    }();
    for (const std::string door : { "state", "patch:Set" })
    {
        SCOPED_TRACE (door);
        HostedPlugin hosted;
        setPort (hosted, "attack", 300.0f);
        Samples played;
        if (door == "state")
        {
            ASSERT_EQ (restore (hosted, stateString (stateXml ("<PARAM id=\"attack\" value=\"nan\"/><PARAM id=\"release\" value=\"nan\"/>"))),
                       LV2_STATE_SUCCESS);
            played = play (hosted, 30);
        }
        else
            played = playWithPatchSet (hosted, "attack", notANumber, 30);
        EXPECT_EQ (worstDifference (played, untouched), 0.0);

        if (! haveDisplay())
            continue;
        useScratchHome();
        OpenEditor editor (hosted.plugin, hosted.instance, hosted.host);
        ASSERT_TRUE (editor.isOpen());
        editor.open (hosted.parameterValues());
        EXPECT_LT (editorLoad (editor), 0.5) << "the UI thread's share of a core with the editor open";
        for (const auto& [port, value] : editor.written)
            EXPECT_TRUE (std::isfinite (value)) << "port " << port;
    }
}

TEST (Lv2HostileHost, ASidechainThatIsDisconnectedStopsKeying)
{
    // In +12 and ratio 20 into a tone at half scale: keyed by a loud sidechain, then the host
    // disconnects it. From then on the compressor hears the main input, as an instance never
    // keyed does.
    const auto setUp = [] (HostedPlugin& hosted) {
        setPort (hosted, "inGain", 12.0f);
        setPort (hosted, "ratio", 3.0f);
    };
    HostedPlugin neverKeyed;
    setUp (neverKeyed);
    lilv_instance_connect_port (neverKeyed.instance, 2, nullptr);
    lilv_instance_connect_port (neverKeyed.instance, 3, nullptr);
    const auto expected = play (neverKeyed, 400);

    HostedPlugin keyedFirst;
    setUp (keyedFirst);
    play (keyedFirst, 100);
    lilv_instance_connect_port (keyedFirst.instance, 2, nullptr);
    lilv_instance_connect_port (keyedFirst.instance, 3, nullptr);
    const auto played = play (keyedFirst, 300, 100);
    const auto tail = [] (const Samples& s) { return Samples (s.end() - 2 * 50 * blockLength, s.end()); };
    EXPECT_NEAR (rmsDb (tail (played)), rmsDb (tail (expected)), 0.5);
}

TEST (Lv2HostileHost, ASecondEditorForAnInstanceIsRefusedAndEveryOrderOfClosingIsSafe)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";
    useScratchHome();
    HostedPlugin hosted;
    ASSERT_NE (hosted.instance, nullptr);
    for (bool firstClosesFirst : { true, false })
    {
        SCOPED_TRACE (firstClosesFirst ? "the first editor closed first" : "the refused one closed first");
        auto first = std::make_unique<OpenEditor> (hosted.plugin, hosted.instance, hosted.host);
        ASSERT_TRUE (first->isOpen());
        auto second = std::make_unique<OpenEditor> (hosted.plugin, hosted.instance, hosted.host);
        EXPECT_FALSE (second->isOpen());
        if (firstClosesFirst)
            first.reset();
        second.reset();
        first.reset();
        OpenEditor reopened (hosted.plugin, hosted.instance, hosted.host);
        EXPECT_TRUE (reopened.isOpen());
        reopened.runFor (std::chrono::milliseconds (50));
    }
}
