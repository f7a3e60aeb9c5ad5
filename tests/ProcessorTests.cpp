#include "support/BusLayoutCases.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

TEST (Processor, AnswersTheHostsSimpleQuestions)
{
    TovrinChannelStripProcessor processor;

    EXPECT_EQ (processor.getName(), "Tovrin Channel Strip");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Processor, HasOneStereoInputAndOutputBus)
{
    TovrinChannelStripProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    TovrinChannelStripProcessor processor;
    for (const auto& c : busLayoutCases (true))
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout()), c.accepted) << c.label;

    juce::AudioProcessor::BusesLayout outputOnly;
    outputOnly.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (outputOnly));
}
