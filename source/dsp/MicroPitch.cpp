#include "MicroPitch.h"
#include "VectorMath.h"

#include <cstdint>

namespace
{
constexpr float halfPi = 1.5707964f;

/** Moves a sweep's phase on by one sample, wrapping into [0, 1). */
forcedinline void advancePhase (float& phase, float step) noexcept
{
    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (phase < 0.0f)
        phase += 1.0f;
}

/** Moves a line's write index and phase on by one sample. */
forcedinline void advance (int& writeIndex, float& phase, int size, float step) noexcept
{
    if (++writeIndex == size)
        writeIndex = 0;

    advancePhase (phase, step);
}
} // namespace

float MicroPitch::Line::process (float x, float step) noexcept
{
    vector_math::Chunk output;
    processChunk (&x, output.get(), 1, step);
    return output.data[0];
}

void MicroPitch::Line::processChunk (const float* input, float* output, size_t n, float step) noexcept
{
    jassert (n <= vector_math::chunkSize);
    vector_math::Chunk writePositions, phases;

    // The writes and the phase are sequential, on locals, as the buffer's writes could alias
    // the members. The chunk's writes may all come first: a tap never reads ahead of the
    // sample written with it, and the line holds far more than a chunk beyond the longest delay.
    auto index = writeIndex;
    auto phi = phase;
    auto* samples = buffer.data();
    for (size_t i = 0; i < n; ++i)
    {
        samples[index] = input[i];
        writePositions.data[i] = (float) index;
        phases.data[i] = phi;
        advance (index, phi, size, step);
    }
    writeIndex = index;
    phase = phi;

    const auto padded = vector_math::paddedLength (n);
    for (auto* values : { &writePositions, &phases })
        std::fill (values->data + n, values->data + padded, 0.0f);

    kernels::active().readTaps ({ buffer.data(), size, delaySamples }, writePositions.get(), phases.get(), output, padded);
}

void MicroPitch::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const auto lineSize = (int) (sampleRate * lineSeconds) + lineGuardSamples;

    for (size_t v = 0; v < voices.size(); ++v)
    {
        for (auto& line : voices[v].lines)
        {
            line.buffer.assign ((size_t) lineSize, 0.0f);
            line.size = lineSize;
            line.writeIndex = 0;
            line.phase = 0.0f;
            line.delaySamples = (float) (sampleRate * sweepSeconds);
            line.ratio = v == 0 ? upRatio : downRatio;
        }
    }

    wetFilterCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, wetCutoffHz);
    for (auto& filter : wetFilters)
    {
        filter.coefficients = wetFilterCoefficients;
        filter.reset();
    }

    mixSmoothed.reset (sampleRate, mixRampSeconds);
    mixSmoothed.setCurrentAndTargetValue (mix);
}

bool MicroPitch::hasSettled() const noexcept
{
    if (bypass)
        return true;
    if (mixSmoothed.isSmoothing())
        return false;

    for (const auto& voice : voices)
    {
        for (const auto& line : voice.lines)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (line.buffer.data(), (int) line.buffer.size());
            if (range.getStart() <= -dsp_common::settledLevel || range.getEnd() >= dsp_common::settledLevel)
                return false;
        }
    }
    return true;
}

void MicroPitch::clearSettledState() noexcept
{
    if (bypass)
        return;

    for (auto& voice : voices)
        for (auto& line : voice.lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& filter : wetFilters)
        filter.reset();
    linesCleared = true;
}

bool MicroPitch::staysSettled() const noexcept
{
    return bypass || (linesCleared && ! mixSmoothed.isSmoothing());
}

float MicroPitch::Line::phaseAfter (float phase, float step, size_t count) noexcept
{
    // Between two powers of two a float is a whole number P of units u, and adding the step
    // gives P + R units, R the step in units rounded to the nearest whole, as long as the sum
    // stays between them; so k steps there add k R. A step that may leave them, or the wrap,
    // or a step exactly halfway between two units (rounded to even, which depends on P), is
    // taken one at a time, as processing takes it; so is a phase of 0, or of 1, which a step
    // too small to leave 1 - step can bring back from the wrap.
    constexpr std::int64_t lowest = std::int64_t (1) << 23, highest = std::int64_t (1) << 24;
    while (count > 0)
    {
        int exponent = 0;
        std::frexp (phase, &exponent);
        const auto unit = std::ldexp (1.0f, exponent - 24);
        const auto units = (double) step / (double) unit;
        const auto rounded = std::nearbyint (units);
        const auto p = (std::int64_t) ((double) phase / (double) unit);
        const auto r = (std::int64_t) rounded;

        std::int64_t steps = 0;
        if (phase > 0.0f && phase < 1.0f && std::abs (units - rounded) != 0.5)
        {
            if (r == 0)
                return phase;
            // With a margin of a unit, so that no sum can round across a power of two.
            steps = r > 0 ? (highest - 2 - p) / r : (p - lowest - 1) / -r;
        }

        if (steps <= 0)
        {
            advancePhase (phase, step);
            --count;
            continue;
        }

        const auto taken = std::min ((std::int64_t) count, steps);
        phase = (float) ((double) (p + taken * r) * (double) unit);
        count -= (size_t) taken;
    }
    return phase;
}

void MicroPitch::skipSilence (size_t numChannels, size_t numSamples) noexcept
{
    for (auto& voice : voices)
    {
        for (size_t slot = 0; slot < slotsFor (numChannels); ++slot)
        {
            auto& line = voice.lines[slot];
            line.writeIndex = (int) (((size_t) line.writeIndex + numSamples) % (size_t) line.size);
            line.phase = Line::phaseAfter (line.phase, line.phaseStep(), numSamples);
        }
    }

    mixSmoothed.skip ((int) numSamples);
}

void MicroPitch::process (juce::dsp::AudioBlock<float>& block)
{
    linesCleared = false;
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    vector_math::Chunk mixes, dryGains, wetGains, up, wet;

    float steps[2][2];
    for (size_t v = 0; v < voices.size(); ++v)
        for (size_t slot = 0; slot < 2; ++slot)
            steps[v][slot] = voices[v].lines[slot].phaseStep();

    for (size_t start = 0; start < numSamples; start += vector_math::chunkSize)
    {
        // The ramp advances once per sample whether or not there are channels.
        const auto n = std::min (vector_math::chunkSize, numSamples - start);
        for (size_t i = 0; i < n; ++i)
            mixes.data[i] = mixSmoothed.getNextValue();

        if (numChannels == 0)
            continue;

        if (constPowerMix)
        {
            std::fill (mixes.data + n, mixes.data + vector_math::paddedLength (n), 0.0f);
            vector_math::sinCos (mixes.get(), halfPi, wetGains.get(), dryGains.get(), vector_math::paddedLength (n));
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
            {
                dryGains.data[i] = 1.0f - mixes.data[i];
                wetGains.data[i] = mixes.data[i];
            }
        }

        // Both voices' lines of one slot, summed; the wet filter follows.
        auto sumOfVoices = [] (float upVoice, float downVoice) { return 0.5f * (upVoice + downVoice); };
        auto shifted = [this, &steps, &sumOfVoices] (size_t slot, float x)
        {
            return sumOfVoices (voices[0].lines[slot].process (x, steps[0][slot]),
                                voices[1].lines[slot].process (x, steps[1][slot]));
        };

        // A channel with lines of its own runs a chunk at a time, its wet filter over the chunk.
        auto processChannel = [&] (size_t ch, size_t slot)
        {
            auto* samples = block.getChannelPointer (ch) + start;
            voices[0].lines[slot].processChunk (samples, up.get(), n, steps[0][slot]);
            voices[1].lines[slot].processChunk (samples, wet.get(), n, steps[1][slot]);
            for (size_t i = 0; i < n; ++i)
                wet.data[i] = sumOfVoices (up.data[i], wet.data[i]);

            auto* wetChannel = wet.get();
            juce::dsp::AudioBlock<float> wetBlock (&wetChannel, 1, n);
            wetFilters[slot].process (juce::dsp::ProcessContextReplacing<float> (wetBlock));

            for (size_t i = 0; i < n; ++i)
                samples[i] = samples[i] * dryGains.data[i] + wet.data[i] * wetGains.data[i];
        };

        // The first channel has its own lines; every further channel shares the second ones,
        // sample by sample in channel order.
        processChannel (0, 0);
        if (numChannels == 2)
        {
            processChannel (1, 1);
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
            {
                for (size_t ch = 1; ch < numChannels; ++ch)
                {
                    auto& sample = block.getChannelPointer (ch)[start + i];
                    const auto wetSample = wetFilters[1].processSample (shifted (1, sample));
                    sample = sample * dryGains.data[i] + wetSample * wetGains.data[i];
                }
            }
        }
    }
}
