#include "support/BusLayoutCases.h"
#include "support/CompressorCurve.h"
#include "support/Ducking.h"
#include "support/ProcessorHelpers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

TEST (Processor, AnswersTheHostsSimpleQuestions)
{
    TovrinChannelStripProcessor processor;

    EXPECT_EQ (processor.getName(), "Tovrin Channel Strip");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

TEST (Processor, HasStereoMainBusesAndAKeyInputThatIsOffByDefault)
{
    TovrinChannelStripProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabledByDefault());
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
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

// After the input stops, the output falls below -150 dBFS, and the silence is skipped, within
// the tail the host is told,
// for the longest-ringing settings known: resonant bands at their lowest frequencies boosted
// by 24 dB, the phase rotation at 20 Hz, every gain at its top, MicroShift fully wet.
TEST (Processor, OutputFallsSilentWithinTheReportedTail)
{
    const std::vector<std::pair<const char*, float>> ringing {
        { "ssl_hpfOn", 0 },        { "ssl_lfBell", 1 },        { "ssl_lfFreq", 30 },       { "ssl_lfGain", 24 },
        { "ssl_lmfFreq", 200 },    { "ssl_lmfQ", 5 },          { "ssl_lmfGain", 24 },      { "ssl_hmfFreq", 600 },
        { "ssl_hmfQ", 5 },         { "ssl_hmfGain", 24 },      { "ssl_phaseRotateOn", 1 }, { "ssl_phaseFreq", 20 },
        { "ssl_inputGain", 24 },   { "ssl_outputGain", 24 },   { "ssl_eqAutoGain", 0 },    { "fet_bypass", 0 },
        { "fet_inputGain", 40 },   { "fet_outputGain", 20 },   { "ds_bypass", 0 },         { "ms_bypass", 0 },
        { "ms_mix", 1 },
    };

    for (const auto [rate, hq] : { std::pair { 8000.0, 0.0f }, { 48000.0, 0.0f }, { 192000.0, 0.0f }, { 48000.0, 1.0f } })
    {
        TovrinChannelStripProcessor processor;
        for (const auto& [id, value] : ringing)
            testing_helpers::setValue (processor, id, value);
        testing_helpers::setValue (processor, "hq", hq);
        processor.prepareToPlay (rate, 512);

        // A second of full-scale noise, then silence for the tail and a little more.
        const auto signalLength = (int) rate;
        const auto tailLength = (int) std::ceil (processor.getTailLengthSeconds() * rate);
        auto buffer = signals::noise (2, signalLength + tailLength + 512, 7, 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, signalLength), tailLength + 512);

        juce::MidiBuffer midi;
        int firstSkipped = -1;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start,
                                            std::min (512, buffer.getNumSamples() - start));
            processor.processBlock (block, midi);
            if (firstSkipped < 0 && processor.isSkippingSilence())
                firstSkipped = start;
        }

        EXPECT_GT (buffer.getMagnitude (0, signalLength), 1.0f) << rate << " Hz: the settings ring loudly";
        const auto after = buffer.getMagnitude (signalLength + tailLength, 512);
        EXPECT_LT (juce::Decibels::gainToDecibels (after, -300.0f), -150.0f) << rate << " Hz";
        EXPECT_GE (firstSkipped, signalLength) << rate << " Hz";
        EXPECT_LE (firstSkipped, signalLength + tailLength) << rate << " Hz: the silence is skipped within the tail";
    }
}

// HQ delays the signal by the compressor's oversampling filters; the processor reports that
// delay as latency whenever "hq" changes, and its bypass delays the input as much.
TEST (Processor, HqReportsItsDelayAsLatencyAndTheBypassKeepsIt)
{
    TovrinChannelStripProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    testing_helpers::setValue (processor, "hq", 1.0f);
    const auto latency = processor.getLatencySamples();
    EXPECT_EQ (latency, processor.fet1176.highQualityLatency());
    EXPECT_GT (latency, 0);

    auto bypassedImpulse = [&processor]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, -0.5f);
        juce::MidiBuffer midi;
        processor.processBlockBypassed (buffer, midi);
        return buffer;
    };
    auto delayed = bypassedImpulse();
    for (int n = 0; n < 64; ++n)
    {
        EXPECT_EQ (delayed.getSample (0, n), n == latency ? 1.0f : 0.0f) << n;
        EXPECT_EQ (delayed.getSample (1, n), n == latency ? -0.5f : 0.0f) << n;
    }

    juce::MemoryBlock oldState;
    {
        TovrinChannelStripProcessor before;
        before.getStateInformation (oldState);
    }
    auto xml = juce::AudioProcessor::getXmlFromBinary (oldState.getData(), (int) oldState.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "hq")
        {
            xml->removeChildElement (child, true);
            break;
        }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.getLatencySamples(), 0) << "a state from before HQ turns it off, and the latency with it";
    EXPECT_EQ (bypassedImpulse().getSample (0, 0), 1.0f);
}

// HQ gives the equaliser its analogue curve at the top of the band: a +12 dB bell at 16 kHz
// lifts 10 kHz by 7.9 dB, where the bilinear design at 44.1 kHz gives about 4 dB.
TEST (Processor, HqGivesTheEqualiserItsAnalogueCurveAtTheTopOfTheBand)
{
    const double rate = 44100.0, tone = 10000.0;
    const auto a = std::pow (10.0, 12.0 / 40.0), q = 0.7;
    const std::complex<double> s (0.0, tone / 16000.0);
    const auto analogueDb = signals::toDb (std::abs ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));

    auto levelDb = [&] (float hq)
    {
        TovrinChannelStripProcessor processor;
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "ssl_hpfOn", 0 }, { "ssl_lpfOn", 0 }, { "ssl_hfBell", 1 }, { "ssl_hfFreq", 16000 },
                 { "ssl_hfGain", 12 }, { "ssl_eqAutoGain", 0 }, { "hq", hq } })
            testing_helpers::setValue (processor, id, value);
        processor.prepareToPlay (rate, 512);

        auto buffer = signals::sine (2, (int) rate, tone, rate, 0.1f);
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, std::min (512, buffer.getNumSamples() - start));
            processor.processBlock (block, midi);
        }
        const auto half = buffer.getNumSamples() / 2;
        return signals::toDb (std::abs (signals::fitSine (buffer.getReadPointer (0), half, half, tone, rate)) / 0.1);
    };

    EXPECT_NEAR (analogueDb, 7.9, 0.05);
    EXPECT_NEAR (levelDb (1.0f), analogueDb, 0.5);
    EXPECT_NEAR (levelDb (0.0f), 4.0, 0.2);
}

// The tone is far below the threshold; the key alone sets the reduction, by the static curve
// for its level, whether the key comes in mono or in stereo, the strip in stereo or in mono.
TEST (Processor, AKeyOnTheSidechainBusDucksTheSignalByTheStaticCurve)
{
    struct Case
    {
        int mainChannels, keyChannels;
        float keyLevel;
        bool highQuality;
    };
    const Case cases[] = { { 2, 2, 0.5012f, false }, { 2, 1, 1.0f, false }, { 1, 2, 0.25f, false }, { 2, 2, 0.5012f, true } };

    for (const auto& c : cases)
    {
        TovrinChannelStripProcessor processor;
        auto layout = matchingLayout (c.mainChannels);
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::canonicalChannelSet (c.keyChannels);
        ASSERT_TRUE (processor.setBusesLayout (layout));
        for (const auto& [id, value] : { std::pair { "fet_bypass", 0.0f }, { "fet_inputGain", 0.0f }, { "fet_extKey", 1.0f },
                                         { "hq", c.highQuality ? 1.0f : 0.0f } })
            testing_helpers::setValue (processor, id, value);
        processor.prepareToPlay (48000.0, 512);

        const auto label = juce::String (c.mainChannels) + " channels, key of " + juce::String (c.keyChannels) + " at "
                           + juce::String (c.keyLevel) + (c.highQuality ? ", HQ" : "");
        const auto change = ducking::toneChangeDb (processor, c.mainChannels, c.keyChannels, c.keyLevel, 48000.0, 512);
        const auto reduction = compressor_curve::reductionDb (c.keyLevel);
        EXPECT_NEAR (processor.fet1176.gainReductionDb.load(), reduction, 0.01) << label;
        EXPECT_NEAR (change, signals::toDb (compressor_curve::smallSignalFactor (reduction) / compressor_curve::smallSignalFactor (0.0)), 0.01)
                << label;
    }
}
