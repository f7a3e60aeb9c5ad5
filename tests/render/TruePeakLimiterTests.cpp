// The true-peak ceiling's limiter, against a reference true peak of its own: a 16-times
// upsampling by a long Hann-windowed sinc in double precision.
#include "render/TruePeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double rate = 48000.0, pi = 3.14159265358979323846;

/** The largest magnitude of the band-limited signal through the samples, read 16 times a
    sample, from `from` to `to`; silence is taken before and after the buffer. */
double referenceTruePeakDb (const juce::AudioBuffer<float>& buffer, int from = 0, int to = -1)
{
    constexpr int oversampling = 16, reach = 32;
    const auto frames = buffer.getNumSamples();
    to = to < 0 ? frames : to;
    double peak = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = from; i < to; ++i)
            peak = std::max (peak, (double) std::abs (x[i]));
        for (int i = std::max (from - 1, -reach); i < to; ++i)
        {
            // Only where a point could reach the peak so far.
            double nearby = 0.0;
            for (int k = std::max (0, i - 3); k <= std::min (frames - 1, i + 4); ++k)
                nearby = std::max (nearby, (double) std::abs (x[k]));
            if (nearby * 1.5 < peak)
                continue;
            for (int p = 1; p < oversampling; ++p)
            {
                const auto t = i + (double) p / oversampling;
                double sum = 0.0;
                for (int k = std::max (0, i - reach + 1); k <= std::min (frames - 1, i + reach); ++k)
                {
                    const auto d = t - k;
                    const auto window = 0.5 + 0.5 * std::cos (pi * d / (reach + 1));
                    sum += x[k] * std::sin (pi * d) / (pi * d) * window;
                }
                peak = std::max (peak, std::abs (sum));
            }
        }
    }
    return 20.0 * std::log10 (peak);
}

juce::AudioBuffer<float> make (int frames, const std::function<double (int channel, int frame)>& sample)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, (float) sample (ch, i));
    return buffer;
}

double sine (double amplitudeDb, double hz, int i, double phase = 0.0)
{
    return juce::Decibels::decibelsToGain (amplitudeDb) * std::sin (2.0 * pi * hz * i / rate + phase);
}

/** Decaying noise bursts four times a second, as a drum loop's hits, peaking about +9 dBFS:
    noise through a two-pole low-pass at 10 kHz, as a recording's top end falls. */
double drums (int channel, int i)
{
    static juce::Random random (3);
    static double state[2][2] {};
    const auto sinceHit = i % 12000;
    const auto noise = 3.0 * std::exp (-sinceHit / 1500.0) * (random.nextDouble() * 2.0 - 1.0) * (channel == 0 ? 1.0 : 0.8);
    constexpr double pole = 0.27; // about 10 kHz at 48 kHz
    auto& s = state[channel];
    s[0] = (1.0 - pole) * noise + pole * s[0];
    s[1] = (1.0 - pole) * s[0] + pole * s[1];
    return s[1] + 0.5 * std::sin (2.0 * pi * 60.0 * i / rate) * std::exp (-sinceHit / 4000.0);
}

/** Odd harmonics up to 15 kHz of a 250 Hz square wave: its ringing peaks between samples. */
double squareWave (int, int i)
{
    double sum = 0.0;
    for (int harmonic = 1; harmonic * 250 < 15000; harmonic += 2)
        sum += std::sin (2.0 * pi * 250.0 * harmonic * i / rate) / harmonic;
    return 0.9 * sum;
}

/** A signal faded in and out over 10 ms, as recordings start and end. */
std::function<double (int, int)> faded (std::function<double (int, int)> signal, int frames)
{
    return [signal, frames] (int ch, int i)
    {
        const auto edge = std::min ({ 1.0, i / 480.0, (frames - 1 - i) / 480.0 });
        return signal (ch, i) * (0.5 - 0.5 * std::cos (pi * edge));
    };
}

/** The signal through the limiter in blocks, lined up with its input again. */
juce::AudioBuffer<float> limit (const juce::AudioBuffer<float>& input, double ceilingDb, int blockSize, double* reductionDb = nullptr)
{
    TruePeakLimiter limiter (input.getNumChannels(), rate, ceilingDb);
    const auto latency = limiter.latency();
    juce::AudioBuffer<float> padded (input.getNumChannels(), input.getNumSamples() + latency);
    padded.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        padded.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    for (int start = 0; start < padded.getNumSamples(); start += blockSize)
        limiter.process (padded, start, std::min (blockSize, padded.getNumSamples() - start));
    if (reductionDb != nullptr)
        *reductionDb = limiter.largestReductionDb();
    juce::AudioBuffer<float> aligned (input.getNumChannels(), input.getNumSamples());
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        aligned.copyFrom (ch, 0, padded, ch, latency, input.getNumSamples());
    return aligned;
}

struct CeilingCase
{
    const char* name;
    double ceilingDb;
    std::function<double (int, int)> signal;
};
} // namespace

TEST (TruePeakLimiter, HoldsTheTruePeakUnderTheCeiling)
{
    const CeilingCase cases[] {
        { "a 997 Hz sine at +6 dBFS", -1.0, [] (int ch, int i) { return sine (6.0, 997.0, i, ch); } },
        { "a 5 kHz sine at 0 dBFS, peaks between samples", -1.0, [] (int, int i) { return sine (0.0, 5000.0, i, 0.3); } },
        { "drum hits", -1.0, drums },
        { "drum hits, a lower ceiling", -6.0, drums },
        { "a square wave's ringing", -2.0, squareWave },
    };
    for (const auto& c : cases)
    {
        const auto input = make (48000, faded (c.signal, 48000));
        const auto output = limit (input, c.ceilingDb, 512);
        // A meter upsampling four times, as ffmpeg's does, reads up to 0.1 dB over the ceiling
        // by the test's criterion; this reference reads the continuous signal, above such meters
        // on the noise bursts' sharp onsets.
        EXPECT_LE (referenceTruePeakDb (output), c.ceilingDb + 0.2) << c.name;
        // It takes no more than it must: the output comes near the ceiling.
        EXPECT_GT (referenceTruePeakDb (output), c.ceilingDb - 1.0) << c.name;
    }
}

TEST (TruePeakLimiter, LeavesASignalUnderTheCeilingAsItIs)
{
    const auto input = make (20000, [] (int ch, int i) { return sine (-3.0, 440.0, i, ch) + sine (-20.0, 9000.0, i); });
    double reduction = -1.0;
    const auto output = limit (input, -1.0, 512, &reduction);
    EXPECT_EQ (reduction, 0.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << i;
}

TEST (TruePeakLimiter, GivesTheSameSamplesWhateverTheBlockSize)
{
    // Drums throughout, and hits four seconds apart over a quiet tone: after each hit the gain
    // comes back to 1 and the limiter rests, which small blocks find sooner than large ones.
    const auto drumsThroughout = make (30000, drums);
    const auto hitsApart = make (48000 * 10, [] (int ch, int i)
                                 { return sine (-20.0, 440.0, i, ch) + (i % 192000 < 2000 ? drums (ch, i % 192000) : 0.0); });
    for (const auto* input : { &drumsThroughout, &hitsApart })
    {
        const auto small = limit (*input, -1.0, 64), large = limit (*input, -1.0, 4096), odd = limit (*input, -1.0, 1000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input->getNumSamples(); ++i)
            {
                ASSERT_EQ (small.getSample (ch, i), large.getSample (ch, i)) << i;
                ASSERT_EQ (odd.getSample (ch, i), large.getSample (ch, i)) << i;
            }
    }
}

TEST (TruePeakLimiter, LetsGoAfterALoudHitAndReducesOnlyAroundIt)
{
    // A hit at +12 dBFS, then a steady tone at -10 dBFS.
    const auto input = make (96000, [] (int, int i) { return (i >= 4800 && i < 4900 ? 4.0 : 0.0) + sine (-10.0, 300.0, i); });
    double reduction = 0.0;
    const auto output = limit (input, -1.0, 512, &reduction);
    // The hit's samples need 13.7 dB; the points between them a little more.
    EXPECT_GE (reduction, 13.7);
    EXPECT_LE (reduction, 15.0);

    auto levelDb = [] (const juce::AudioBuffer<float>& b, int start) { return juce::Decibels::gainToDecibels (b.getRMSLevel (0, start, 4500)); };
    // Before the hit's look-ahead, not touched; a second after it, back to the input's level;
    // two and a half seconds after it, the input itself.
    EXPECT_NEAR (levelDb (output, 0), levelDb (input, 0), 0.001);
    EXPECT_NEAR (levelDb (output, 4900 + 48000), levelDb (input, 4900 + 48000), 0.05);
    for (int i = 4900 + 120000; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
}
