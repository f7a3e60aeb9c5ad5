/*
 * Tests for MicroPitch, a module of two voices, one shifted up and one down, each holding delay
 * lines per channel that are blended with the dry signal by a linear or constant-power mix. Some
 * tests copy a single line out of a prepared module and drive it directly with process or
 * processChunk. Others run whole modules through processInBlocks. Prepare must come first, because
 * it sizes every line for the sample rate and zeroes its write index and phase. The helpers
 * measure pitch from interpolated zero crossings and turn frequency ratios into cents.
 */
#include "dsp/MicroPitch.h"
#include "dsp/VectorMath.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// Fields are set before prepare, the order every test here keeps. The defaults give a 48 kHz
// stereo spec.
void prepareMicroPitch (MicroPitch& microPitch, float mix, bool constPower, double sampleRate = 48000.0, int channels = 2)
{
    microPitch.mix = mix;
    microPitch.constPowerMix = constPower;
    microPitch.prepare (spec (sampleRate, channels));
}

/** Frequency from rising zero crossings, interpolated between samples. */
double measuredFrequency (const std::vector<float>& y, int start, double sampleRate)
{
    // -1 marks that no crossing has been seen yet. Every interpolated time is at least start, so a
    // real crossing never reads as -1.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = (size_t) start + 1; n < y.size(); ++n)
    {
        // A rising crossing: the previous sample is negative and this one is not.
        if (y[n - 1] < 0.0f && y[n] >= 0.0f)
        {
            // Linear interpolation of the crossing time between n - 1 and n. With y[n-1] = -0.25
            // and y[n] = 0.75 it adds 0.25 / 1.0, giving n - 0.75.
            const auto t = (double) (n - 1) + y[n - 1] / (double) (y[n - 1] - y[n]);
            // The first crossing only anchors the count, so crossings ends up as the number of
            // whole cycles between first and last.
            if (first < 0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Whole cycles per sample times the rate. For example, 10 cycles over 1200 samples at 48 kHz
    // give 400 Hz.
    return crossings * sampleRate / (last - first);
}

// There are 1200 cents per octave, so a ratio of 2 gives 1200 and 2^(15/1200) gives 15.
double cents (double ratio) { return 1200.0 * std::log2 (ratio); }
} // namespace

TEST (MicroPitch, VoicesShiftByPlusAndMinusFifteenCents)
{
    constexpr double sampleRate = 48000.0;
    // At 48 kHz one cycle of 400 Hz is 120 samples and 12.5 ms is 600 samples, exactly five
    // cycles, so the taps add rather than cancel.
    constexpr double tone = 400.0; // the taps, 12.5 ms apart, stay in phase

    MicroPitch microPitch;
    // Mix 0 on a single channel. Only the copied line's own output is measured, so the mix plays
    // no part here.
    prepareMicroPitch (microPitch, 0.0f, false, sampleRate, 1);

    // With the sweep step built as in the phase test, (1 - 1.008702) / (0.025 × 48000) ≈ -7.25e-6
    // per sample, one sweep lasts about 138000 samples, roughly 2.9 s.
    for (size_t v = 0; v < 2; ++v)
    {
        // A copy of the voice's first line, so driving it leaves the module untouched and each
        // voice is measured alone.
        auto line = microPitch.voices[v].lines[0];
        std::vector<float> out;
        // Six seconds span two whole sweep periods of either voice.
        for (int n = 0; n < 6 * (int) sampleRate; ++n)
            out.push_back (line.process ((float) std::sin (juce::MathConstants<double>::twoPi * tone * n / sampleRate), line.phaseStep()));

        // Measurement starts at sample 4800, skipping the first 0.1 s, which is more than the
        // 1200-sample delay of a 48 kHz line.
        const auto shift = cents (measuredFrequency (out, 4800, sampleRate) / tone);
        // Voice 0 must measure +15 cents and voice 1 -15 cents, each within half a cent.
        EXPECT_NEAR (shift, v == 0 ? 15.0 : -15.0, 0.5) << "voice " << v;
    }
}

// Line lengths come to 0.15 s of samples plus 16 (48000 × 0.15 + 16 = 7216), and delays to 25 ms
// (48000 × 0.025 = 1200).
TEST (MicroPitch, LinesAreSizedForTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int size;
        float delay;
    };
    for (const auto& c : { Case { 44100.0, 6631, 1102.5f }, Case { 48000.0, 7216, 1200.0f }, Case { 96000.0, 14416, 2400.0f } })
    {
        MicroPitch microPitch;
        prepareMicroPitch (microPitch, 0.5f, true, c.sampleRate);
        for (size_t v = 0; v < 2; ++v)
        {
            for (const auto& line : microPitch.voices[v].lines)
            {
                EXPECT_EQ (line.size, c.size);
                // The stored size and the buffer's real length must agree.
                EXPECT_EQ ((int) line.buffer.size(), c.size);
                EXPECT_EQ (line.delaySamples, c.delay);
                // The ratios are 2^(15/1200) and its reciprocal, the ±15 cents of the first test,
                // compared exactly as floats.
                EXPECT_EQ (line.ratio, v == 0 ? 1.008702f : 0.99137306f);
                // Prepare leaves every line at write index 0 and phase 0.
                EXPECT_EQ (line.writeIndex, 0);
                EXPECT_EQ (line.phase, 0.0f);
            }
        }
    }
}

TEST (MicroPitch, MixLawsWeightDryAndWet)
{
    const auto input = noise (2, 9600, 21, 0.5f);
    // Each run builds a fresh module and processes its own copy of the input in 480-sample blocks,
    // so runs share no state.
    auto run = [&] (float mix, bool constPower)
    {
        MicroPitch microPitch;
        prepareMicroPitch (microPitch, mix, constPower);
        auto buffer = input;
        processInBlocks (microPitch, buffer, 480);
        return buffer;
    };

    // At mix 0 both laws must return the input bit for bit, not just nearly.
    EXPECT_TRUE (identical (run (0.0f, false), input));
    EXPECT_TRUE (identical (run (0.0f, true), input));

    // The wet signal alone, from the linear law at m = 1; it is not silent.
    const auto wet = run (1.0f, false);
    const auto half = run (0.5f, false);
    const auto constHalf = run (0.5f, true);
    const auto constFull = run (1.0f, true);
    // Magnitude over samples 4800 onward, once the lines hold input.
    EXPECT_GT (wet.getMagnitude (0, 4800, 4800), 0.01f);

    // Every seventh sample of each channel is checked.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); n += 7)
        {
            const auto x = input.getSample (ch, n), y = wet.getSample (ch, n);
            // The linear law gives (1 - m)·x + m·y, so at m = 0.5 each path has weight 0.5.
            ASSERT_NEAR (half.getSample (ch, n), 0.5f * x + 0.5f * y, 1.0e-6f);
            // The constant-power law at m = 0.5 puts cos(π/4) = sin(π/4) ≈ 0.70710677 on both
            // paths.
            ASSERT_NEAR (constHalf.getSample (ch, n), 0.70710677f * (x + y), 1.0e-6f);
            // At m = 1 the constant-power dry weight is the cosine of float π/2, a tiny nonzero
            // value, so the expected value keeps that term.
            ASSERT_NEAR (constFull.getSample (ch, n), std::cos (1.5707964f) * x + y, 1.0e-6f);
        }
}

TEST (MicroPitch, MixGlidesLinearlyOverTwentyMilliseconds)
{
    MicroPitch microPitch;
    // Prepared at mix 0, so the smoother starts from 0 and the new target of 1 sets off the glide.
    prepareMicroPitch (microPitch, 0.0f, false, 48000.0, 1);
    microPitch.mix = 1.0f;
    microPitch.mixSmoothed.setTargetValue (1.0f);

    // A DC input: the wet path stays near silent for the first few hundred samples, as
    // the audible tap reads 12.5 ms back, so the output shows the dry weight 1 - m.
    auto buffer = constant (1, 1200, 1.0f);
    processInBlocks (microPitch, buffer, 100);
    for (const int n : { 0, 99, 250, 400 })
        EXPECT_NEAR (buffer.getSample (0, n), 1.0f - (n + 1) / 960.0f, 3.0e-3f) << n;
    // After 1200 samples the 960-step glide is over and sits exactly on its target.
    EXPECT_EQ (microPitch.mixSmoothed.getCurrentValue(), 1.0f);
}

// Identical input channels must give bit-identical outputs, so each channel's lines must start and
// advance alike.
TEST (MicroPitch, IdenticalChannelsStayIdentical)
{
    MicroPitch microPitch;
    prepareMicroPitch (microPitch, 0.7f, true);
    auto buffer = noise (1, 9600, 5);
    // setSize keeps the existing samples (third argument true) and adds a second channel, which
    // copyFrom then fills from channel 0.
    buffer.setSize (2, 9600, true);
    buffer.copyFrom (1, 0, buffer, 0, 0, 9600);
    processInBlocks (microPitch, buffer, 333);

    EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * 9600), 0);
}

TEST (MicroPitch, MonoBlocksUseTheFirstLineOnly)
{
    MicroPitch microPitch;
    prepareMicroPitch (microPitch, 0.5f, true);
    auto buffer = noise (1, 2048, 6);
    processInBlocks (microPitch, buffer, 512);

    for (const auto& voice : microPitch.voices)
    {
        // 2048 samples is under the 7216-sample line at 48 kHz, so the first line's write index
        // has not wrapped. The second line never moved.
        EXPECT_EQ (voice.lines[0].writeIndex, 2048);
        EXPECT_EQ (voice.lines[1].writeIndex, 0);
        EXPECT_EQ (voice.lines[1].phase, 0.0f);
    }
}

TEST (MicroPitch, ChannelsBeyondTheSecondShareTheSecondLine)
{
    MicroPitch microPitch;
    prepareMicroPitch (microPitch, 0.5f, true);
    auto buffer = noise (3, 512, 6);
    processInBlocks (microPitch, buffer, 512);
    // Channels 1 and 2 both write into the second line, 512 samples each, giving 1024.
    EXPECT_EQ (microPitch.voices[0].lines[1].writeIndex, 1024);
    EXPECT_TRUE (signals::allFinite (buffer));
}

TEST (MicroPitch, LinesGiveTheSameSamplesInChunksAsOneByOne)
{
    // Long enough for the write index to wrap round the line more than once.
    MicroPitch microPitch;
    prepareMicroPitch (microPitch, 0.5f, false);
    // 20000 samples pass the 7216-sample line at 48 kHz more than twice.
    const auto input = noise (1, 20000, 8);
    const auto* x = input.getReadPointer (0);

    for (size_t v = 0; v < 2; ++v)
    {
        // Two copies of the same prepared line: one is fed a sample at a time, the other in
        // chunks.
        auto oneByOne = microPitch.voices[v].lines[0];
        auto chunked = oneByOne;
        const auto step = oneByOne.phaseStep();

        std::vector<float> expected, actual;
        for (int n = 0; n < input.getNumSamples(); ++n)
            expected.push_back (oneByOne.process (x[n], step));

        vector_math::Chunk output;
        for (size_t start = 0, k = 0; start < (size_t) input.getNumSamples(); ++k)
        {
            // Chunk lengths run through 1 + (37k mod chunkSize), giving many lengths from 1 to
            // chunkSize, cut short at the end of the input.
            const auto n = std::min ((size_t) (1 + k * 37 % vector_math::chunkSize), (size_t) input.getNumSamples() - start);
            chunked.processChunk (x + start, output.get(), n, step);
            actual.insert (actual.end(), output.data, output.data + n);
            start += n;
        }

        ASSERT_EQ (actual.size(), expected.size());
        // memcmp demands bit-equal outputs, not a tolerance.
        EXPECT_EQ (std::memcmp (actual.data(), expected.data(), sizeof (float) * expected.size()), 0) << "voice " << v;
        EXPECT_EQ (chunked.writeIndex, oneByOne.writeIndex);
        // Phase is also compared bit for bit, so even a differing sign of zero fails.
        EXPECT_EQ (std::memcmp (&chunked.phase, &oneByOne.phase, sizeof (float)), 0);
    }
}

TEST (MicroPitch, PhaseAfterManySamplesIsThatOfSingleSteps)
{
    // The reference steps one sample at a time and wraps into [0, 1) by at most one unit per step,
    // which suffices while the step's size is under 1.
    auto stepped = [] (float phase, float step, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            phase += step;
            if (phase >= 1.0f)
                phase -= 1.0f;
            if (phase < 0.0f)
                phase += 1.0f;
        }
        return phase;
    };

    // The sweeps' own steps at three rates, steps exactly halfway between two units of a
    // range of phases, steps too small to move the phase, and random ones; phases at the
    // edges of the ranges between powers of two, at 0, near 1 and random.
    std::vector<float> steps;
    for (const auto rate : { 8000.0f, 48000.0f, 192000.0f })
        for (const auto ratio : { MicroPitch::upRatio, MicroPitch::downRatio })
            steps.push_back ((1.0f - ratio) / (rate * 0.025f));
    // Each value is an odd multiple of half the float spacing in [0.125, 0.25), [0.25, 0.5) or
    // [0.5, 1), so sums land on rounding ties.
    for (const auto halfUnit : { 0x1p-25f, 0x1p-27f, -0x1p-26f, 3.0f * 0x1p-26f })
        steps.push_back (halfUnit);
    steps.push_back (1.0e-9f);
    steps.push_back (-1.0e-9f);

    std::vector<float> phases { 0.0f, 0.5f, 0.25f, std::nextafter (0.5f, 0.0f), std::nextafter (1.0f, 0.0f), 1.0e-6f, 0.999f };
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        phases.push_back (unit (random));
        steps.push_back ((unit (random) - 0.5f) * 1.0e-3f);
    }

    for (const auto step : steps)
        for (const auto phase : phases)
            for (const auto count : { 0u, 1u, 7u, 512u, 4096u, 96000u })
                EXPECT_EQ (MicroPitch::Line::phaseAfter (phase, step, count), stepped (phase, step, count))
                    << "phase " << phase << ", step " << step << ", " << count << " samples";
}
