#include "dsp/FET1176.h"
#include "support/CompressorCurve.h"
#include "support/Signals.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
constexpr double fs = 48000.0;

/** Prepared, active, with both trims settled at 0 dB and the envelopes at rest on silence. */
void settle (FET1176& fet, int channels = 1)
{
    fet.prepare (spec (fs, channels));
    fet.updateGains();
    auto silence = constant (channels, 3 * (int) fs, 0.0f);
    processInBlocks (fet, silence, 512);
}

/** One sample at a time, returning the published reduction after each. */
std::vector<float> reductionPerSample (FET1176& fet, float value, int count)
{
    std::vector<float> reductions;
    for (int n = 0; n < count; ++n)
    {
        auto buffer = constant (1, 1, value);
        processInBlocks (fet, buffer, 1);
        reductions.push_back (fet.gainReductionDb.load());
    }
    return reductions;
}

/** The static curve: reduction, saturator and clean share, for a steady level. */
double staticOutput (double x)
{
    const auto levelDb = 20.0 * std::log10 (std::abs (x));
    const auto reduction = std::max (0.0, 0.75 * (levelDb + 18.0));
    const auto y = x * std::pow (10.0, -reduction / 20.0);
    const auto drive = 1.0 + std::min (0.05 * reduction, 1.5);
    const auto saturated = std::tanh (drive * y) / std::tanh (drive);
    return 0.85 * saturated + 0.15 * y;
}
/** A sine at -6 dBFS through the compressor driven by driveDb, after a quarter of a second in
    which the trim and the envelopes settle; returns the 2^14 samples that follow. */
juce::AudioBuffer<float> drivenSine (double rate, double frequency, float driveDb, bool highQuality)
{
    constexpr int measured = 1 << 14;
    const auto settling = (int) (0.25 * rate);
    FET1176 fet;
    fet.highQuality = highQuality;
    fet.inputGain = driveDb;
    fet.prepare (spec (rate, 1));
    fet.updateGains();
    auto buffer = sine (1, settling + measured, frequency, rate, 0.5f);
    processInBlocks (fet, buffer, 512);

    juce::AudioBuffer<float> tail (1, measured);
    tail.copyFrom (0, 0, buffer, 0, settling, measured);
    return tail;
}
} // namespace

TEST (FET1176, HighQualityKeepsEveryAliasNinetyDecibelsBelowTheTone)
{
    // With the saturator at the base rate, its harmonics above half the rate fold back; the
    // figures measured then are given for the cases where they are strongest.
    struct Case
    {
        double rate, frequency;
        float driveDb;
        double baseRateAliasDb; // NAN: not compared
    };
    const Case cases[] = {
        { 44100, 1000, 10, NAN },   { 44100, 1000, 30, NAN },   { 44100, 1000, 40, NAN },
        { 44100, 3000, 10, -80.5 }, { 44100, 3000, 30, -81.8 }, { 44100, 3000, 40, -69.9 },
        { 44100, 5000, 10, NAN },   { 44100, 5000, 30, NAN },   { 44100, 5000, 40, NAN },
        { 44100, 7000, 10, -70.8 }, { 44100, 7000, 30, -43.9 }, { 44100, 7000, 40, -36.5 },
        { 44100, 10000, 10, -37.1 }, { 44100, 10000, 30, -23.3 }, { 44100, 10000, 40, -19.8 },
        { 48000, 1000, 10, NAN },   { 48000, 1000, 30, NAN },   { 48000, 1000, 40, NAN },
        { 48000, 3000, 10, NAN },   { 48000, 3000, 30, NAN },   { 48000, 3000, 40, NAN },
        { 48000, 5000, 10, NAN },   { 48000, 5000, 30, NAN },   { 48000, 5000, 40, NAN },
        { 48000, 7000, 10, -72.6 }, { 48000, 7000, 30, -43.8 }, { 48000, 7000, 40, -36.4 },
        { 48000, 10000, 10, -36.9 }, { 48000, 10000, 30, -23.1 }, { 48000, 10000, 40, -19.6 },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.rate) + " Hz, " + juce::String (c.frequency) + " Hz tone, +"
                           + juce::String (c.driveDb) + " dB";
        const auto oversampled = drivenSine (c.rate, c.frequency, c.driveDb, true);
        const auto [alias, at] = spectrum::strongestInharmonicDb (oversampled.getReadPointer (0), (size_t) oversampled.getNumSamples(),
                                                                  c.frequency, c.rate);
        EXPECT_LT (alias, -90.0) << label << ": " << alias << " dB at " << at << " Hz";

        if (! std::isnan (c.baseRateAliasDb))
        {
            const auto plain = drivenSine (c.rate, c.frequency, c.driveDb, false);
            const auto baseRateAlias = spectrum::strongestInharmonicDb (plain.getReadPointer (0), (size_t) plain.getNumSamples(),
                                                                        c.frequency, c.rate).first;
            EXPECT_NEAR (baseRateAlias, c.baseRateAliasDb, 1.5) << label << ", at the base rate";
        }
    }
}

TEST (FET1176, HighQualityKeepsTheCharacterOfTheSaturator)
{
    // A 1 kHz tone driven 30 dB: its level and its third and fifth harmonics, both ways.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto plain = drivenSine (rate, 1000.0, 30.0f, false);
        const auto oversampled = drivenSine (rate, 1000.0, 30.0f, true);
        for (const auto harmonic : { 1, 3, 5 })
        {
            auto levelDb = [&] (const juce::AudioBuffer<float>& b)
            { return toDb (std::abs (fitSine (b.getReadPointer (0), 0, b.getNumSamples(), 1000.0 * harmonic, rate))); };
            EXPECT_NEAR (levelDb (oversampled), levelDb (plain), 0.5) << rate << " Hz, harmonic " << harmonic;
        }
    }
}

TEST (FET1176, SwitchingQualityWhileATonePlaysDoesNotClick)
{
    // A 1 kHz tone driven 20 dB, switched every 100 ms in blocks of 480 (and once by one
    // sample): a step in the output would show in its second difference, which otherwise stays
    // within what either way gives alone. Once the fade has passed, the output is the way
    // switched to: the two ways lie a few samples apart, so it is far nearer one than the other.
    const auto rate = 48000.0;
    const auto length = (int) (0.6 * rate);
    const auto period = (int) (0.1 * rate);
    auto run = [&] (auto qualityAt)
    {
        FET1176 fet;
        fet.inputGain = 20.0f;
        fet.prepare (spec (rate, 2, 480));
        fet.updateGains();
        auto buffer = sine (2, length, 1000.0, rate, 0.5f);
        juce::dsp::AudioBlock<float> block (buffer);
        for (int start = 0; start < length;)
        {
            const auto size = start == 3 * period ? 1 : std::min (480, length - start);
            fet.highQuality = qualityAt (start);
            auto part = block.getSubBlock ((size_t) start, (size_t) size);
            fet.process (part);
            start += size;
        }
        return buffer;
    };
    const auto plain = run ([] (int) { return false; });
    const auto oversampled = run ([] (int) { return true; });
    const auto switched = run ([&] (int start) { return (start / period) % 2 == 1; });

    auto largestSecondDifference = [&] (const juce::AudioBuffer<float>& b, int ch)
    {
        float largest = 0.0f;
        for (int n = period; n < length; ++n)
        {
            const auto d = std::abs (b.getSample (ch, n) - 2.0f * b.getSample (ch, n - 1) + b.getSample (ch, n - 2));
            largest = std::max (largest, d);
        }
        return largest;
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto bound = std::max (largestSecondDifference (plain, ch), largestSecondDifference (oversampled, ch));
        EXPECT_LE (largestSecondDifference (switched, ch), bound + 1.0e-3f) << ch;

        for (int end = 2 * period - 1; end < length; end += period)
        {
            const auto& wanted = (end / period) % 2 == 1 ? oversampled : plain;
            const auto& other = (end / period) % 2 == 1 ? plain : oversampled;
            double fromWanted = 0.0, fromOther = 0.0;
            for (int n = end - 480; n <= end; ++n)
            {
                fromWanted += std::pow (switched.getSample (ch, n) - wanted.getSample (ch, n), 2.0);
                fromOther += std::pow (switched.getSample (ch, n) - other.getSample (ch, n), 2.0);
            }
            EXPECT_LT (fromWanted, 0.01 * fromOther) << ch << ", " << end;
        }
    }
}

TEST (FET1176, HighQualityLatencyIsTheFiltersDelayAtOneKilohertz)
{
    // A quiet tone, far below the threshold, where the compressor is a gain: the phase of the
    // output's fundamental gives the delay.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        FET1176 fet;
        fet.highQuality = true;
        fet.prepare (spec (rate, 1));
        fet.updateGains();
        auto buffer = sine (1, (int) rate / 2, 1000.0, rate, 1.0e-3f);
        processInBlocks (fet, buffer, 512);
        const auto phase = std::arg (fitSine (buffer.getReadPointer (0), (int) rate / 4, (int) rate / 4, 1000.0, rate));
        const auto delay = -phase / (juce::MathConstants<double>::twoPi * 1000.0 / rate);
        EXPECT_NEAR (fet.highQualityLatency(), delay, 0.5) << rate;
        EXPECT_GE (fet.highQualityLatency(), 1) << rate;
        EXPECT_LE (fet.highQualityLatency(), 32) << rate;
    }
}

TEST (FET1176, SteadyLevelsFollowTheStaticCurve)
{
    struct Case
    {
        float level, expectedReductionDb;
    };
    const Case cases[] = { { 0.01f, 0.0f }, { 0.125f, 0.0f }, { 0.5012f, 9.0f }, { 1.0f, 13.5f }, { 20.0f, 33.015f } };

    for (const auto& c : cases)
    {
        FET1176 fet;
        settle (fet);
        auto buffer = constant (1, 24000, c.level);
        processInBlocks (fet, buffer, 512);

        EXPECT_NEAR (fet.gainReductionDb.load(), c.expectedReductionDb, 0.01f) << c.level;
        EXPECT_NEAR (buffer.getSample (0, 23999), staticOutput (c.level), 2.0e-5 * std::max (1.0, staticOutput (c.level)))
            << c.level;
    }
}

TEST (FET1176, SmallSignalsGainAboutTwoDecibelsFromTheSaturator)
{
    FET1176 fet;
    settle (fet);
    auto buffer = constant (1, 4800, 1.0e-3f);
    processInBlocks (fet, buffer, 480);

    const auto factor = buffer.getSample (0, 4799) / 1.0e-3f;
    EXPECT_NEAR (factor, 0.85 / std::tanh (1.0) + 0.15, 1.0e-4);
    EXPECT_NEAR (factor, 1.266, 1.0e-3);
    EXPECT_NEAR (2.5 * 0.85 / std::tanh (2.5) + 0.15, 2.304, 1.0e-3) << "drive at the cap, for reference";
}

TEST (FET1176, AttacksWithHalfAMillisecondTimeConstant)
{
    FET1176 fet;
    settle (fet);

    const auto a = std::exp (-1.0 / (fs * 0.0005));
    const auto reductions = reductionPerSample (fet, 1.0f, 200);
    for (const int n : { 24, 48, 96, 199 })
    {
        const auto envelope = -100.0 * std::pow (a, n + 1);
        EXPECT_NEAR (reductions[(size_t) n], std::max (0.0, 0.75 * (envelope + 18.0)), 0.02) << n;
    }
}

TEST (FET1176, ReleasesSlowlyButNeverMoreThanSixDecibelsAboveTheFastEnvelope)
{
    FET1176 fet;
    settle (fet);
    auto loud = constant (1, 24000, 1.0f);
    processInBlocks (fet, loud, 512);
    ASSERT_NEAR (fet.gainReductionDb.load(), 13.5f, 0.01f);

    const auto r1 = std::exp (-1.0 / (fs * 0.077));
    const auto r2 = std::exp (-1.0 / (fs * 0.22));
    const auto reductions = reductionPerSample (fet, 0.0f, 1500);

    for (const int n : { 10, 100, 300, 600, 900 })
    {
        const auto slow = -100.0 + 100.0 * std::pow (r2, n + 1);
        const auto fast = -100.0 + 100.0 * std::pow (r1, n + 1);
        const auto envelope = std::min (slow, fast + 6.0);
        EXPECT_NEAR (reductions[(size_t) n], std::max (0.0, 0.75 * (envelope + 18.0)), 0.02) << n;
    }
    EXPECT_EQ (reductions.back(), 0.0f);
}

TEST (FET1176, FirstSilentBlockAfterPreparePublishesAboutThirteenAndAHalfDecibels)
{
    FET1176 fet;
    settle (fet);
    fet.prepare (spec (fs, 2));

    auto silence = constant (2, 512, 0.0f);
    processInBlocks (fet, silence, 512);
    EXPECT_NEAR (fet.gainReductionDb.load(), 13.5f, 0.01f);

    processInBlocks (fet, silence, 512);
    const auto second = fet.gainReductionDb.load();
    EXPECT_LT (second, 13.5f);
    processInBlocks (fet, silence, 512);
    EXPECT_LT (fet.gainReductionDb.load(), second);
}

TEST (FET1176, BypassLeavesTheBlockAndStateUntouched)
{
    FET1176 fet;
    settle (fet, 2);
    fet.gainReductionDb = 4.0f;
    fet.bypass = true;

    const auto input = noise (2, 1024, 9, 4.0f);
    auto output = input;
    processInBlocks (fet, output, 256);
    EXPECT_TRUE (identical (input, output));
    EXPECT_EQ (fet.gainReductionDb.load(), 4.0f) << "the chain, not the module, publishes 0 while bypassed";
}

TEST (FET1176, MonoBlocksUseTheFirstEnvelopeOnly)
{
    FET1176 fet;
    settle (fet, 2);
    const auto restingSecond = fet.envelopeDb[1];

    auto mono = constant (1, 4800, 1.0f);
    processInBlocks (fet, mono, 480);
    EXPECT_GT (fet.envelopeDb[0], -1.0f);
    EXPECT_EQ (fet.envelopeDb[1], restingSecond);
}

TEST (FET1176, EmptyBlockPublishesZero)
{
    FET1176 fet;
    settle (fet);
    auto loud = constant (1, 512, 1.0f);
    processInBlocks (fet, loud, 512);
    ASSERT_GT (fet.gainReductionDb.load(), 0.0f);

    processEmptyBlock (fet);
    EXPECT_EQ (fet.gainReductionDb.load(), 0.0f);
}

namespace
{
/** Compresses main with the detector listening to key (one block of each), in blocks of 512. */
void processKeyed (FET1176& fet, juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& key)
{
    for (int start = 0; start < main.getNumSamples(); start += 512)
    {
        const auto n = (size_t) std::min (512, main.getNumSamples() - start);
        juce::dsp::AudioBlock<float> block (main.getArrayOfWritePointers(), (size_t) main.getNumChannels(), (size_t) start, n);
        fet.key = juce::dsp::AudioBlock<const float> (key.getArrayOfReadPointers(), (size_t) key.getNumChannels(), (size_t) start, n);
        fet.process (block);
    }
}

/** A steady level in the key, the same magnitude in every sample and after oversampling too. */
juce::AudioBuffer<float> keyAtLevel (int channels, int numSamples, float level) { return constant (channels, numSamples, level); }
} // namespace

// A quiet tone ducked by a key: the reduction is the static curve's for the key's level
// (after the input trim), and the tone passes with the matching small-signal gain.
TEST (FET1176, AnExternalKeyDucksTheSignalByTheStaticCurveForTheKeysLevel)
{
    struct Case
    {
        float keyLevel, inputTrimDb;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.1f, 0.0f }, { 0.5012f, 0.0f }, { 1.0f, 0.0f }, { 0.25f, 6.0f } };

    for (const auto& c : cases)
    {
        for (const bool highQuality : { false, true })
        {
            FET1176 fet;
            fet.highQuality = highQuality;
            fet.inputGain = c.inputTrimDb;
            fet.externalKey = true;
            settle (fet, 2);

            // The tone is far below the threshold: on its own it would not be reduced at all.
            auto main = sine (2, 24000, 1000.0, fs, 0.001f);
            const auto key = keyAtLevel (2, 24000, c.keyLevel);
            processKeyed (fet, main, key);

            const auto trim = std::pow (10.0, c.inputTrimDb / 20.0);
            const auto expected = c.keyLevel > 0.0f ? compressor_curve::reductionDb (c.keyLevel * trim) : 0.0;
            const auto label = juce::String (c.keyLevel) + " trimmed by " + juce::String (c.inputTrimDb) + " dB"
                               + (highQuality ? ", high quality" : "");
            EXPECT_NEAR (fet.gainReductionDb.load(), expected, 0.01) << label;

            const auto gain = std::abs (fitSine (main.getReadPointer (1), 12000, 12000, 1000.0, fs)) / 0.001 / trim;
            EXPECT_NEAR (toDb (gain), toDb (compressor_curve::smallSignalFactor (expected)), 0.01) << label;
        }
    }
}

TEST (FET1176, AKeyThatIsNotConnectedIsHeardAsSilence)
{
    FET1176 fet;
    fet.externalKey = true;
    settle (fet, 2);

    // Loud enough to be reduced by 13.5 dB on its own; with the key switched on and nothing
    // there, it is not reduced at all.
    auto main = sine (2, 24000, 1000.0, fs, 1.0f);
    fet.key = {};
    processInBlocks (fet, main, 512);
    EXPECT_EQ (fet.gainReductionDb.load(), 0.0f);

    FET1176 own;
    settle (own, 2);
    auto same = sine (2, 24000, 1000.0, fs, 1.0f);
    processInBlocks (own, same, 512);
    EXPECT_GT (own.gainReductionDb.load(), 12.0f);
}

// A 40 Hz tone that compresses the signal with the detector's high-pass off passes it
// untouched with the high-pass at 200 Hz (12 dB an octave: 28 dB down at 40 Hz), whether it
// is the signal itself or an external key.
TEST (FET1176, TheKeyHighPassKeepsBassFromCompressing)
{
    for (const bool external : { false, true })
    {
        for (const bool highQuality : { false, true })
        {
            for (const float highPass : { FET1176::keyHighPassOff, 200.0f })
            {
                FET1176 fet;
                fet.externalKey = external;
                fet.highQuality = highQuality;
                fet.keyHighPass = highPass;
                fet.updateKeyFilter();
                settle (fet, 2);

                auto bass = sine (2, 48000, 40.0, fs, 0.5f);
                auto main = external ? sine (2, 48000, 1000.0, fs, 0.001f) : bass;
                processKeyed (fet, main, bass);

                const auto label = juce::String (external ? "external" : "own") + " key, high-pass " + juce::String (highPass)
                                   + (highQuality ? ", high quality" : "");
                if (highPass > FET1176::keyHighPassOff)
                    EXPECT_EQ (fet.gainReductionDb.load(), 0.0f) << label;
                else
                    EXPECT_GT (fet.gainReductionDb.load(), 6.0f) << label;
            }
        }
    }
}

// Half dry and half compressed, with the compressor at unity gain for small signals: the sum
// is flat, because the dry signal passes the oversampling filters as the compressed one does.
TEST (FET1176, AHalfMixAtUnityGainIsFlatInHighQuality)
{
    for (const bool highQuality : { false, true })
    {
        FET1176 fet;
        fet.highQuality = highQuality;
        fet.inputGain = 0.0f;
        fet.outputGain = (float) -toDb (compressor_curve::smallSignalFactor (0.0));
        fet.mix = 0.5f;
        settle (fet, 1);

        constexpr int length = 1 << 14;
        auto impulse = constant (1, length, 0.0f);
        impulse.setSample (0, 0, 1.0e-3f);
        processInBlocks (fet, impulse, 512);

        // The impulse response's spectrum, unwindowed: it has died away long before the end.
        std::vector<std::complex<double>> response (length);
        for (int n = 0; n < length; ++n)
            response[(size_t) n] = impulse.getSample (0, n);
        spectrum::transform (response);
        double lowest = 1.0e9, highest = -1.0e9;
        for (size_t bin = 1; bin <= length / 2; ++bin)
        {
            const auto frequency = (double) bin * fs / length;
            if (frequency < 20.0 || frequency > 20000.0)
                continue;
            const auto db = toDb (std::abs (response[bin]) / 1.0e-3);
            lowest = std::min (lowest, db);
            highest = std::max (highest, db);
        }
        EXPECT_LT (highest, 0.1) << highQuality;
        EXPECT_GT (lowest, -0.1) << highQuality;
    }
}

// No mix at all is the stage bypassed, in time with it in high quality too; a full mix is
// the compressed signal itself.
TEST (FET1176, TheMixRunsFromTheBypassedStageToTheCompressedOne)
{
    for (const bool highQuality : { false, true })
    {
        auto run = [highQuality] (float mix, bool bypass)
        {
            FET1176 fet;
            fet.highQuality = highQuality;
            fet.inputGain = 12.0f;
            fet.mix = mix;
            fet.bypass = bypass;
            settle (fet, 2);
            auto buffer = noise (2, 9600, 3, 0.5f);
            processInBlocks (fet, buffer, 256);
            return buffer;
        };

        const auto dry = run (0.0f, false), bypassed = run (1.0f, true);
        const auto wet = run (1.0f, false), half = run (0.5f, false);
        EXPECT_TRUE (identical (dry, bypassed)) << highQuality;
        EXPECT_FALSE (identical (wet, dry)) << highQuality;

        EXPECT_LT (largestDistanceFromMean (half, wet, dry), 1.0e-6f) << highQuality;
    }
}
