#include "MicroPitch.h"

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

    const auto j = (int) readPos;
    const auto frac = readPos - (float) j;
    const auto a = line.buffer[(size_t) (j % line.size)];
    const auto b = line.buffer[(size_t) ((j + 1) % line.size)];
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

    writeIndex = (writeIndex + 1) % size;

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

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto m = mixSmoothed.getNextValue();
        if (numChannels == 0)
            continue;

        float dryGain = 1.0f - m, wetGain = m;
        if (constPowerMix)
        {
            dryGain = std::cos (m * halfPi);
            wetGain = std::sin (m * halfPi);
        }

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto slot = ch == 0 ? 0u : 1u;
            auto& sample = block.getChannelPointer (ch)[i];
            const auto x = sample;

            const auto up = voices[0].lines[slot].process (x);
            const auto down = voices[1].lines[slot].process (x);
            const auto wet = wetFilters[slot].processSample (0.5f * (up + down));

            sample = x * dryGain + wet * wetGain;
        }
    }
}
