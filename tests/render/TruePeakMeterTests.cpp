#include "render/TruePeakMeter.h"
#include "support/Signals.h"
#include "../../tools/TestSignal.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace
{
double truePeakDb (const juce::AudioBuffer<float>& signal, double sampleRate, int blockSize)
{
    TruePeakMeter meter (signal.getNumChannels(), sampleRate);
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        meter.add (signal, start, std::min (blockSize, signal.getNumSamples() - start));
    return signals::toDb (meter.peak());
}

/** libebur128's own true peak of the signal, the largest over its channels. */
double ebur128TruePeakDb (const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto channels = signal.getNumChannels();
    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) sampleRate, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> interleaved ((size_t) (signal.getNumSamples() * channels));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            interleaved[(size_t) (i * channels + ch)] = signal.getSample (ch, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) signal.getNumSamples());
    double largest = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double peak = 0.0;
        ebur128_true_peak (state, (unsigned int) ch, &peak);
        largest = std::max (largest, peak);
    }
    ebur128_destroy (&state);
    return signals::toDb (largest);
}

/** Half a second of a sine, faded in over its first 20 ms: a sine that starts at once rings
    above its amplitude, in the meter as in a converter. */
juce::AudioBuffer<float> sineWithPhase (double frequency, double sampleRate, double phase, float amplitude)
{
    juce::AudioBuffer<float> buffer (1, (int) (sampleRate / 2));
    const auto fade = sampleRate / 50.0;
    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const auto envelope = n < fade ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * n / fade) : 1.0;
        buffer.setSample (0, n, (float) (amplitude * envelope * std::sin (juce::MathConstants<double>::twoPi * frequency * n / sampleRate + phase)));
    }
    return buffer;
}
} // namespace

TEST (TruePeakMeter, ASineReadsItsAmplitudeWhereverItsPeaksFallBetweenSamples)
{
    // The amplitude is the true peak. The interpolated points lie a quarter sample apart (half
    // a sample from 96 kHz), so a peak between them reads low by up to 1 - cos(pi f / (factor fs)),
    // and the interpolator's own response falls near the top of the band.
    struct Case
    {
        double sampleRate, frequency, lowestDb;
    };
    const Case cases[] = {
        { 44100.0, 997.0, -0.01 },   { 48000.0, 997.0, -0.01 },  { 48000.0, 5000.0, -0.01 },
        { 48000.0, 10000.0, -0.05 }, { 48000.0, 12000.0, -0.1 }, { 48000.0, 15000.0, -0.05 },
        { 48000.0, 20000.0, -0.35 }, { 44100.0, 11025.0, -0.1 }, { 96000.0, 20000.0, -0.05 },
        { 96000.0, 24000.0, -0.7 },  { 192000.0, 997.0, -0.01 },
    };
    for (const auto& c : cases)
    {
        for (const auto phase : { 0.0, 0.3, 0.785398, 1.2 })
        {
            SCOPED_TRACE (juce::String (c.frequency) + " Hz at " + juce::String (c.sampleRate) + " Hz, phase " + juce::String (phase));
            const auto measured = truePeakDb (sineWithPhase (c.frequency, c.sampleRate, phase, 0.5f), c.sampleRate, 512);
            EXPECT_LE (measured, signals::toDb (0.5) + 0.01);
            EXPECT_GE (measured, signals::toDb (0.5) + c.lowestDb);
        }
    }
}

TEST (TruePeakMeter, FindsThePeakBetweenSamplesThatTheSamplesMiss)
{
    // A quarter of the sample rate at 45 degrees: every sample is at 0.707 of the peak.
    const auto signal = sineWithPhase (12000.0, 48000.0, juce::MathConstants<double>::pi / 4.0, 0.5f);
    EXPECT_NEAR (signals::toDb (signal.getMagnitude (0, 0, signal.getNumSamples())), signals::toDb (0.5) - 3.01, 0.01);
    EXPECT_NEAR (truePeakDb (signal, 48000.0, 512), signals::toDb (0.5), 0.01);
}

TEST (TruePeakMeter, NeverReadsBelowTheSamplePeak)
{
    // A lone impulse: between its neighbours the interpolation stays below it.
    juce::AudioBuffer<float> impulse (2, 1000);
    impulse.clear();
    impulse.setSample (1, 500, -0.9f);
    EXPECT_NEAR (truePeakDb (impulse, 48000.0, 512), signals::toDb (0.9), 1.0e-6);

    TruePeakMeter silent (2, 48000.0);
    EXPECT_EQ (silent.peak(), 0.0f);
}

TEST (TruePeakMeter, AgreesWithLibebur128OnNoiseAndMusic)
{
    auto music = juce::AudioBuffer<float> (2, 96000);
    TestSignal source (48000.0);
    for (int i = 0; i < music.getNumSamples(); ++i)
    {
        const auto value = source.next();
        music.setSample (0, i, value);
        music.setSample (1, i, 0.5f * value);
    }
    const std::pair<const char*, juce::AudioBuffer<float>> signalsToMeasure[] = {
        { "uniform noise", signals::noise (2, 96000, 3, 0.5f) },
        { "kick, hi-hat and voice", music },
        { "a 19 kHz sine", sineWithPhase (19000.0, 48000.0, 0.1, 0.8f) },
    };
    for (const auto& [name, signal] : signalsToMeasure)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (truePeakDb (signal, 48000.0, 512), ebur128TruePeakDb (signal, 48000.0), 0.1);
    }
}

TEST (TruePeakMeter, TheBlockSizeChangesNothing)
{
    // The samples before each block carry over; peaks straddle the blocks' edges.
    const auto signal = sineWithPhase (9000.0, 48000.0, 0.7, 0.5f);
    const auto whole = truePeakDb (signal, 48000.0, signal.getNumSamples());
    for (const auto blockSize : { 1, 7, 16, 100, 4096 })
        EXPECT_NEAR (truePeakDb (signal, 48000.0, blockSize), whole, 1.0e-5) << blockSize;
}
