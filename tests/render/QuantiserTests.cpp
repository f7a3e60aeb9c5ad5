// Integer output: samples rounded to the nearest step, the dither's noise at the level its
// design gives, and no offset of the quiet parts, against the exact values of the signals.
#include "render/Quantiser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

juce::AudioBuffer<float> sine (double amplitude, double cyclesPerSample, int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * pi * cyclesPerSample * i + ch)));
    return buffer;
}

/** A fade from -20 dBFS to silence over the buffer, as a song's end. */
juce::AudioBuffer<float> fade (int frames)
{
    auto buffer = sine (0.1, 0.013, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * (float) (frames - i) / (float) frames);
    return buffer;
}

struct ErrorInSteps
{
    double mean = 0.0, rms = 0.0, largest = 0.0;
};

/** The written steps against the samples, in steps, from blocks of the given size. */
ErrorInSteps quantise (const juce::AudioBuffer<float>& signal, int bits, Quantiser::Dither dither, int blockSize = 512)
{
    Quantiser quantiser (bits, dither, signal.getNumChannels());
    const auto stepsPerUnit = std::ldexp (1.0, bits - 1);
    ErrorInSteps error;
    double sum = 0.0, squares = 0.0;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto frames = std::min (blockSize, signal.getNumSamples() - start);
        const auto* const* steps = quantiser.process (signal, start, frames);
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const auto written = (double) (steps[ch][i] >> (32 - bits));
                const auto e = written - signal.getSample (ch, start + i) * stepsPerUnit;
                sum += e;
                squares += e * e;
                error.largest = std::max (error.largest, std::abs (e));
            }
    }
    const auto count = (double) signal.getNumSamples() * signal.getNumChannels();
    error.mean = sum / count;
    error.rms = std::sqrt (squares / count);
    return error;
}
} // namespace

// Rounded, not truncated: a full-scale sine and a busy 24-bit one are never more than half a
// step off, and a quiet sine (a third of a step, -100 dBFS at 16 bits) and a fade leave no offset.
TEST (Quantiser, RoundsToTheNearestStepWithoutAnOffset)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        int bits;
    };
    const Case cases[] = { { "full-scale sine, 16 bits", sine (32767.0 / 32768.0, 0.0211, 48000), 16 },
                           { "full-scale sine, 24 bits", sine (0.999, 0.0211, 48000), 24 },
                           { "-100 dBFS sine, 16 bits", sine (1.0e-5, 0.0211, 48000), 16 },
                           { "fade, 16 bits", fade (96000), 16 } };
    for (const auto& c : cases)
    {
        const auto error = quantise (c.signal, c.bits, Quantiser::Dither::none);
        EXPECT_LE (error.largest, 0.5 + 1.0e-6) << c.name;
        EXPECT_LT (std::abs (error.mean), 0.01) << c.name;
    }
}

// TPDF dither of one step either way adds noise of a quarter of a step squared (a sixth from
// the dither, a twelfth from the rounding): 0.5 step RMS, with no offset, whatever the signal,
// and never more than 1.5 steps off.
TEST (Quantiser, TpdfDitherAddsItsDesignedNoiseAndNoOffset)
{
    for (const auto& [name, signal] : { std::pair { "-100 dBFS sine", sine (1.0e-5, 0.0211, 96000) },
                                        std::pair { "fade", fade (96000) },
                                        std::pair { "silence", sine (0.0, 0.0, 96000) } })
    {
        const auto error = quantise (signal, 16, Quantiser::Dither::tpdf);
        EXPECT_NEAR (error.rms, 0.5, 0.01) << name;
        EXPECT_LT (std::abs (error.mean), 0.01) << name;
        EXPECT_LE (error.largest, 1.5) << name;
    }
}

// The steps hold the signal's extremes: at or beyond full scale they stay at the highest or
// lowest step, and a sample that is not a number writes silence.
TEST (Quantiser, FullScaleAndBeyondStayOnTheOuterSteps)
{
    juce::AudioBuffer<float> extremes (1, 5);
    const float samples[] = { 1.0f, 2.5f, -1.0f, -3.0f, std::nanf ("") };
    for (int i = 0; i < 5; ++i)
        extremes.setSample (0, i, samples[i]);

    Quantiser quantiser (16, Quantiser::Dither::tpdf, 1);
    const auto* steps = quantiser.process (extremes, 0, 5)[0];
    const int expected[] = { 32767, 32767, -32768, -32768, 0 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (steps[i] >> 16, expected[i]) << "sample " << samples[i];
}

// The dither runs on from block to block: any block size writes the same steps.
TEST (Quantiser, TheStepsDoNotDependOnTheBlockSize)
{
    const auto signal = fade (10000);
    auto stepsIn = [&signal] (int blockSize)
    {
        Quantiser quantiser (16, Quantiser::Dither::tpdf, 2);
        std::vector<std::vector<int>> channels (2);
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const auto frames = std::min (blockSize, signal.getNumSamples() - start);
            const auto* const* steps = quantiser.process (signal, start, frames);
            for (int ch = 0; ch < 2; ++ch)
                channels[(size_t) ch].insert (channels[(size_t) ch].end(), steps[ch], steps[ch] + frames);
        }
        return channels;
    };
    const auto reference = stepsIn (4096);
    for (const auto blockSize : { 1, 7, 512 })
        EXPECT_EQ (stepsIn (blockSize), reference) << "blocks of " << blockSize;
}
