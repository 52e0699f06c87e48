/*
 * Saves processor state to memory blocks, restores it into the same or another processor, and
 * checks what comes out, what comes back and what is refused. Most tests go through saved and
 * restore, while pxtest::stateBlock builds blocks by hand with a chosen header, length or text.
 * Where a block must change nothing, the complete saved state before and after is compared, so a
 * side effect on any saved value shows up. The remaining tests check parameter values in plain
 * units.
 */
#include "StateBlocks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
// The whole state as the host would receive it. Two results can be compared byte for byte, which
// several tests use as their equality check.
juce::MemoryBlock saved (FetAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (FetAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

const char* const ids[] = { "attack", "release", "ratio", "colour", "mix", "inGain",
                            "outGain", "gainMatch", "bypass", "scFilter", "scListen", "delta" };
} // namespace

TEST (State, FreshStateIsTheWrappedSingleLineXml)
{
    FetAudioProcessor p;
    const auto block = saved (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    ASSERT_GT (block.getSize(), 9u);

    // Stored low byte first, 0x21324356 becomes 56 43 32 21, which reads as "VC2!".
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // The 9 bytes outside the text are 4 of magic, 4 of length and the closing zero. The
    // processor's own length leaves out that zero, whereas pxtest::stateBlock counts it; the
    // reader has to accept both.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text ((const char*) bytes + 8, block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.contains ("darkMode"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 12);
    juce::StringArray seen;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        seen.add (child->getStringAttribute ("id"));
    }
    // The tree creates its children in ascending byte order of the IDs.
    auto sorted = seen;
    // Passing false keeps upper and lower case distinct, as byte order does.
    sorted.sort (false);
    EXPECT_EQ (seen, sorted);
}

TEST (State, RoundTripReproducesEveryParameterAndTheTheme)
{
    FetAudioProcessor a;
    const std::pair<const char*, float> values[] = { { "attack", 333 }, { "release", 777 }, { "ratio", 4 },
                                                     { "colour", 71 }, { "mix", 42 }, { "inGain", 7.3f },
                                                     { "outGain", -3.4f }, { "gainMatch", 1 }, { "bypass", 1 },
                                                     { "scFilter", 455 }, { "scListen", 1 }, { "delta", 1 } };
    for (const auto& [id, v] : values)
        pxtest::setPlain (a, id, v);
    a.theme.setDark (true);

    FetAudioProcessor b;
    restore (b, saved (a));
    // The tolerance allows for rounding, since setPlain turns each value into the 0 to 1 range and
    // the processor turns it back.
    for (const auto& [id, v] : values)
        EXPECT_NEAR (pxtest::plain (b, id), v, 1.0e-4f) << id;
    EXPECT_TRUE (b.ioDark());
    // Identical blocks also cover whatever the state holds besides the parameters listed above.
    EXPECT_EQ (saved (a), saved (b));
}

TEST (State, UnusableBlocksChangeNothing)
{
    // Accepted, this text would move mix from the 55 set below to 12, so a header that is wrongly
    // let through changes the saved state.
    const juce::String good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE><PARAM id=\"mix\" value=\"12\"/></STATE>";
    // 100000 opening tags that are never closed: besides being malformed, the text would drive a
    // parser that recurses once per level very deep into the stack.
    juce::String deep = "<STATE>";
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    // The first case cuts a good block down to magic and length alone, with no text after them.
    // The zero and negative lengths sit in front of good text, so only the length can cause the
    // refusal.
    const struct { const char* name; juce::MemoryBlock block; } cases[] = {
        { "eight bytes", juce::MemoryBlock (pxtest::stateBlock (good).getData(), 8) },
        { "bad magic", pxtest::stateBlock (good, pxtest::naturalLength, 0x12345678) },
        { "foreign root", pxtest::stateBlock ("<OTHER><PARAM id=\"mix\" value=\"12\"/></OTHER>") },
        { "zero length", pxtest::stateBlock (good, 0) },
        { "negative length", pxtest::stateBlock (good, -5) },
        { "unparsable", pxtest::stateBlock ("<STATE><PARAM id=") },
        { "deeply nested", pxtest::stateBlock (deep) },
        { "empty", juce::MemoryBlock() },
        { "text cut off inside a UTF-8 sequence", [] {
              auto b = pxtest::stateBlock ("<STATE><PARAM id=\"mix\" value=\"1\xf0");
              b.setSize (b.getSize() - 1); // no terminating zero: the block ends on the lead byte
              return b;
          }() },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps one block's effect from hiding or causing a failure
        // in the next.
        FetAudioProcessor p;
        pxtest::setPlain (p, "mix", 55.0f);
        const auto before = saved (p);
        restore (p, c.block);
        EXPECT_EQ (saved (p), before) << c.name;
    }
}

TEST (State, AcceptedVariants)
{
    // Each case starts with mix at 55 and attack at 300, so the resulting mix tells what happened:
    // 12 was read from the block, 100 is the default, and 55 means it was left alone. A stored
    // length of 1 << 30 is accepted, unlike zero or a negative one, so reading has to stop at the
    // bytes really present.
    const struct { const char* name; juce::String xml; int storedLength; float expectedMix; float expectedAttack; } cases[] = {
        { "lower-case root", "<state><PARAM id=\"mix\" value=\"12\"/></state>", pxtest::naturalLength, 12.0f, 300.0f },
        { "PARAM without value gives the default", "<STATE><PARAM id=\"mix\"/></STATE>", pxtest::naturalLength, 100.0f, 300.0f },
        { "no PARAM for an ID leaves it unchanged", "<STATE><PARAM id=\"attack\" value=\"300\"/></STATE>", pxtest::naturalLength, 55.0f, 300.0f },
        { "stored length beyond the block", "<STATE><PARAM id=\"mix\" value=\"12\"/></STATE>", 1 << 30, 12.0f, 300.0f },
        { "unknown IDs drive nothing", "<STATE><PARAM id=\"nonsense\" value=\"1\"/><PARAM id=\"mix\" value=\"12\"/></STATE>", pxtest::naturalLength, 12.0f, 300.0f },
    };

    for (const auto& c : cases)
    {
        FetAudioProcessor p;
        pxtest::setPlain (p, "mix", 55.0f);
        pxtest::setPlain (p, "attack", 300.0f);
        restore (p, pxtest::stateBlock (c.xml, c.storedLength));
        EXPECT_NEAR (pxtest::plain (p, "mix"), c.expectedMix, 1.0e-4f) << c.name;
        EXPECT_NEAR (pxtest::plain (p, "attack"), c.expectedAttack, 1.0e-4f) << c.name;
    }
}

TEST (State, RandomBytesNeverCrashAndLeaveAValidTree)
{
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    juce::Random random (42);
    // One processor takes all 2000 blocks, so any damage left by one round is still there for the
    // next.
    FetAudioProcessor p;
    const auto good = saved (p);

    for (int round = 0; round < 2000; ++round)
    {
        juce::MemoryBlock block = good;
        // Between 1 and 8 bytes are overwritten, anywhere in the header or text; a write may hit
        // the same place twice or store the value already there.
        const int flips = 1 + random.nextInt (8);
        for (int f = 0; f < flips; ++f)
            static_cast<char*> (block.getData())[random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        // About half the rounds also cut the block to a random size from 0 up to its full length,
        // which covers empty blocks and partial headers.
        if (random.nextBool())
            block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1));
        restore (p, block);
    }

    // Values may have changed along the way, so only the presence of each parameter is checked,
    // and then that a new processor can load the resulting state.
    for (auto* id : ids)
        EXPECT_NE (p.parameters.getParameter (id), nullptr);
    FetAudioProcessor fresh;
    restore (fresh, saved (p));
}

TEST (State, AParameterTheRestoredBlockLackedIsKeptThroughTheNextSaveAndReload)
{
    // A project saved by an older version without some parameter: after loading it, that
    // parameter keeps its value, and the next save carries it, so reopening gives it back.
    FetAudioProcessor p;
    pxtest::setPlain (p, "attack", 300.0f);
    pxtest::setPlain (p, "mix", 55.0f);
    saved (p); // the host saved once already: the tree holds every value, nothing is pending
    // Only mix is in this block, so attack has to survive from the processor itself.
    restore (p, pxtest::stateBlock ("<STATE><PARAM id=\"mix\" value=\"12\"/></STATE>", pxtest::naturalLength));
    EXPECT_NEAR (pxtest::plain (p, "attack"), 300.0f, 1.0e-4f);

    const auto block = saved (p);
    // Parsing with JUCE's own reader shows the children as stored, which reading the parameters
    // back would not.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    int attackChildren = 0;
    for (auto* child : xml->getChildIterator())
        attackChildren += child->getStringAttribute ("id") == "attack";
    // Zero would mean the save dropped attack, and two that it was added beside an existing child.
    EXPECT_EQ (attackChildren, 1);

    FetAudioProcessor reopened;
    reopened.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (pxtest::plain (reopened, "attack"), 300.0f, 1.0e-4f);
    // 12 is the restored value, not the 55 from before, so the save reflects the load.
    EXPECT_NEAR (pxtest::plain (reopened, "mix"), 12.0f, 1.0e-4f);
}
