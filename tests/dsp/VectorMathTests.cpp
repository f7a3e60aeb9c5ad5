// The vectorised paths against the scalar formulas they replace, on every kernel target
// that the CPU supports.
#include "dsp/DeEsser.h"
#include "dsp/FET1176.h"
#include "dsp/Kernels.h"
#include "dsp/MicroPitch.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/VectorMath.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace signals;

namespace
{
// Sample rate shared by every module under test and by the time constants of the reference
// formulas.
constexpr double fs = 48000.0;

// Relative bound on the vectorised functions, and on whole module outputs, against the
// scalar formulas evaluated with the standard library in single precision.
constexpr double functionBound = 1.0e-6;
// Ten times the function bound, because a module output passes through several of the vectorised
// functions and through recursive state before it is compared.
constexpr double moduleBound = 1.0e-5;

// Divides by the expected value, floored at 1e-3 so that expected values near zero do not blow up
// the ratio: expected 0 and actual 1e-9 give 1e-6, exactly at the function bound.
double relativeError (double actual, double expected)
{
    return std::abs (actual - expected) / std::max (std::abs (expected), 1.0e-3);
}

// Adding 1e-9 keeps the logarithm of zero finite, and the clamp makes -100 dB the floor: x = 0
// gives -180 dB before the clamp, so -100 after it; x = 0.1 gives -20.
float scalarLevelDb (float x) { return std::max (20.0f * std::log10 (std::abs (x) + 1.0e-9f), -100.0f); }
// Converts dB of reduction to a linear gain, with 100 dB or more giving exactly zero: 20 dB gives
// 0.1 and 100 dB gives 0.
float scalarGain (float reductionDb) { return reductionDb < 100.0f ? std::pow (10.0f, -reductionDb / 20.0f) : 0.0f; }

/** A signal whose level wanders over 80 dB, with loud bursts. */
juce::AudioBuffer<float> wanderingNoise (int channels, int numSamples)
{
    // The exponent -2 (1 + sin (0.0007 n)) + 0.5 runs from -3.5 to 0.5, so the gain swings over
    // four decades, about 80 dB, with a period near 8976 samples.
    auto buffer = noise (channels, numSamples, 99);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (ch, n, buffer.getSample (ch, n) * std::pow (10.0f, -2.0f * (1.0f + std::sin (n * 0.0007f)) + 0.5f));
    return buffer;
}
/** Runs each test with the modules on the target's kernels; skipped where the CPU lacks it. */
class VectorMath : public testing::TestWithParam<kernels::Target>
{
protected:
    // Switches the kernels to this instance's target before the test body runs. If kernels::use
    // returns false, the test is skipped.
    void SetUp() override
    {
        if (! kernels::use (GetParam()))
            GTEST_SKIP() << "this CPU cannot run the " << kernels::name (GetParam()) << " kernels";
    }

    // Puts back the target that was active before SetUp switched it, so each test leaves the
    // global kernel choice as it found it.
    void TearDown() override { kernels::use (chosen); }

    // Read when the fixture is constructed, which is before SetUp changes the target.
    const kernels::Target chosen = kernels::inUse();
};
} // namespace

// Every test runs once per listed target, and the lambda names each instance after its target.
INSTANTIATE_TEST_SUITE_P (Kernels, VectorMath, testing::Values (kernels::Target::baseline, kernels::Target::avx2),
                          [] (const auto& instance) { return std::string (kernels::name (instance.param)); });

TEST_P (VectorMath, FunctionsAgreeWithTheScalarFormulas)
{
    // A geometric sweep from 1e-12 to 1e3 in steps of 1.37 percent gives about 2540 values, with
    // the sign alternating so that negative inputs reach the level path.
    std::vector<float> inputs;
    for (float x = 1.0e-12f; x < 1.0e3f; x *= 1.0137f)
        inputs.push_back ((inputs.size() % 2 == 0) ? x : -x);
    // Zero is included so that the -100 dB floor is checked as well.
    inputs.push_back (0.0f);
    // The zero padding fills the array out to a padded length, and only the unpadded entries are
    // compared below.
    inputs.resize (vector_math::paddedLength (inputs.size()), 0.0f);

    std::vector<float> reductions;
    for (float g = 0.0f; g < 120.0f; g += 0.0173f)
        reductions.push_back (g);
    // Padding with 100 keeps the tail at a value whose expected gain is exactly zero.
    reductions.resize (vector_math::paddedLength (reductions.size()), 100.0f);

    double worstLevel = 0, worstGain = 0, worstSin = 0, worstCos = 0;
    vector_math::Chunk in, out, out2;
    // Refers to the kernel set that SetUp selected for this instance's target.
    const auto& kernel = kernels::active();

    for (size_t start = 0; start < inputs.size(); start += vector_math::chunkSize)
    {
        // The last chunk may be shorter than chunkSize. The kernel still receives the padded
        // count, but only the first n results are checked.
        const auto n = std::min (vector_math::chunkSize, inputs.size() - start);
        vector_math::copyPadded (inputs.data() + start, in.get(), n);
        kernel.levelsDb (in.get(), out.get(), vector_math::paddedLength (n));
        for (size_t i = 0; i < n; ++i)
            worstLevel = std::max (worstLevel, relativeError (out.data[i], scalarLevelDb (in.data[i])));
    }

    for (size_t start = 0; start < reductions.size(); start += vector_math::chunkSize)
    {
        const auto n = std::min (vector_math::chunkSize, reductions.size() - start);
        vector_math::copyPadded (reductions.data() + start, in.get(), n);
        // The split band with nothing below it: the gain alone.
        std::fill (out.data, out.data + vector_math::chunkSize, 1.0f);
        std::fill (out2.data, out2.data + vector_math::chunkSize, 1.0f);
        kernel.reduceSplitBand (out.get(), out2.get(), in.get(), vector_math::paddedLength (n));
        for (size_t i = 0; i < n; ++i)
        {
            const auto expected = scalarGain (in.data[i]);
            // A relative error is undefined when the expected value is zero, so reductions of 100
            // dB and above must give an exact zero.
            if (expected == 0.0f)
                EXPECT_EQ (out.data[i], 0.0f) << in.data[i];
            else
                worstGain = std::max (worstGain, (double) std::abs (out.data[i] - expected) / expected);
        }
    }

    // A ramp from 0 to 1 across one chunk, which becomes a range of angles once it is scaled by
    // 1.5707964 in the sinCos call.
    for (size_t i = 0; i < vector_math::chunkSize; ++i)
        in.data[i] = (float) i / (vector_math::chunkSize - 1);
    vector_math::sinCos (in.get(), 1.5707964f, out.get(), out2.get(), vector_math::chunkSize);
    for (size_t i = 0; i < vector_math::chunkSize; ++i)
    {
        // Absolute rather than relative error, since sine is zero at the start of the ramp.
        worstSin = std::max (worstSin, (double) std::abs (out.data[i] - std::sin (in.data[i] * 1.5707964f)));
        worstCos = std::max (worstCos, (double) std::abs (out2.data[i] - std::cos (in.data[i] * 1.5707964f)));
    }

    EXPECT_LT (worstLevel, functionBound);
    EXPECT_LT (worstGain, functionBound);
    EXPECT_LT (worstSin, functionBound);
    EXPECT_LT (worstCos, functionBound);
}

TEST_P (VectorMath, CompressorOutputStaysWithinRoundingOfTheScalarFormulas)
{
    FET1176 fet;
    fet.prepare (spec (fs, 1));
    // 48000 samples of silence, processed in 512-sample blocks, bring the envelopes to rest before
    // their values are copied.
    fet.updateGains();
    auto settle = constant (1, 48000, 0.0f);
    processInBlocks (fet, settle, 512);

    // The scalar model starts from the module's own settled channel-0 envelopes, so that both
    // begin in the same state.
    auto envelope = fet.envelopeDb[0];
    auto fastEnvelope = fet.fastEnvelopeDb[0];
    // One-pole coefficients for 0.5 ms attack, 77 ms fast release and 220 ms slow release: a = exp
    // (-1 / 24), about 0.959.
    const auto a = std::exp (-1.0f / ((float) fs * 0.0005f));
    const auto r1 = std::exp (-1.0f / ((float) fs * 0.077f));
    const auto r2 = std::exp (-1.0f / ((float) fs * 0.22f));

    const auto input = wanderingNoise (1, 48000);
    auto output = input;
    // A block size of 500 rather than the settling's 512, so the module is driven with a second
    // block length.
    processInBlocks (fet, output, 500);

    double worst = 0;
    for (int n = 0; n < input.getNumSamples(); ++n)
    {
        const auto x = input.getSample (0, n);
        const auto level = scalarLevelDb (x);
        // On a rising level both envelopes follow the attack together. On a falling one they
        // release at their own rates, and the slow one is then held at most 6 dB above the fast
        // one.
        if (level > envelope)
        {
            envelope = a * envelope + (1.0f - a) * level;
            fastEnvelope = envelope;
        }
        else
        {
            fastEnvelope = r1 * fastEnvelope + (1.0f - r1) * level;
            envelope = r2 * envelope + (1.0f - r2) * level;
            if (fastEnvelope + 6.0f < envelope)
                envelope = fastEnvelope + 6.0f;
        }
        // Reduction is 0.75 dB per dB above -18 dB. For example, an envelope of -10 dB gives 6 dB
        // of reduction.
        const auto reduction = envelope + 18.0f > 0.0f ? 0.75f * (envelope + 18.0f) : 0.0f;
        const auto y = x * scalarGain (reduction);
        // Drive grows by 0.05 per dB of reduction up to 2.5, which it reaches at 30 dB.
        const auto drive = 1.0f + std::min (0.05f * reduction, 1.5f);
        // Dividing by tanh (drive) maps an input of 1 to 1. The reference below then mixes 15
        // percent of the unsaturated y back in.
        const auto s = std::tanh (drive * y) / std::tanh (drive);
        worst = std::max (worst, relativeError (output.getSample (0, n), s + 0.15f * (y - s)));
    }

    EXPECT_LT (worst, moduleBound);
}

TEST_P (VectorMath, DeEsserOutputStaysWithinRoundingOfTheScalarFormulas)
{
    DeEsser deEsser;
    // Threshold and range are set before prepare.
    deEsser.threshold = -50.0f;
    deEsser.range = 20.0f;
    deEsser.prepare (spec (fs, 1));

    auto filter = deEsser.filters; // a copy, with the same coefficients and cleared state
    // processInSeries takes an array of filter pointers, so a single filter is passed as a
    // one-element array.
    auto* filterInSeries = &filter;
    float envelope = 0.0f;
    // Attack of 2 ms and release of 30 ms, chosen per sample below by whether the level is above
    // the envelope.
    const auto a = std::exp (-1.0f / ((float) fs * 0.002f));
    const auto r = std::exp (-1.0f / ((float) fs * 0.03f));

    const auto input = wanderingNoise (1, 48000);
    auto output = input;
    processInBlocks (deEsser, output, 500);

    double worst = 0;
    for (int n = 0; n < input.getNumSamples(); ++n)
    {
        const auto x = input.getSample (0, n);
        // h starts as the input sample and is filtered in place through the copied filter, one
        // sample at a time, to give the band that is detected and reduced.
        auto h = x;
        auto* hChannel = &h;
        juce::dsp::AudioBlock<float> oneSample (&hChannel, 1, 1);
        StateVariableFilter::processInSeries (&filterInSeries, 1, oneSample);
        const auto level = scalarLevelDb (h);
        const auto c = level > envelope ? a : r;
        envelope = c * envelope + (1.0f - c) * level;
        // 0.75 dB per dB above -50 dB, capped at the 20 dB range: -30 dB gives 15 dB, and -20 dB
        // gives 22.5 dB, capped to 20.
        const auto reduction = std::min (envelope + 50.0f > 0.0f ? 0.75f * (envelope + 50.0f) : 0.0f, 20.0f);
        // Only the band h is scaled. The rest of the signal, x - h, passes unchanged.
        worst = std::max (worst, relativeError (output.getSample (0, n), (x - h) + h * scalarGain (reduction)));
    }

    EXPECT_LT (worst, moduleBound);
}

TEST_P (VectorMath, FiltersInSeriesFollowTheTrapezoidalRecursion)
{
    // Seven stages of every kind whose designs jump every 15 samples, on six channels (a group
    // of four lanes and one of two, as stereo runs), against the integrators' recursion in
    // double precision.
    constexpr int channels = 6, numSamples = 4800, stages = 7, hop = 15;
    // Each stage is prepared for six channels, and its address is stored in series for
    // processInSeries.
    std::array<StateVariableFilter, stages> filters;
    std::array<StateVariableFilter*, stages> series;
    for (int f = 0; f < stages; ++f)
    {
        filters[(size_t) f].prepare (channels);
        series[(size_t) f] = &filters[(size_t) f];
    }

    // A fixed seed, so the designs are the same on every run and on every target.
    juce::Random random (7);
    auto design = [&]
    {
        using Svf = StateVariableFilter;
        // 20 times 1000 raised to a uniform value gives frequencies log-uniform from 20 Hz to 20
        // kHz. Gains run from -18 to +18 dB, and q from 0.3 to 5, so the second peak's 1/q runs
        // from 0.2 to about 3.3.
        auto frequency = [&] { return 20.0f * std::pow (1000.0f, random.nextFloat()); };
        auto gain = [&] { return random.nextFloat() * 36.0f - 18.0f; };
        const auto q = 0.3f + 4.7f * random.nextFloat();
        const float rate = (float) fs;
        filters[0].coefficients = Svf::highPass (frequency(), rate);
        filters[1].coefficients = Svf::lowPass (frequency(), rate);
        filters[2].coefficients = Svf::allPass (frequency(), rate);
        filters[3].coefficients = Svf::lowShelf (frequency(), 0.7f, gain(), rate);
        filters[4].coefficients = Svf::peak (frequency(), q, gain(), rate);
        filters[5].coefficients = Svf::peak (frequency(), 1.0f / q, gain(), rate);
        filters[6].coefficients = Svf::highShelf (frequency(), 0.7f, gain(), rate);
    };

    const auto input = noise (channels, numSamples, 5);
    auto output = input;
    // Double-precision integrator states per stage and channel, zero-initialised.
    double ic1[stages][channels] {}, ic2[stages][channels] {};
    double worst = 0, largest = 0;

    // New coefficients every 15 samples, 320 times in all. Each sub-block is processed, and then
    // checked with the coefficients that were just designed.
    for (int start = 0; start < numSamples; start += hop)
    {
        design();
        juce::dsp::AudioBlock<float> block (output);
        auto part = block.getSubBlock ((size_t) start, (size_t) hop);
        StateVariableFilter::processInSeries (series.data(), stages, part);

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int n = start; n < start + hop; ++n)
            {
                double x = input.getSample (ch, n);
                for (int f = 0; f < stages; ++f)
                {
                    const auto& c = filters[(size_t) f].coefficients;
                    auto& s1 = ic1[f][ch];
                    auto& s2 = ic2[f][ch];
                    // The trapezoidal integrator step: the states advance as 2 v - s, and each
                    // stage's output mixes input, v1 and v2 by m0, m1 and m2 before feeding the
                    // next stage.
                    const auto v1 = (double) c.a1 * s1 + (double) c.a2 * (x - s2);
                    const auto v2 = s2 + (double) c.g * v1;
                    s1 = 2.0 * v1 - s1;
                    s2 = 2.0 * v2 - s2;
                    x = c.m0 * x + c.m1 * v1 + c.m2 * v2;
                }
                worst = std::max (worst, std::abs (output.getSample (ch, n) - x));
                largest = std::max (largest, std::abs (x));
            }
        }
    }

    // Guards against a pass on a silent output, where the ratio below would mean nothing.
    EXPECT_GT (largest, 0.5);
    // The error is measured against the largest output rather than per sample, so samples near
    // zero do not dominate.
    EXPECT_LT (worst / largest, moduleBound);
}

TEST_P (VectorMath, LineTapsFollowTheInterpolationFormula)
{
    // Both voices of a line filled with noise, read over more than a sweep against each tap
    // worked out sample by sample.
    MicroPitch microPitch;
    microPitch.prepare (spec (fs, 1));
    const auto input = noise (1, 4800, 11);

    for (auto& voice : microPitch.voices)
    {
        // line is a working copy that the test advances. reference keeps its starting state, from
        // which the scalar model's buffer, write index and phase are taken.
        auto line = voice.lines[0];
        const auto reference = line;
        std::vector<float> buffer (reference.buffer);
        auto writeIndex = reference.writeIndex;
        auto phase = reference.phase;
        const auto step = line.phaseStep();
        double worst = 0, largest = 0;

        auto tap = [&] (float phi)
        {
            // The read position is delaySamples times phi behind the write index, wrapped once
            // into the buffer.
            auto readPos = (float) writeIndex - line.delaySamples * phi;
            if (readPos < 0.0f)
                readPos += (float) line.size;
            const auto j = (int) readPos;
            const auto frac = readPos - (float) j;
            // Linear interpolation between sample j and the next one, with the index wrapped by
            // the line size.
            const auto a = buffer[(size_t) (j % line.size)];
            const auto b = buffer[(size_t) ((j + 1) % line.size)];
            // A triangular window that is 0 at phi 0 and 1 and peaks at 0.5. For example, phi 0.25
            // gives 0.5.
            return (1.0f - std::abs (2.0f * phi - 1.0f)) * (a + frac * (b - a));
        };

        vector_math::Chunk output;
        // 4800 samples in chunks of 48 give 100 chunks.
        for (int start = 0; start < input.getNumSamples(); start += 48)
        {
            line.processChunk (input.getReadPointer (0, start), output.get(), 48, step);
            for (size_t i = 0; i < 48; ++i)
            {
                // The sample is written before the taps are read, so a tap at phi 0 reads the
                // newest sample.
                buffer[(size_t) writeIndex] = input.getSample (0, start + (int) i);
                // The second tap runs half a cycle apart, so the two windows always sum to 1:
                // phase 0.25 and 0.75 each give 0.5.
                const auto second = phase + 0.5f >= 1.0f ? phase - 0.5f : phase + 0.5f;
                const auto expected = tap (phase) + tap (second);
                worst = std::max (worst, (double) std::abs (output.data[i] - expected));
                largest = std::max (largest, (double) std::abs (expected));
                writeIndex = (writeIndex + 1) % line.size;
                phase += step;
                // Wraps the phase back into [0, 1) whichever sign the step has.
                phase += phase >= 1.0f ? -1.0f : (phase < 0.0f ? 1.0f : 0.0f);
            }
        }

        EXPECT_GT (largest, 0.5);
        EXPECT_LT (worst / largest, functionBound);
    }
}
