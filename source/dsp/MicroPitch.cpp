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

float MicroPitch::Line::process (float x) noexcept
{
    buffer[(size_t) writeIndex] = x;

    auto phiB = phase + 0.5f;
    if (phiB >= 1.0f)
        phiB -= 1.0f;

    const auto tapA = readTap (*this, phase);
    const auto tapB = readTap (*this, phiB);

    if (++writeIndex == size)
        writeIndex = 0;

    phase += (1.0f - ratio) / delaySamples;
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
    vector_math::Chunk mixes, dryGains, wetGains;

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

        auto processSample = [this, &block, &dryGains, &wetGains, start] (size_t ch, size_t i)
        {
            const auto slot = ch == 0 ? 0u : 1u;
            auto& sample = block.getChannelPointer (ch)[start + i];
            const auto x = sample;
            const auto up = voices[0].lines[slot].process (x);
            const auto down = voices[1].lines[slot].process (x);
            const auto wet = wetFilters[slot].processSample (0.5f * (up + down));
            sample = x * dryGains.data[i] + wet * wetGains.data[i];
        };

        // The first channel has its own lines; every further channel shares the second ones,
        // sample by sample in channel order.
        for (size_t i = 0; i < n; ++i)
            processSample (0, i);

        for (size_t i = 0; i < n; ++i)
            for (size_t ch = 1; ch < numChannels; ++ch)
                processSample (ch, i);
    }
}
