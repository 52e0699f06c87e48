/*
 * Puts bus layouts to the processor and checks which it takes: main input and output of equal
 * width, mono or stereo, with a sidechain that is mono, stereo or disabled. The first test runs a
 * table of layouts through JUCE's own check; the second reads the buses that a fresh instance
 * declares. No audio is prepared or processed.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    Set in, out, side;
    bool accepted;
};
} // namespace

TEST (Layouts, AcceptsMonoOrStereoMainWithAnyMonoOrStereoSidechain)
{
    const LayoutCase cases[] = {
        { "stereo, no sidechain", Set::stereo(), Set::stereo(), Set::disabled(), true },
        { "mono, stereo sidechain", Set::mono(), Set::mono(), Set::stereo(), true },
        { "stereo, mono sidechain", Set::stereo(), Set::stereo(), Set::mono(), true },
        { "mono, no sidechain", Set::mono(), Set::mono(), Set::disabled(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), Set::disabled(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), Set::disabled(), false },
        { "5.1 main", Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { "5.1 sidechain", Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { "no main", Set::disabled(), Set::disabled(), Set::disabled(), false },
    };

    FetAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // The order gives the buses their meaning: input 0 is the main bus and input 1 the
        // sidechain, as the processor declares them.
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.side);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // checkBusesLayoutSupported refuses a layout whose bus count differs from the two declared
    // inputs, so this one-input layout goes straight to isBusesLayoutSupported.
    juce::AudioProcessor::BusesLayout withoutSidechainBus;
    withoutSidechainBus.inputBuses.add (Set::stereo());
    withoutSidechainBus.outputBuses.add (Set::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (withoutSidechainBus));
}

TEST (Layouts, DeclaredBuses)
{
    FetAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_FALSE (p.getBus (true, 1)->isEnabledByDefault());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::stereo());
}
