// A NaN or infinity in the input must not poison the plug-in: from the next finite block on it
// behaves exactly as if that block had been silent where the bad samples were.

#include "StateBlocks.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// A failed ASSERT leaves this helper only: the first bad history column skips the checks after it,
// while the calling test carries on.
void expectNothingNonFinitePublished (FetAudioProcessor& p)
{
    EXPECT_TRUE (std::isfinite (p.history.grNow.load()));
    for (int i = 0; i < family::GrHistory::columns; ++i)
    {
        ASSERT_TRUE (std::isfinite (p.history.inputDb[i].load()));
        ASSERT_TRUE (std::isfinite (p.history.outputDb[i].load()));
        ASSERT_TRUE (std::isfinite (p.history.reductionDb[i].load()));
    }
    for (auto* tap : { &p.io.input, &p.io.output })
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (std::isfinite (tap->peak[ch].load()));
            EXPECT_TRUE (std::isfinite (tap->sumSquares[ch].load()));
        }
    EXPECT_TRUE (std::isfinite (p.io.matchShownDb.load()));
}
} // namespace

TEST (NonFiniteAudio, RecoversExactlyAsIfTheBadSamplesWereSilent)
{
    // The last value is finite, but its square, 1e60, is beyond the largest float (about 3.4e38)
    // and would turn into infinity in any squared sum. It is therefore held to the same rule as
    // the others: the output must match that of a silent sample.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (float value : bad)
    {
        pxtest::Prepared poisoned (48000.0, 256, 2, 2), clean (48000.0, 256, 2, 2);
        // Both instances get the same settings, so the samples replaced below are the only
        // difference between them and any mismatch comes from those.
        for (auto* s : { &poisoned, &clean })
        {
            pxtest::setPlain (s->p, "colour", 100.0f);
            pxtest::setPlain (s->p, "gainMatch", 1.0f);
            pxtest::setPlain (s->p, "scFilter", 200.0f);
            pxtest::setPlain (s->p, "inGain", 12.0f);
            s->prepare();
            // Set after prepare(), which loads this flag from the stored preference and would
            // overwrite an earlier value.
            s->p.io.truePeakMode = true;
        }
        // Meters open on both, so that the true-peak interpolators run too.
        const family::MeterTapReader readers[] = { family::MeterTapReader (poisoned.p.io.input), family::MeterTapReader (poisoned.p.io.output),
                                                   family::MeterTapReader (clean.p.io.input), family::MeterTapReader (clean.p.io.output) };

        juce::AudioBuffer<float> a (4, 256), b (4, 256);
        juce::MidiBuffer midi;
        const auto signal = pxtest::sine (330.0, 48000.0, 0.5f);
        for (int block = 0; block < 200; ++block)
        {
            // The offset of block * 256 carries the sine on from the block before, so the block
            // edges add no jump of their own.
            pxtest::fill (a, signal, block * 256);
            pxtest::fill (b, signal, block * 256);
            // By block 50 the processors have run 12800 samples, so there is running state to
            // spoil, and 149 more blocks follow in which lasting damage would show. Channel 2
            // keeps its signal, which leaves the sidechain with one bad channel and one good one.
            if (block == 50)
                for (int ch : { 0, 1, 3 }) // main channels and the sidechain
                {
                    a.setSample (ch, 17, value);
                    b.setSample (ch, 17, 0.0f);
                }
            poisoned.p.processBlock (a, midi);
            clean.p.processBlock (b, midi);
            // Looks at all four channels, so a NaN left in sidechain channel 3 of the buffer fails
            // too. This and the exact comparison below also cover block 50 itself: the bad samples
            // must already count as silence in the block that brings them.
            ASSERT_TRUE (allFinite (a)) << value << " block " << block;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << value << " block " << block;
        }
        expectNothingNonFinitePublished (poisoned.p);
        // Equal audio could still hide a gain match that has drifted apart, so its value is
        // compared as well.
        EXPECT_EQ (poisoned.p.io.matchDb, clean.p.io.matchDb);
    }
}

TEST (NonFiniteAudio, ParametersSetToNonFiniteValuesReadAsDefaults)
{
    pxtest::Prepared s;
    s.prepare();
    // Nothing was set before, so keeping the previous value on NaN means keeping the default. Only
    // finiteness is checked here; NonFiniteGainsKeepTheDefaults compares the two gains with a
    // fresh instance.
    for (auto* id : { "attack", "release", "ratio", "colour", "mix", "inGain", "outGain", "scFilter" })
        s.p.parameters.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const auto out = s.run (0.2, pxtest::sine (200.0, 48000.0, 0.8f));
    EXPECT_TRUE (allFinite (out));
    expectNothingNonFinitePublished (s.p);
}

TEST (NonFiniteParameters, NaNKeepsTheValueBeforeAndInfinitiesClampFromEveryDoor)
{
    // Every parameter, through the call every host door ends in, and through a saved state.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    FetAudioProcessor p;
    for (auto* parameter : p.getParameters())
    {
        parameter->setValueNotifyingHost (0.25f);
        // Read back instead of assumed to be 0.25, since a parameter with steps may settle on
        // another value. NaN has to come before the infinities, which move the parameter to its
        // ends.
        const float before = parameter->getValue();
        parameter->setValueNotifyingHost (nan);
        EXPECT_EQ (parameter->getValue(), before) << parameter->getName (20);
        parameter->setValueNotifyingHost (inf);
        EXPECT_EQ (parameter->getValue(), 1.0f) << parameter->getName (20);
        parameter->setValueNotifyingHost (-inf);
        EXPECT_EQ (parameter->getValue(), 0.0f) << parameter->getName (20);
    }

    FetAudioProcessor restored;
    // Gives the NaN in the state a known value to leave in place. The infinities must end at the
    // limits of the gains, 24 and -24, and the ordinary mix of 40 after them shows that bad
    // entries do not stop the rest from being restored.
    pxtest::setPlain (restored, "attack", 300.0f);
    const auto block = pxtest::stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE>"
                                           "<PARAM id=\"attack\" value=\"nan\"/><PARAM id=\"outGain\" value=\"inf\"/>"
                                           "<PARAM id=\"inGain\" value=\"-inf\"/><PARAM id=\"mix\" value=\"40\"/></STATE>");
    ASSERT_TRUE (restored.restoreState (block.getData(), (int) block.getSize()));
    EXPECT_EQ (pxtest::plain (restored, "attack"), 300.0f);
    EXPECT_EQ (pxtest::plain (restored, "outGain"), 24.0f);
    EXPECT_EQ (pxtest::plain (restored, "inGain"), -24.0f);
    EXPECT_EQ (pxtest::plain (restored, "mix"), 40.0f);
    // What the session saves next holds only numbers.
    juce::MemoryBlock saved;
    restored.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    // With NaN as the fallback, an entry that has no value attribute fails as well, not just one
    // saved as a non-finite number.
    for (auto* param : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value", nan))) << param->getStringAttribute ("id");
}

TEST (NonFiniteAudio, NonFiniteGainsKeepTheDefaults)
{
    // In defaults to -6 dB: an instance whose In and Out a host set to NaN sounds exactly like
    // one at the defaults.
    pxtest::Prepared poisoned, fresh;
    for (auto* id : { "inGain", "outGain" })
        poisoned.p.parameters.getParameter (id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Checked before any audio runs, so a NaN that changed the In parameter is reported here and
    // not as a difference in samples.
    ASSERT_EQ (pxtest::plain (poisoned.p, "inGain"), pxtest::plain (fresh.p, "inGain"));
    poisoned.prepare();
    fresh.prepare();
    const auto signal = pxtest::sine (200.0, 48000.0, 0.8f);
    const auto a = poisoned.run (0.3, signal);
    const auto b = fresh.run (0.3, signal);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
}

TEST (NonFiniteAudio, BlocksLargerThanPreparedStayFinite)
{
    // A VST3 host may not exceed the block size it prepared with; the processor copes anyway.
    pxtest::Prepared s (48000.0, 64, 2, 2);
    pxtest::setPlain (s.p, "delta", 1.0f);
    pxtest::setPlain (s.p, "scListen", 1.0f);
    s.prepare();
    juce::MidiBuffer midi;
    // 65 and 4097 are each one sample more than a multiple of the prepared 64, and 65536 is
    // exactly 1024 times it. The small blocks come last, on the same instance, to show that the
    // large ones left it in working order.
    for (int n : { 65, 4097, 65536, 12, 1 })
    {
        juce::AudioBuffer<float> b (4, n);
        pxtest::fill (b, pxtest::sine (100.0, 48000.0, 0.9f));
        s.p.processBlock (b, midi);
        EXPECT_TRUE (allFinite (b)) << n;
    }
    expectNothingNonFinitePublished (s.p);
}
