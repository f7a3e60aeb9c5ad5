/*
 * Tests for the de-esser, which splits off a high band with a 4 kHz high-pass and turns that band
 * down when the detector is over the threshold. Each test sets the fields, prepares the module,
 * then runs blocks through it and checks the published gainReductionDb and the output samples. The
 * Nyquist tone gives the detector a known level, and butterworthHighPass gives the expected band
 * shape. A freq change after prepare needs updateFilter. In keyed runs, key must point at the
 * matching slice before each process call.
 */
#include "dsp/DeEsser.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;

/** A tone at half the sample rate: the high-pass passes it whole, so the detector sees a
    steady level of 20 log10(amplitude) dB. */
juce::AudioBuffer<float> nyquistTone (int channels, int numSamples, float amplitude)
{
    // Alternating plus and minus amplitude is cos(pi n), exactly at fs / 2, where the high-pass
    // gain is 1.
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, (n % 2 == 0) ? amplitude : -amplitude);
    return buffer;
}

/** The bilinear Butterworth high-pass at f0, at a frequency. */
std::complex<double> butterworthHighPass (double f0, double frequency, double sampleRate)
{
    const auto k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
    const auto c = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    const auto a1 = 2.0 * c * (k * k - 1.0), a2 = c * (1.0 - std::sqrt (2.0) * k + k * k);
    // At frequency = fs / 2, z = -1: the numerator is 4c, and the denominator 1 - a1 + a2 works
    // out to 4c as well, so the gain is exactly 1.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate); // z^-1
    return c * (1.0 - 2.0 * z + z * z) / (1.0 + a1 * z + a2 * z * z);
}

// The fields are set before prepare; freq changed after it takes effect only through updateFilter.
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

    // The cases fit 0.75 dB of reduction per dB over the threshold, capped at range: -6.02 against
    // -30 is 23.98 dB over, times 0.75 is 17.985, capped to 12 when range is 12. Against -14 it is
    // 7.98 over, giving 5.985. A threshold of 0 or a range of 0 gives none.
    for (const auto& c : cases)
    {
        DeEsser deEsser;
        prepareDeEsser (deEsser, c.threshold, c.range);
        auto buffer = nyquistTone (1, 24000, 0.5f);
        processInBlocks (deEsser, buffer, 512);

        EXPECT_NEAR (deEsser.gainReductionDb.load(), c.expectedReductionDb, 0.01f) << c.threshold << " / " << c.range;
        // The whole tone lies in the high band, so the last sample is the input scaled by the full
        // reduction.
        EXPECT_NEAR (std::abs (buffer.getSample (0, 23999)), 0.5f * juce::Decibels::decibelsToGain (-c.expectedReductionDb),
                     1.0e-4f)
            << c.threshold << " / " << c.range;
    }
}

TEST (DeEsser, LeavesLoudContentBelowTheSplitAlone)
{
    DeEsser deEsser;
    prepareDeEsser (deEsser, -48.0f, 24.0f);
    // A full-scale 150 Hz tone is far below the split, so the high-pass keeps it from the
    // detector.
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
    // A loud run first makes the reduction nonzero, so the later zero shows that disabling resets
    // it.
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
        // prepare has already run, so the new freq must be pushed into the filter.
        deEsser.updateFilter();
        auto buffer = noise (1, 4096, 2);
        processInBlocks (deEsser, buffer, 512);
        return buffer;
    };

    // Settings below 1000 Hz act as 1000 and above 12000 Hz as 12000; the in-range pair must
    // differ, so equality is not trivial.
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

    // A block with no samples must still reset the published reduction.
    processEmptyBlock (deEsser);
    EXPECT_EQ (deEsser.gainReductionDb.load(), 0.0f);
}

// Sibilance only in the key: the signal's own high band, far below the threshold, is turned
// down by the range, and what lies below the split passes as it was.
TEST (DeEsser, AnExternalKeyTurnsDownTheSignalsHighBand)
{
    for (const bool external : { false, true })
    {
        DeEsser deEsser;
        deEsser.externalKey = external;
        prepareDeEsser (deEsser, -30.0f, 12.0f, 2);

        constexpr int length = 24000;
        auto main = sine (2, length, 300.0, fs, 0.5f);
        // At about -50 dBFS the signal's own high band never reaches the -30 threshold, so without
        // the key nothing is reduced.
        const auto high = sine (2, length, 10000.0, fs, 0.003f); // -50 dBFS
        for (int ch = 0; ch < 2; ++ch)
            main.addFrom (ch, 0, high, ch, 0, length);
        // 18 dB over times 0.75 is 13.5 dB, capped by the 12 dB range.
        const auto key = nyquistTone (2, length, 0.5f); // -6 dB, 18 dB over the threshold

        for (int start = 0; start < length; start += 480)
        {
            // The sub-block views 480 samples of main in place, and the key slice below is aligned
            // with it.
            juce::dsp::AudioBlock<float> block (main.getArrayOfWritePointers(), 2, (size_t) start, 480);
            deEsser.key = juce::dsp::AudioBlock<const float> (key.getArrayOfReadPointers(), 2, (size_t) start, 480);
            deEsser.process (block);
        }

        const auto label = external ? "external key" : "own signal";
        EXPECT_NEAR (deEsser.gainReductionDb.load(), external ? 12.0f : 0.0f, 0.01f) << label;
        // The output is x - h + g h = x (1 - (1 - g) H) for the high-pass H at 4 kHz.
        const auto gain = external ? std::pow (10.0, -12.0 / 20.0) : 1.0;
        for (const double frequency : { 300.0, 10000.0 })
        {
            // The sine fit uses the settled second half and is divided by the input amplitude,
            // which gives the gain at that frequency.
            const auto measured = std::abs (fitSine (main.getReadPointer (1), 12000, 12000, frequency, fs))
                                  / (frequency > 1000.0 ? 0.003 : 0.5);
            const auto expected = std::abs (1.0 - (1.0 - gain) * butterworthHighPass (4000.0, frequency, fs));
            EXPECT_NEAR (toDb (measured), toDb (expected), 0.01) << label << ", " << frequency << " Hz";
        }
        if (external)
            EXPECT_LT (toDb (std::abs (fitSine (main.getReadPointer (1), 12000, 12000, 10000.0, fs)) / 0.003), -5.0);
    }
}
