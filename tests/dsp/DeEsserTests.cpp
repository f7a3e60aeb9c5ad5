#include "dsp/DeEsser.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;

/** A tone at half the sample rate: the high-pass passes it whole, so the detector sees a
    steady level of 20 log10(amplitude) dB. */
juce::AudioBuffer<float> nyquistTone (int channels, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, (n % 2 == 0) ? amplitude : -amplitude);
    return buffer;
}

void prepareDeEsser (DeEsser& deEsser, float threshold, float range, int channels = 1, double sampleRate = fs)
{
    deEsser.freq = 4000.0f;
    deEsser.threshold = threshold;
    deEsser.range = range;
    deEsser.prepare (spec (sampleRate, channels));
}
} // namespace

TEST (DeEsser, TurnsTheHighBandDownByTheReductionCappedAtTheRange)
{
    struct Case
    {
        float threshold, range, expectedReductionDb;
    };
    // The tone sits at -6.02 dB.
    const Case cases[] = { { -30.0f, 12.0f, 12.0f }, { -30.0f, 24.0f, 17.985f }, { -14.0f, 24.0f, 5.985f },
                           { 0.0f, 24.0f, 0.0f },    { -48.0f, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        DeEsser deEsser;
        prepareDeEsser (deEsser, c.threshold, c.range);
        auto buffer = nyquistTone (1, 24000, 0.5f);
        processInBlocks (deEsser, buffer, 512);

        EXPECT_NEAR (deEsser.gainReductionDb.load(), c.expectedReductionDb, 0.01f) << c.threshold << " / " << c.range;
        EXPECT_NEAR (std::abs (buffer.getSample (0, 23999)), 0.5f * juce::Decibels::decibelsToGain (-c.expectedReductionDb),
                     1.0e-4f)
            << c.threshold << " / " << c.range;
    }
}

TEST (DeEsser, LeavesLoudContentBelowTheSplitAlone)
{
    DeEsser deEsser;
    prepareDeEsser (deEsser, -48.0f, 24.0f);
    const auto input = sine (1, 24000, 150.0, fs, 1.0f);
    auto output = input;
    processInBlocks (deEsser, output, 512);

    EXPECT_EQ (deEsser.gainReductionDb.load(), 0.0f);
    // From 100 ms on, once the envelope has released from its 0 dB start.
    for (int n = 4800; n < input.getNumSamples(); ++n)
        ASSERT_NEAR (output.getSample (0, n), input.getSample (0, n), 1.0e-6f) << n;
}

TEST (DeEsser, DisabledPassesAudioBitForBitAndPublishesZero)
{
    DeEsser deEsser;
    prepareDeEsser (deEsser, -48.0f, 24.0f, 2);
    auto loud = nyquistTone (2, 2048, 1.0f);
    processInBlocks (deEsser, loud, 512);
    ASSERT_GT (deEsser.gainReductionDb.load(), 0.0f);

    deEsser.enabled = false;
    const auto input = noise (2, 2048, 4);
    auto output = input;
    processInBlocks (deEsser, output, 512);
    EXPECT_TRUE (identical (input, output));
    EXPECT_EQ (deEsser.gainReductionDb.load(), 0.0f);
}

TEST (DeEsser, FrequenciesOutsideTheRangeActAsItsLimits)
{
    auto outputFor = [] (float frequency)
    {
        DeEsser deEsser;
        prepareDeEsser (deEsser, -40.0f, 12.0f);
        deEsser.freq = frequency;
        deEsser.updateFilter();
        auto buffer = noise (1, 4096, 2);
        processInBlocks (deEsser, buffer, 512);
        return buffer;
    };

    EXPECT_TRUE (identical (outputFor (500.0f), outputFor (1000.0f)));
    EXPECT_TRUE (identical (outputFor (15000.0f), outputFor (12000.0f)));
    EXPECT_FALSE (identical (outputFor (3000.0f), outputFor (6000.0f)));
}

TEST (DeEsser, AFrequencyChangeKeepsTheFilterState)
{
    DeEsser continuous, updated;
    prepareDeEsser (continuous, -40.0f, 12.0f);
    prepareDeEsser (updated, -40.0f, 12.0f);

    EXPECT_TRUE (updateKeepsState (continuous, updated, [] (DeEsser& d) { d.updateFilter(); }));
}

TEST (DeEsser, EmptyBlockPublishesZero)
{
    DeEsser deEsser;
    prepareDeEsser (deEsser, -48.0f, 24.0f);
    auto loud = nyquistTone (1, 512, 1.0f);
    processInBlocks (deEsser, loud, 512);
    ASSERT_GT (deEsser.gainReductionDb.load(), 0.0f);

    processEmptyBlock (deEsser);
    EXPECT_EQ (deEsser.gainReductionDb.load(), 0.0f);
}
