#include "MicroPitch.h"
#include "VectorMath.h"

namespace
{
constexpr float halfPi = 1.5707964f;

/** Reads the line at a delay of delaySamples * phi behind the newest sample, with linear
    interpolation, and returns the value with its triangular window. */
struct Tap
{
    float value, window;
};

Tap readTap (const MicroPitch::Line& line, float phi) noexcept
{
    auto readPos = (float) line.writeIndex - line.delaySamples * phi;
    while (readPos < 0.0f)
        readPos += (float) line.size;

    // readPos lies in [0, size], so a subtraction does the wrap of a modulo.
    const auto j = (int) readPos;
    const auto frac = readPos - (float) j;
    const auto index = j >= line.size ? j - line.size : j;
    const auto next = index + 1 >= line.size ? index + 1 - line.size : index + 1;
    const auto a = line.buffer[(size_t) index];
    const auto b = line.buffer[(size_t) next];
    return { a + frac * (b - a), 1.0f - std::abs (2.0f * phi - 1.0f) };
}
} // namespace

float MicroPitch::Line::process (float x, float step) noexcept
{
    buffer[(size_t) writeIndex] = x;

    auto phiB = phase + 0.5f;
    if (phiB >= 1.0f)
        phiB -= 1.0f;

    const auto tapA = readTap (*this, phase);
    const auto tapB = readTap (*this, phiB);

    if (++writeIndex == size)
        writeIndex = 0;

    phase += step;
    if (phase >= 1.0f)
        phase -= 1.0f;
    if (phase < 0.0f)
        phase += 1.0f;

    return tapA.window * tapA.value + tapB.window * tapB.value;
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

void MicroPitch::process (juce::dsp::AudioBlock<float>& block)
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    vector_math::Chunk mixes, dryGains, wetGains, wet;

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
        auto shifted = [this, &steps] (size_t slot, float x)
        {
            const auto up = voices[0].lines[slot].process (x, steps[0][slot]);
            const auto down = voices[1].lines[slot].process (x, steps[1][slot]);
            return 0.5f * (up + down);
        };

        // A channel with lines of its own runs a chunk at a time, its wet filter over the chunk.
        auto processChannel = [&] (size_t ch, size_t slot)
        {
            auto* samples = block.getChannelPointer (ch) + start;
            for (size_t i = 0; i < n; ++i)
                wet.data[i] = shifted (slot, samples[i]);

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
